/*
 * Checks that cutting and appending text under a limit counted in UTF-16 units never splits a
 * surrogate pair. Two of the tests run tables whose rows carry their own expected results; the one
 * between them takes a single text up to the default limit, each step relying on what the last one
 * left. The results read in opposite senses: true from a truncation means something was cut, true
 * from an append means everything fitted.
 */
#include "subtitle/bounded_text.h"

#include <gtest/gtest.h>

#include "tests/support/test_files.h"

namespace zorvi {
namespace {

using test::T;
using test::Utf8;

constexpr TextUnit kHigh = 0xD83D;  // with kLow: U+1F600
constexpr TextUnit kLow = 0xDE00;

Text Units(std::initializer_list<TextUnit> units) { return Text(units); }

TEST(BoundedTextTest, CutsOnlyAtCharacterBoundaries) {
  struct Case {
    const char* name;
    Text text;
    std::size_t limit;
    std::size_t kept;
  };
  // With limit 3, "ab" plus a pair would be cut between units 2 and 3, inside the pair, so only 2
  // units are kept.
  const Case kCases[] = {
      {"plain text is cut at the limit", T("abcdef"), 4, 4},
      {"a shorter text stays whole", T("abc"), 4, 3},
      {"a pair across the limit goes whole", Units({'a', 'b', kHigh, kLow}), 3, 2},
      {"a pair before the limit stays", Units({'a', 'b', kHigh, kLow, 'c'}), 4, 4},
      {"a pair at the very start", Units({kHigh, kLow, 'a'}), 1, 0},
      {"a lone high surrogate is a character", Units({'a', kHigh, 'b'}), 2, 2},
      {"low then high is no pair", Units({'a', kLow, kHigh}), 2, 2},
      {"a lone low surrogate at the limit", Units({'a', kLow, 'b'}), 1, 1},
      {"limit zero", Units({kHigh, kLow}), 0, 0},
  };
  for (const Case& c : kCases) {
    EXPECT_EQ(BoundedPrefixLength(c.text, c.limit), c.kept) << c.name;
    Text cut = c.text;
    EXPECT_EQ(TruncateAtCharacterBoundary(cut, c.limit), c.kept < c.text.size()) << c.name;
    EXPECT_EQ(cut, c.text.substr(0, c.kept)) << c.name;
  }
}

TEST(BoundedTextTest, TheDefaultLimitIsTheEntryCeiling) {
  // One unit of room remains and the pair needs two, so truncation drops both halves.
  Text text(kMaxEntryTextUnits - 1, u'x');
  text += kHigh;
  text += kLow;
  EXPECT_TRUE(TruncateAtCharacterBoundary(text));
  EXPECT_EQ(text, Text(kMaxEntryTextUnits - 1, u'x'));
  // The text must stay one unit short here, or the "y" below would not fit exactly.
  EXPECT_FALSE(AppendBounded(text, Units({kHigh, kLow})));
  EXPECT_TRUE(AppendBounded(text, T("y")));
  EXPECT_EQ(text.size(), kMaxEntryTextUnits);
  EXPECT_FALSE(AppendLineBounded(text, T("z")));
  EXPECT_EQ(text.size(), kMaxEntryTextUnits);
}

TEST(BoundedTextTest, AppendsWithinTheLimit) {
  struct Case {
    const char* name;
    const char* text;
    Text more;
    std::size_t limit;
    // The break counts against the limit too.
    bool asLine;
    const char* expected;
    bool whole;
  };
  // For "ab" and "cdef" as a line with limit 5, the break takes the third unit and leaves two for
  // "cd". With limit 4 and a pair, one unit would remain after the break, so the break is left out
  // as well.
  const Case kCases[] = {
      {"room for all", "ab", T("cd"), 10, false, "abcd", true},
      {"cut to the limit", "ab", T("cdef"), 4, false, "abcd", false},
      {"a pair that does not fit stays out", "ab", Units({'c', kHigh, kLow}), 4, false, "abc",
       false},
      {"a full text takes nothing", "abcd", T("e"), 4, false, "abcd", false},
      {"over the limit already takes nothing", "abcde", T("f"), 4, false, "abcde", false},
      {"a line with its break", "ab", T("cd"), 10, true, "ab\ncd", true},
      {"a line cut after its break", "ab", T("cdef"), 5, true, "ab\ncd", false},
      {"no dangling break when nothing of the line fits", "ab", Units({kHigh, kLow}), 4, true, "ab",
       false},
      {"no break into a full text", "abcd", T("e"), 4, true, "abcd", false},
      {"an empty line is a break of its own", "ab", Text(), 3, true, "ab\n", true},
      {"an empty text still gets the break, as merging does", "", T("x"), 4, true, "\nx", true},
  };
  for (const Case& c : kCases) {
    Text text = T(c.text);
    const bool whole =
        c.asLine ? AppendLineBounded(text, c.more, c.limit) : AppendBounded(text, c.more, c.limit);
    EXPECT_EQ(Utf8(text), c.expected) << c.name;
    EXPECT_EQ(whole, c.whole) << c.name;
  }
}

}  // namespace
}  // namespace zorvi
