// What a hostile file or sample can make a load cost: every reader keeps an
// entry's text within the ceiling, the counting pass agrees with the readers,
// and the sort that replaced the merge sort keeps the file's order.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "subtitle/bounded_text.h"
#include "subtitle/embedded_text.h"
#include "subtitle/srt_reader.h"
#include "subtitle/ssa_reader.h"
#include "subtitle/subtitle_list.h"
#include "subtitle/text_decoding.h"
#include "tests/support/test_files.h"

namespace zorvi {
namespace {

using test::DataPath;
using test::T;
using test::Utf8;

constexpr TextUnit kHigh = 0xD83D;
constexpr TextUnit kLow = 0xDE00;

Text Repeated(const Text& piece, std::size_t times) {
  Text text;
  for (std::size_t i = 0; i < times; ++i) text += piece;
  return text;
}

Text SrtOf(const Text& body) { return T("1\n00:00:01,000 --> 00:00:02,000\n") + body + T("\n"); }

Text SsaOf(const Text& body) {
  return T("[Events]\nFormat: Layer, Start, End, Style, Name, MarginL, MarginR, MarginV, Effect, "
           "Text\nDialogue: 0,0:00:01.00,0:00:02.00,Default,,0,0,0,,") +
         body + T("\n");
}

std::string Utf8Sample(const Text& text) { return Utf8(text); }

// The one entry's text that each of the three ways in makes of a body.
struct ReaderCase {
  const char* name;
  Text (*entryText)(const Text& body);
};

Text ThroughSrt(const Text& body) {
  SubtitleEntries entries;
  ReadSrt(SrtOf(body), entries);
  return entries.size() == 1 ? entries[0].text : T("<no single entry>");
}

Text ThroughSsa(const Text& body) {
  SubtitleEntries entries;
  ReadSsa(SsaOf(body), entries);
  return entries.size() == 1 ? entries[0].text : T("<no single entry>");
}

Text ThroughEmbeddedAss(const Text& body) {
  const std::string sample = "1,0,Default,,0,0,0,," + Utf8Sample(body);
  std::int32_t colour = kNoColour;
  return EmbeddedSampleText(reinterpret_cast<const std::uint8_t*>(sample.data()), sample.size(),
                            true, 9, colour);
}

const ReaderCase kReaders[] = {
    {"SubRip", ThroughSrt}, {"SubStation", ThroughSsa}, {"embedded ASS", ThroughEmbeddedAss}};

TEST(EntryCeilingTest, EveryReaderCutsALongTextAtTheCeiling) {
  const Text longLine(3 * kMaxEntryTextUnits, u'x');
  Text straddling(kMaxEntryTextUnits - 1, u'y');
  straddling += kHigh;
  straddling += kLow;
  straddling += T("tail");
  for (const ReaderCase& reader : kReaders) {
    SCOPED_TRACE(reader.name);
    EXPECT_EQ(reader.entryText(longLine), Text(kMaxEntryTextUnits, u'x'));
    // The pair across the ceiling goes whole, not half of it.
    EXPECT_EQ(reader.entryText(straddling), Text(kMaxEntryTextUnits - 1, u'y'));
    const Text fits(kMaxEntryTextUnits, u'z');
    EXPECT_EQ(reader.entryText(fits), fits);
  }
}

// The ceiling applies to what is shown: a text full of tags, many times the
// ceiling long, but short once they are gone stays whole.
TEST(EntryCeilingTest, TagsRemovedDoNotCountAgainstTheCeiling) {
  const Text srtPiece = T("<u>ab</u>");
  const std::size_t srtPieces = kMaxEntryTextUnits / 2 - 1;
  ASSERT_GT(srtPieces * srtPiece.size(), 4 * kMaxEntryTextUnits);
  EXPECT_EQ(ThroughSrt(Repeated(srtPiece, srtPieces)), Repeated(T("ab"), srtPieces));
  const Text ssaPiece = T("{\\i1}a");
  const std::size_t ssaPieces = kMaxEntryTextUnits - 1;
  EXPECT_EQ(ThroughSsa(Repeated(ssaPiece, ssaPieces)), Text(ssaPieces, u'a'));
}

// A sign drawn in a long run of drawing commands, and tag runs far beyond the
// ceiling, leave the words after them, and no tag text, on screen.
TEST(EntryCeilingTest, WordsAfterALongDrawingOrTagRunAreShown) {
  const Text drawing = T("{\\p1}m 0 0 l ") + Repeated(T("100 0 100 100 "), 4000) + T("{\\p0}");
  const Text tags = Repeated(T("{\\fs20\\bord2\\shad1}"), 3000);
  ASSERT_GT(drawing.size(), 8 * kMaxEntryTextUnits);
  for (const ReaderCase& reader : kReaders) {
    SCOPED_TRACE(reader.name);
    EXPECT_EQ(reader.entryText(drawing + T("Sign")), T("Sign"));
    EXPECT_EQ(reader.entryText(tags + T("Words")), T("Words"));
  }
}

// Beyond the source's own bound the cut may fall inside a block: the text
// ends before it, and no opener of a block is shown.
TEST(EntryCeilingTest, ACutSourceShowsNoOpenerOfABlock) {
  const Text before = T("Seen ");
  const Text filler = Repeated(T("{\\i1}"), (kMaxEntrySourceUnits - before.size()) / 5 - 1);
  for (const Text& block :
       {T("{\\p1}m 0 0 l 100 0 100 100{\\p0}after"), T("{\\fs20\\bord2\\shad1}after")}) {
    const Text body = before + filler + block;
    ASSERT_GT(body.size(), kMaxEntrySourceUnits);
    ASSERT_LT(before.size() + filler.size() + 4, kMaxEntrySourceUnits);
    EXPECT_EQ(ThroughSrt(body), T("Seen "));
    EXPECT_EQ(ThroughSsa(body), T("Seen "));
  }
  const Text srtTag = T("<font color=\"#00ff00\">after");
  EXPECT_EQ(ThroughSrt(before + filler + srtTag), T("Seen "));
}

TEST(EntryCeilingTest, SubRipLinesAddUpToTheCeiling) {
  const Text line(1000, u'w');
  SubtitleEntries entries;
  ReadSrt(SrtOf(Repeated(line + T("\n"), 9)), entries);
  ASSERT_EQ(entries.size(), 1u);
  const Text joined = Repeated(line + T("\n"), 9);
  EXPECT_EQ(entries[0].text, joined.substr(0, kMaxEntryTextUnits));
}

TEST(EntryCeilingTest, AnEmbeddedTextCutInWhiteSpaceEndsTrimmed) {
  const std::string sample = std::string(kMaxEntryTextUnits - 2, 'x') + "    and more";
  std::int32_t colour = kNoColour;
  const Text text = EmbeddedSampleText(reinterpret_cast<const std::uint8_t*>(sample.data()),
                                       sample.size(), false, 0, colour);
  EXPECT_EQ(text, Text(kMaxEntryTextUnits - 2, u'x'));
}

// The list is allocated from the count, so the count must be exact.
TEST(CountEntriesTest, AgreesWithTheReaders) {
  const std::vector<Text> kTexts = {
      T(""),
      T("00:00:01,000 --> 00:00:02,000\n"),                  // no text line
      T("00:00:01,000 --> 00:00:02,000\na\n\n\n\nb\n"),      // text after blank lines
      T("0:0:1,\na\n\n0:0:1,\nb"),                           // start only, no blank at end
      T("1\n2\n00:00:00,000 --> 00:00:00,000\nlost\n\n"),    // a time line of zeros
      T("[Events]\nDialogue: 0,0:00:01.00,0:00:02.00,x\n"),  // before any Format line
      T("[Events]\nFormat: Start, End, Text\nDialogue: 0:00:01.00,0:00:02,x\n"),  // bad end
      T("[Events]\nFormat: Start, End, Text\nDialogue: 0:00:01.00,0:00:02.00,x\n"
        "Dialogue: 0:00:01.00,0:00:02.00\nComment: 0:00:01.00,0:00:02.00,y\n"),
      T("[Events]\nFormat: Start,End\nDialogue: 0:00:01.00,0:00:02.00\n"),  // no Text field
  };
  for (const Text& text : kTexts) {
    SubtitleEntries srt, ssa;
    ReadSrt(text, srt);
    ReadSsa(text, ssa);
    EXPECT_EQ(CountSrtEntries(text), srt.size()) << Utf8(text);
    EXPECT_EQ(CountSsaEntries(text), ssa.size()) << Utf8(text);
  }
  for (const char* name :
       {"utf16le_bom.srt", "utf8_bom.srt", "utf8_plain.srt", "cr_only.srt", "mixed_endings.srt",
        "no_trailing_blank.srt", "gbk.srt", "v4.ssa", "styles_v4plus.ass"}) {
    Text text;
    ASSERT_TRUE(ReadSubtitleText(DataPath(name), text)) << name;
    SubtitleEntries srt, ssa;
    ReadSrt(text, srt);
    ReadSsa(text, ssa);
    EXPECT_EQ(CountSrtEntries(text), srt.size()) << name;
    EXPECT_EQ(CountSsaEntries(text), ssa.size()) << name;
  }
}

// A Format line of countless fields holds nothing per field, and its Dialogue
// lines are read as usual.
TEST(CountEntriesTest, AFormatOfManyFieldsIsReadWithoutStoringThem) {
  const Text many = Repeated(T("Extra, "), 100000);
  const Text text = T("[Events]\nFormat: Start, End, ") + many +
                    T("Text\nDialogue: 0:00:01.00,0:00:02.00,") + Repeated(T(","), 100000) +
                    T("hello\n");
  SubtitleEntries entries;
  ReadSsa(text, entries);
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].text, T("hello"));
}

// Entries of equal start keep the order they have in the file, as the merge
// sort kept them.
TEST(ParseTextOrderTest, EqualStartsKeepTheirFileOrder) {
  std::mt19937 random(8);
  std::string srt;
  std::vector<std::pair<std::uint32_t, std::string>> expected;
  for (int i = 0; i < 2000; ++i) {
    const std::uint32_t second = 1 + random() % 40;
    const std::string text = "entry " + std::to_string(i);
    srt += "0:0:" + std::to_string(second) + ",000 --> 0:0:59,000\n" + text + "\n\n";
    expected.emplace_back(second * 1000u, text);
  }
  std::stable_sort(expected.begin(), expected.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  SubtitleList list;
  ASSERT_EQ(list.ParseText(T(srt), SubtitleFileKind::kSrt), 2000);
  for (int i = 0; i < 2000; ++i) {
    ASSERT_EQ(list.Entry(i).start, expected[static_cast<std::size_t>(i)].first) << i;
    ASSERT_EQ(Utf8(list.Entry(i).text), expected[static_cast<std::size_t>(i)].second) << i;
  }
  EXPECT_EQ(list.FindEntryAt(expected[0].first, 0).index, 0);
}

}  // namespace
}  // namespace zorvi
