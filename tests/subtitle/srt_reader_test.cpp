#include "subtitle/srt_reader.h"

#include <gtest/gtest.h>

#include "tests/support/test_files.h"

namespace zorvi {
namespace {

using test::T;
using test::Utf8;

constexpr std::uint32_t kUntouched = 0xDEADBEEF;

TEST(ParseTimeTest, ReadsTimesAtStartOfRange) {
  struct Case {
    const char* input;
    std::size_t consumed;  // 0: fails
    std::uint32_t milliseconds;
  };
  const Case kCases[] = {
      {"00:00:01,000", 12, 1000},
      {"00:00:01,5", 10, 1005},   // ',' fraction is milliseconds as written
      {"00:00:01.5", 10, 1500},   // '.' one digit: tenths
      {"00:00:02.25", 11, 2250},  // two digits: hundredths
      {"00:00:02.05", 11, 2050},
      {"00:00:02.1234", 13, 3234},  // three or more: as written
      {"1:2:3,4", 7, 3723004},
      {"0:00:01.", 8, 1000},         // separator last: fraction 0
      {"0:00:01.x", 8, 1000},        // no fraction digit: consumed to the separator
      {"0:61:75,000", 11, 3735000},  // no range checks
      {"01:02:03,456 trailing", 12, 3723456},
      {"00:00:01:500", 12, 1500},      // a colon before three digits: milliseconds
      {"00:00:01:50", 0, kUntouched},  // before two: frames, of no known rate
      {"00:00:01:", 0, kUntouched},
      {"00:00:01", 0, kUntouched},  // no separator
      {"00:00:01 ,000", 0, kUntouched},
      {"00:00,000", 0, kUntouched},
      {":00:01,000", 0, kUntouched},
      {"00::01,000", 0, kUntouched},
      {"00:00:,000", 0, kUntouched},
      {" 00:00:01,000", 0, kUntouched},
      {"", 0, kUntouched},
      {"a", 0, kUntouched},
  };
  for (const Case& c : kCases) {
    std::uint32_t ms = kUntouched;
    EXPECT_EQ(ParseTime(T(c.input), ms), c.consumed) << c.input;
    EXPECT_EQ(ms, c.milliseconds) << c.input;
  }
}

TEST(ParseTimeTest, LongFieldsWrapWithoutFault) {
  std::uint32_t ms = 0;
  const Text huge = T("99999999999999999999:99999999999999:999999999999,99999999999999");
  EXPECT_EQ(ParseTime(huge, ms), huge.size());
}

TEST(ParseTimeLineTest, ReadsStartArrowAndEnd) {
  struct Case {
    const char* input;
    bool parses;
    std::uint32_t start;
    std::uint32_t end;
  };
  const Case kCases[] = {
      {"00:00:01,5 --> 00:00:02,500", true, 1005, 2500},
      {"00:00:01.5 --> 00:00:02.25", true, 1500, 2250},
      {"1:2:3,4 --> 1:2:4,0", true, 3723004, 3724000},
      {"00:00:01,000-->00:00:02,000", true, 1000, 2000},
      {"00:00:01,000 \t-->\t 00:00:02,000 X1:100 X2:200", true, 1000, 2000},
      // An arrow of any length.
      {"00:00:01,000 -> 00:00:02,000", true, 1000, 2000},
      {"00:00:01,000--->00:00:02,000", true, 1000, 2000},
      {"00:00:01,000 > 00:00:02,000", false, 1000, kUntouched},  // start stays stored
      {"00:00:01:500 --> 00:00:02:250", true, 1500, 2250},
      {"-00:00:01,000 --> 00:00:02,000", true, 0, 2000},  // a negative start is 0
      {"00:00:01,000 --> -00:00:02,000", false, 1000, kUntouched},
      {"00:00:01:10 --> 00:00:02:00", false, kUntouched, kUntouched},
      {"00:00:01,000 -->", false, 1000, kUntouched},  // fewer than four left
      {"Hello", false, kUntouched, kUntouched},
      // Whole seconds, at either end.
      {"00:00:01,000 --> 00:00:02", true, 1000, 2000},
      {"00:00:01 --> 00:00:02", true, 1000, 2000},
      {"00:01:39 --> 00:01:41,500", true, 99000, 101500},
      {"0:0:1-->0:0:2", true, 1000, 2000},
      {"00:00:01 --> 00:00:02\tX1:100", true, 1000, 2000},
      // What follows whole seconds must leave them a time; such a start is
      // no time of its own, so it is not stored when the line fails.
      {"00:00:01,000 --> 00:00:02x", false, 1000, kUntouched},
      {"00:00:01,000 --> 00:00:02:500", true, 1000, 2500},
      {"00:00:01 ,000 --> 00:00:02,000", false, kUntouched, kUntouched},
      {"00:00:01x --> 00:00:02,000", false, kUntouched, kUntouched},
      {"00:00:01 -> 00:00:02,000", true, 1000, 2000},
      {"00:00:01 --> 00:00", false, kUntouched, kUntouched},
      {"00:01 --> 00:02", false, kUntouched, kUntouched},
  };
  for (const Case& c : kCases) {
    std::uint32_t start = kUntouched, end = kUntouched;
    const std::size_t consumed = ParseTimeLine(T(c.input), start, end);
    EXPECT_EQ(consumed != 0, c.parses) << c.input;
    EXPECT_EQ(start, c.start) << c.input;
    EXPECT_EQ(end, c.end) << c.input;
  }
  std::uint32_t start = 0, end = 0;
  EXPECT_EQ(ParseTimeLine(T("0:0:1,0 --> 0:0:2,0 rest"), start, end), 19u);
}

TEST(ParseHexColourTest, ReadsHtmlOrderAsBgr) {
  EXPECT_EQ(ParseHexColour(T("FF0000")), 0x0000FF);
  EXPECT_EQ(ParseHexColour(T("00ff00")), 0x00FF00);
  EXPECT_EQ(ParseHexColour(T("123456")), 0x563412);
  EXPECT_EQ(ParseHexColour(T("aBcDeF99")), 0xEFCDAB);  // only six are read
  EXPECT_EQ(ParseHexColour(T("12345G")), kNoColour);
  EXPECT_EQ(ParseHexColour(T("red\">")), kNoColour);
  EXPECT_EQ(ParseHexColour(T("FFFFF")), kNoColour);
}

TEST(ApplySrtTagsTest, RemovesTagsAndAppliesLeadingOnes) {
  struct Case {
    const char* input;
    const char* text;
    std::int32_t colour;
    bool bold;
    bool italic;
  };
  const Case kCases[] = {
      {"<i>Hello</i>", "Hello", kNoColour, false, true},
      {"Hello <i>world</i>", "Hello world", kNoColour, false, false},
      {"<b><i>Both</i></b>", "Both", kNoColour, true, true},
      {"<font color=\"#00ff00\">Green</font>", "Green", 0x00FF00, false, false},
      {"<font color=#FF0000>Red</font>", "Red", 0x0000FF, false, false},
      {"<font color=FF0000>Red</font>", "Red", 0x0000FF, false, false},
      {"<font color=red>Red</font>", "Red", kNoColour, false, false},
      {"<font color=\"#ABC\">", "", kNoColour, false, false},  // fewer than six left
      {"<u>Under</u>", "Under", kNoColour, false, false},
      {"<B>Caps</B>", "Caps", kNoColour, false, false},
      {"</i><i>x", "x", kNoColour, false, true},  // each leading tag in turn
      {"a < b > c", "a  c", kNoColour, false, false},
      {"a < b", "a < b", kNoColour, false, false},  // no '>' after the '<'
      {"<b>x<", "x<", kNoColour, true, false},
      {"<a<b>c", "c", kNoColour, false, false},  // the first '>' after the first '<'
      {"> <b>", "> ", kNoColour, false, false},
      {"<>", "", kNoColour, false, false},
      {"plain", "plain", kNoColour, false, false},
      {"", "", kNoColour, false, false},
  };
  for (const Case& c : kCases) {
    Text text = T(c.input);
    std::int32_t colour = kNoColour;
    std::uint8_t bold = 0, italic = 0;
    ApplySrtTags(text, colour, bold, italic);
    EXPECT_EQ(Utf8(text), c.text) << c.input;
    EXPECT_EQ(colour, c.colour) << c.input;
    EXPECT_EQ(bold != 0, c.bold) << c.input;
    EXPECT_EQ(italic != 0, c.italic) << c.input;
  }
}

TEST(ApplySrtTagsTest, LeadingColourWithoutSixDigitsClearsAColourSetBefore) {
  Text text = T("<font color=#0000FF><font color=red>x");
  std::int32_t colour = kNoColour;
  std::uint8_t bold = 0, italic = 0;
  ApplySrtTags(text, colour, bold, italic);
  EXPECT_EQ(colour, kNoColour);
  EXPECT_EQ(text, T("x"));
}

// SubStation override blocks, which many SubRip files carry, go as in
// SubStation text; a brace without a backslash after it is SubRip prose.
TEST(ApplySrtTagsTest, RemovesOverrideBlocksAndDrawings) {
  struct Case {
    const char* input;
    const char* text;
    bool italic;
  };
  const Case kCases[] = {
      {"{\\an8}Top", "Top", false},
      {"{\\pos(190,230)}Placed", "Placed", false},
      {"{\\fs16\\an5}Two tags", "Two tags", false},
      {"Mid {\\i1}word{\\i0} end", "Mid word end", false},
      {"{\\an8}<i>Top</i>", "Top", true},  // the tag behind the block still opens the text
      {"<i>{\\an8}Top</i>", "Top", true},
      {"Set {a} {b}", "Set {a} {b}", false},
      {"{ \\an8}x", "{ \\an8}x", false},
      {"{\\an8 unclosed", "{\\an8 unclosed", false},
      {"{{\\an8}x", "{x", false},
      {"a}b{\\an8}c", "a}bc", false},
      // Drawing mode: \p with a non-zero scale until \p0 or the end of the text.
      {"{\\p1}m 0 0 l 100 0 100 100{\\p0}", "", false},
      {"{\\p1}m 0 0 l 100 0 100 100{\\p0}After", "After", false},
      {"Before{\\p1}m 0 0 l 1 1", "Before", false},
      {"{\\p2}m 0 0{\\p0}A{\\an5\\p1}l 1 1{\\p0}B", "AB", false},
      {"{\\p1}m 0 0 <i>x</i> {plain}{\\p0}y", "y", false},
      {"{\\p1}m 0 0{\\p}bare ends it", "bare ends it", false},
      {"{\\p1\\p0}not drawn", "not drawn", false},
      {"{\\p0\\p1}m 0 0", "", false},
      {"{\\p0}text", "text", false},
      {"{\\pos(1,2)}kept{\\pbo5} too", "kept too", false},
      {"{\\p1}m 0 0 {\\unclosed", "", false},
  };
  for (const Case& c : kCases) {
    Text text = T(c.input);
    std::int32_t colour = kNoColour;
    std::uint8_t bold = 0, italic = 0;
    ApplySrtTags(text, colour, bold, italic);
    EXPECT_EQ(Utf8(text), c.text) << c.input;
    EXPECT_EQ(italic != 0, c.italic) << c.input;
    EXPECT_EQ(colour, kNoColour) << c.input;
  }
}

struct Expected {
  std::uint32_t start;
  std::uint32_t end;
  const char* text;
};

void ExpectEntries(const std::string& input, const std::vector<Expected>& expected) {
  SubtitleEntries entries;
  ReadSrt(T(input), entries);
  ASSERT_EQ(entries.size(), expected.size()) << input;
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(entries[i].start, expected[i].start) << input << " entry " << i;
    EXPECT_EQ(entries[i].end, expected[i].end) << input << " entry " << i;
    EXPECT_EQ(Utf8(entries[i].text), expected[i].text) << input << " entry " << i;
  }
}

TEST(ReadSrtTest, ReadsEntriesTolerantly) {
  ExpectEntries("1\n00:00:01,000 --> 00:00:02,000\nA\nB\n\n2\n00:00:03,000 --> 00:00:04,000\nC\n",
                {{1000, 2000, "A\nB"}, {3000, 4000, "C"}});
  // The last entry needs no blank line after it.
  ExpectEntries("1\n00:00:01,000 --> 00:00:02,000\nLast", {{1000, 2000, "Last"}});
  // No fraction: whole seconds.
  ExpectEntries("1\n00:00:01 --> 00:00:02\nWhole\n\n2\n00:00:03,000 --> 00:00:04,000\nKept\n",
                {{1000, 2000, "Whole"}, {3000, 4000, "Kept"}});
  // A short arrow is an arrow.
  ExpectEntries("00:00:01,000 -> 00:00:02,000\nShort\n", {{1000, 2000, "Short"}});
  ExpectEntries("00:00:00,000 --> 00:00:05,000\nFrom zero\n", {{0, 5000, "From zero"}});
  // Both times 0: still waiting for a time line, so the text is lost.
  ExpectEntries("00:00:00,000 --> 00:00:00,000\nGone\n", {});
  // A line of digits is a sequence number only before a time line.
  ExpectEntries("1\n00:00:01,000 --> 00:00:02,000\nIn\n2024\nthe year\n",
                {{1000, 2000, "In\n2024\nthe year"}});
  // Without a blank line between them the second entry still starts at its number.
  ExpectEntries("1\n00:00:01,000 --> 00:00:02,000\nOne\n2\n00:00:03,000 --> 00:00:04,000\nTwo\n",
                {{1000, 2000, "One"}, {3000, 4000, "Two"}});
  // An entry whose time line came but no text is dropped.
  ExpectEntries("1\n00:00:01,000 --> 00:00:02,000\n\n2\n00:00:03,000 --> 00:00:04,000\nB\n",
                {{3000, 4000, "B"}});
  // Lines keep inner blanks but lose spaces and tabs at both ends.
  ExpectEntries("  00:00:01,000 --> 00:00:02,000  \n\t a  b \t\n", {{1000, 2000, "a  b"}});
  ExpectEntries("", {});
  ExpectEntries("\n\n \n", {});
}

// Faults common in real SubRip files, each as a small file. `T1` and `T2`
// stand for two time lines. Counting agrees with reading in every case.
TEST(ReadSrtTest, RecoversEntriesOfCommonFaults) {
  struct Case {
    const char* why;
    const char* input;
    std::vector<Expected> expected;
  };
  const Case kCases[] = {
      {"blank line after the time line", "1\nT1\n\nHello\n", {{1000, 2000, "Hello"}}},
      {"several blank lines, CR LF",
       "1\r\nT1\r\n\r\n \r\n\t\r\nHello\r\n\r\n2\r\nT2\r\nWorld\r\n",
       {{1000, 2000, "Hello"}, {3000, 4000, "World"}}},
      {"blank line inside the text",
       "1\nT1\nFirst part\n\nsecond part\n\n2\nT2\nNext\n",
       {{1000, 2000, "First part\nsecond part"}, {3000, 4000, "Next"}}},
      {"blank lines inside the text",
       "1\nT1\nA\n\n\n\nB\n\n2\nT2\nC",
       {{1000, 2000, "A\nB"}, {3000, 4000, "C"}}},
      {"number without a time line after a blank",
       "1\nT1\nA\n\n42\nB\n\nT2\nC",
       {{1000, 2000, "A\n42\nB"}, {3000, 4000, "C"}}},
      {"number, blank line, time line",
       "1\nT1\nHello\n\n2\n\nT2\nWorld\n",
       {{1000, 2000, "Hello"}, {3000, 4000, "World"}}},
      {"CR CR LF line ends",
       "1\r\r\nT1\r\r\nHello\r\r\n\r\r\n2\r\r\nT2\r\r\nWorld\r\r\n",
       {{1000, 2000, "Hello"}, {3000, 4000, "World"}}},
      {"a year as dialogue, then a number and a time line",
       "1\nT1\nIn\n\n1984\n\n2\n\nT2\nB",
       {{1000, 2000, "In\n1984"}, {3000, 4000, "B"}}},
      {"time line without number after a blank",
       "1\nT1\nA\n\nT2\nB\n",
       {{1000, 2000, "A"}, {3000, 4000, "B"}}},
      {"digits only as the text", "1\nT1\n2024\n", {{1000, 2000, "2024"}}},
      {"digits only, then the next entry",
       "1\nT1\n3\n\n2\nT2\n2\n",
       {{1000, 2000, "3"}, {3000, 4000, "2"}}},
      {"digits only, then the next number at once",
       "1\nT1\n3\n2\nT2\nB\n",
       {{1000, 2000, "3"}, {3000, 4000, "B"}}},
      {"digits only at the end", "1\nT1\nA\n7", {{1000, 2000, "A\n7"}}},
      {"number and time line with no blank before",
       "1\nT1\nOne\n2\nT2\nTwo\n",
       {{1000, 2000, "One"}, {3000, 4000, "Two"}}},
      {"time line with no blank before",
       "1\nT1\nOne\nT2\nTwo\n",
       {{1000, 2000, "One"}, {3000, 4000, "Two"}}},
      {"time line of zeros with no blank before",
       "1\nT1\nOne\n2\n00:00:00,000 --> 00:00:00,000\nlost\n",
       {{1000, 2000, "One"}}},
      {"short arrow with no blank before",
       "1\nT1\nOne\n00:00:03,000 -> 00:00:04,000\nTwo\n",
       {{1000, 2000, "One"}, {3000, 4000, "Two"}}},
      {"a time in the text with no arrow is text",
       "1\nT1\n10:30:00 sharp\n",
       {{1000, 2000, "10:30:00 sharp"}}},
      {"whole seconds alone are text", "1\nT1\nAt\n10:30:00\n", {{1000, 2000, "At\n10:30:00"}}},
      {"time line with no text, then a number and time line",
       "1\nT1\n\n2\nT2\nB\n",
       {{3000, 4000, "B"}}},
      {"whole seconds", "1\n00:01:39 --> 00:01:41,500\nWhole\n", {{99000, 101500, "Whole"}}},
      {"whole seconds at both ends", "1\n00:00:01 --> 00:00:02\nBoth\n", {{1000, 2000, "Both"}}},
      {"no time with a space before the fraction",
       "1\n00:00:01 ,000 --> 00:00:02,000\nNot a time\n",
       {}},
      {"an end that is no time", "1\n00:00:01,000 --> 00:00:02x\nBad end\n", {}},
      {"trailing credits after a blank line",
       "1\nT1\nBye\n\nSubtitles by someone\nwww.example.com\n",
       {{1000, 2000, "Bye"}}},
      {"digits after the last entry's text, then a blank",
       "1\nT1\nA\n7\n\n",
       {{1000, 2000, "A\n7"}}},
      {"digits, a blank line and credits after the last entry",
       "1\nT1\nA\n7\n\nCredits\n",
       {{1000, 2000, "A\n7"}}},
      {"digits as the last entry's text, a blank line and credits",
       "1\nT1\n0\n\nCredits\n",
       {{1000, 2000, "0"}}},
      {"DOS end-of-file mark on its own line", "1\r\nT1\r\nBye\r\n\x1A", {{1000, 2000, "Bye"}}},
      {"DOS end-of-file mark after the text", "1\nT1\nBye\x1A", {{1000, 2000, "Bye"}}},
      {"control characters in the text",
       "1\nT1\nA\x01\x02"
       "B \x1B\n",
       {{1000, 2000, "AB"}}},
      {"override block", "1\nT1\n{\\an8}Top\n", {{1000, 2000, "Top"}}},
      {"drawing", "1\nT1\n{\\p1}m 0 0 l 100 0 100 100{\\p0}Sign\n", {{1000, 2000, "Sign"}}},
  };
  const auto times = [](std::string text) {
    for (const auto& [name, line] : {std::pair{"T1", "00:00:01,000 --> 00:00:02,000"},
                                     std::pair{"T2", "00:00:03,000 --> 00:00:04,000"}}) {
      for (std::size_t at = text.find(name); at != std::string::npos; at = text.find(name)) {
        text.replace(at, 2, line);
      }
    }
    return text;
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.why);
    const std::string input = times(c.input);
    ExpectEntries(input, c.expected);
    EXPECT_EQ(CountSrtEntries(T(input)), c.expected.size());
  }
}

// A line that is, or plainly tries to be, a time line starts an entry, in the
// middle of a file as at its start: read where it can be read, else dropped
// with its text, never joined to the entry before.
TEST(ReadSrtTest, BrokenTimeLinesStartAnEntryOfTheirOwn) {
  struct Case {
    const char* timeLine;
    bool shown;
    std::uint32_t start;
    std::uint32_t end;
  };
  const Case kCases[] = {
      {"00:00:03,000->00:00:04,000", true, 3000, 4000},
      {"00:00:03,000 ---> 00:00:04,000", true, 3000, 4000},
      {"00:00:03:500 --> 00:00:04:250", true, 3500, 4250},  // colon milliseconds
      {"00:00:03,000 --> ", true, 3000, 5000},              // no end: until the next start
      {"00:00:03,000 -->", true, 3000, 5000},
      {"00:00:03,000", true, 3000, 5000},                 // a time alone
      {"-00:00:00,500 --> 00:00:04,000", true, 0, 4000},  // a negative start is 0
      {"00:00:03,000 --> -00:00:04,000", false, 0, 0},    // a negative end
      {"00:00:03,000 --> 00:00:04x", false, 0, 0},        // a broken end
      {"00:00:03,000 --> soon", false, 0, 0},
      {"00:00:03:12 --> 00:00:04:00", false, 0, 0},     // frames of an unknown rate
      {"00:00:03 ,000 --> 00:00:04,000", false, 0, 0},  // a broken start
      {"00:00:0x,000 --> 00:00:04,000", false, 0, 0},
      {"-00:00:03,000 --> 00:00:00,000", false, 0, 0},  // nothing left to show
  };
  const std::string next = "\n\n3\n00:00:05,000 --> 00:00:06,000\nThree\n";
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.timeLine);
    std::vector<Expected> middle = {{1000, 2000, "One"}};
    std::vector<Expected> first;
    if (c.shown) {
      middle.push_back({c.start, c.end, "Two\nlines"});
      first.push_back({c.start, c.end, "Two\nlines"});
    }
    middle.push_back({5000, 6000, "Three"});
    first.push_back({5000, 6000, "Three"});
    const std::string entry = std::string(c.timeLine) + "\nTwo\nlines";
    ExpectEntries("1\n00:00:01,000 --> 00:00:02,000\nOne\n\n2\n" + entry + next, middle);
    ExpectEntries("1\n00:00:01,000 --> 00:00:02,000\nOne\n2\n" + entry + next, middle);
    ExpectEntries("1\n" + entry + next, first);
    ExpectEntries(entry + next, first);
    EXPECT_EQ(CountSrtEntries(T("1\n" + entry + next)), first.size());
  }
  // The last entry without an end shows for five seconds.
  ExpectEntries("1\n00:00:03,000 -->\nLast\n", {{3000, 8000, "Last"}});
  // A later start that is no later gives no end either.
  ExpectEntries("00:00:03,000 -->\nA\n\n00:00:02,000 --> 00:00:04,000\nB\n",
                {{3000, 8000, "A"}, {2000, 4000, "B"}});
}

TEST(ReadSrtTest, OverrideBlocksDoNotHideTheLeadingTags) {
  SubtitleEntries entries;
  ReadSrt(T("1\n00:00:01,000 --> 00:00:02,000\n{\\an8}<font color=\"#00ff00\">Green</font>\n"),
          entries);
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].colour, 0x00FF00);
  EXPECT_EQ(entries[0].text, T("Green"));
}

TEST(ReadSrtTest, TagsOfAnEntryApplyToItsAccumulatedText) {
  SubtitleEntries entries;
  ReadSrt(T("00:00:01,000 --> 00:00:02,000\n<font color=\"#00ff00\"><i>Green\nsecond</i>\n\n"
            "00:00:03,000 --> 00:00:04,000\nplain\n"),
          entries);
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].colour, 0x00FF00);
  EXPECT_EQ(entries[0].italic, 1);
  EXPECT_EQ(entries[0].text, T("Green\nsecond"));
  EXPECT_EQ(entries[1].colour, kNoColour);  // the next entry starts afresh
  EXPECT_EQ(entries[1].italic, 0);
}

}  // namespace
}  // namespace zorvi
