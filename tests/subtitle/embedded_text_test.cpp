/*
 * Checks how a subtitle sample carried inside a media stream becomes an entry with text, colour,
 * times and place. A pair of type GUIDs first gives a stream format, a format block may then add
 * the styles of its script header, and each sample is turned into an entry under that format. Text
 * and times are also tested on their own, which helps to place a failure of the whole. Samples go
 * in as a pointer and a length, so the string behind them has to outlive the call.
 */
#include "subtitle/embedded_text.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "subtitle/subtitle_entry.h"
#include "tests/support/test_files.h"

namespace zorvi {
namespace {

using test::T;
using test::Utf8;

// One sample and what it must give. `fields` counts the comma-separated fields of an event line
// with the text as the last, so 9 means that the text starts after the eighth comma. The plain
// rows pass 0 with isSsa false.
struct SampleCase {
  const char* name;
  std::string bytes;
  bool isSsa;
  int fields;
  const char* text;
  std::int32_t colour;
};

class EmbeddedSampleTextTest : public ::testing::TestWithParam<SampleCase> {};

TEST_P(EmbeddedSampleTextTest, MakesTheShownText) {
  const SampleCase& c = GetParam();
  // Starts at the value that rows without a colour tag expect back, so the row expecting 0x0000FF
  // passes just when its tag is read.
  std::int32_t colour = kNoColour;
  const Text text = EmbeddedSampleText(reinterpret_cast<const std::uint8_t*>(c.bytes.data()),
                                       c.bytes.size(), c.isSsa, c.fields, colour);
  EXPECT_EQ(Utf8(text), c.text);
  EXPECT_EQ(colour, c.colour);
}

// With 9 fields, commas after the eighth belong to the text, hence "a, b, c" whole. With 10 the
// same kind of line has one comma too few and gives an empty text, not its last field. \N becomes
// a line break in event lines, while the plain rows keep <i> as typed. C0 AF is an overlong form
// that UTF-8 forbids, so the text ends before it and "ok" remains.
INSTANTIATE_TEST_SUITE_P(
    Samples, EmbeddedSampleTextTest,
    ::testing::Values(
        SampleCase{"Utf8Plain", "Hello", false, 0, "Hello", kNoColour},
        SampleCase{"Utf8Trimmed", " \r\n\xE4\xBD\xA0\xE5\xA5\xBD \n", false, 0,
                   "\xE4\xBD\xA0\xE5\xA5\xBD", kNoColour},
        SampleCase{"Utf8TagsKept", "<i>x</i>", false, 0, "<i>x</i>", kNoColour},
        SampleCase{"SpacesOnly", "   \t ", false, 0, "", kNoColour},
        SampleCase{"AssEightFields", "1,0,Default,,0,0,0,,Hi\\NThere", true, 9, "Hi\nThere",
                   kNoColour},
        SampleCase{"AssTextKeepsCommas", "1,0,Default,,0,0,0,,a, b, c", true, 9, "a, b, c",
                   kNoColour},
        SampleCase{"AssLeadingColour", "1,0,Default,,0,0,0,,{\\c&H0000FF&}Hi", true, 9, "Hi",
                   0x0000FF},
        SampleCase{"Ass2NeedsNineCommas", "1,0,Default,,0,0,0,,Hi", true, 10, "", kNoColour},
        SampleCase{"Ass2NineCommas", "1,0,0,Default,,0,0,0,,Hi", true, 10, "Hi", kNoColour},
        SampleCase{"TooFewFieldsCountIsEmpty", "a,b", true, 1, "", kNoColour},
        SampleCase{"InvalidUtf8KeepsDecodedPart", "ok\xC0\xAF", false, 0, "ok", kNoColour}),
    [](const auto& info) { return std::string(info.param.name); });

// The pin's own view of a stream type: the five text subtypes under the
// subtitle major type, nothing else.
TEST(EmbeddedStreamFormatTest, TakesTheFiveTextSubtypesOnly) {
  struct Case {
    MediaGuid major;
    MediaGuid subtype;
    bool taken;
    bool ssa;
    int fields;
  };
  const MediaGuid other = {
      0x73647561, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71}};
  // Each GUID has to match in its own place: the last row swaps a valid pair and is not taken.
  // kAss2Subtype alone has 10 fields, as its event lines hold one more before the text.
  const Case cases[] = {
      {kSubtitleMajorType, kUtf8Subtype, true, false, 9},
      {kSubtitleMajorType, kSsfSubtype, true, false, 9},
      {kSubtitleMajorType, kSsaSubtype, true, true, 9},
      {kSubtitleMajorType, kAssSubtype, true, true, 9},
      {kSubtitleMajorType, kAss2Subtype, true, true, 10},
      {kSubtitleMajorType, other, false, false, 0},
      {other, kUtf8Subtype, false, false, 0},
      {kUtf8Subtype, kSubtitleMajorType, false, false, 0},
  };
  for (const Case& c : cases) {
    const auto format = EmbeddedStreamFormatOf(c.major, c.subtype);
    ASSERT_EQ(format.has_value(), c.taken) << std::hex << c.major.data1 << " " << c.subtype.data1;
    // Rows that are not taken end here, so their ssa and fields columns are not compared.
    if (!format) continue;
    EXPECT_EQ(format->ssaEvents, c.ssa) << std::hex << c.subtype.data1;
    EXPECT_EQ(format->leadingFieldCount, c.fields) << std::hex << c.subtype.data1;
  }
}

// Stamp plus segment start, divided truncating towards zero, low 32 bits; a
// sum beyond 64 bits wraps as the arithmetic of the machine does.
TEST(EmbeddedTimeTest, MillisecondsOfMediaTime) {
  constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
  constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
  struct Case {
    std::int64_t stamp;
    std::int64_t segmentStart;
    std::uint32_t ms;
  };
  // 10000 units make a millisecond, so 20000000 + 50000000 gives 7000. 0x100000000 * 10000 + 70000
  // divides to 0x100000007, whose low 32 bits are 7. The wrap comes before the division: kMax + 1
  // becomes kMin, and kMax + kMax becomes -2, which divides to 0.
  const Case cases[] = {
      {100000000, 0, 10000},
      {0, 50000000, 5000},
      {20000000, 50000000, 7000},
      {19999, 0, 1},
      {-19999, 0, 0xFFFFFFFFu},  // -1 ms: towards zero, then the low bits
      {-20000, 0, 0xFFFFFFFEu},
      {std::int64_t{0x100000000} * 10000 + 70000, 0, 7},
      {kMax, 0, static_cast<std::uint32_t>(kMax / 10000)},
      {kMin, 0, static_cast<std::uint32_t>(kMin / 10000)},
      {kMax, 1, static_cast<std::uint32_t>(kMin / 10000)},
      {kMin, -1, static_cast<std::uint32_t>(kMax / 10000)},
      {kMax, kMax, static_cast<std::uint32_t>(-2 / 10000)},
  };
  for (const Case& c : cases)
    EXPECT_EQ(EmbeddedTimeMs(c.stamp, c.segmentStart), c.ms) << c.stamp << " + " << c.segmentStart;
}

TEST(MakeEmbeddedEntryTest, TextColourAndTimesOfOneSample) {
  const std::string hello = "Hello";
  const std::string ass = "1,0,Default,,0,0,0,,{\\c&H0000FF&}Hi";
  const std::string blank = "   ";
  // The pointer reaches into the string passed in, so the samples are named locals that live to
  // the end of the test.
  const auto bytes = [](const std::string& text) {
    return reinterpret_cast<const std::uint8_t*>(text.data());
  };
  // One entry serves all the calls, so each success has to overwrite the times, text and colour
  // left by the one before.
  SubtitleEntry entry;
  ASSERT_TRUE(MakeEmbeddedEntry({bytes(hello), hello.size(), 100000000, 120000000}, 0,
                                EmbeddedStreamFormat{false, 9}, entry));
  EXPECT_EQ(entry.start, 10000u);
  EXPECT_EQ(entry.end, 12000u);
  EXPECT_EQ(Utf8(entry.text), "Hello");
  EXPECT_EQ(entry.colour, kNoColour);
  // After a seek to 5 s the stamps count from there.
  ASSERT_TRUE(MakeEmbeddedEntry({bytes(hello), hello.size(), 0, 20000000}, 50000000,
                                EmbeddedStreamFormat{false, 9}, entry));
  EXPECT_EQ(entry.start, 5000u);
  EXPECT_EQ(entry.end, 7000u);
  ASSERT_TRUE(MakeEmbeddedEntry({bytes(ass), ass.size(), 0, 10000}, 0,
                                EmbeddedStreamFormat{true, 9}, entry));
  EXPECT_EQ(Utf8(entry.text), "Hi");
  // The digits of an ASS colour run blue, green, red, so &H0000FF& is red, and red sits in the low
  // byte here.
  EXPECT_EQ(entry.colour, 0x0000FF);
  EXPECT_FALSE(entry.bold || entry.italic);
  // The second ASS subtype wants one more field; blanks show nothing.
  EXPECT_FALSE(MakeEmbeddedEntry({bytes(ass), ass.size(), 0, 10000}, 0,
                                 EmbeddedStreamFormat{true, 10}, entry));
  EXPECT_FALSE(MakeEmbeddedEntry({bytes(blank), blank.size(), 0, 10000}, 0,
                                 EmbeddedStreamFormat{false, 9}, entry));
  // A sample with no data and no length is refused like a blank one.
  EXPECT_FALSE(MakeEmbeddedEntry({nullptr, 0, 0, 0}, 0, EmbeddedStreamFormat{false, 9}, entry));
}

// A SubRip track's samples take the tag rules of a SubRip file's entries.
TEST(MakeEmbeddedEntryTest, SubRipSamplesTakeTheTagsOfFiles) {
  struct Case {
    const char* bytes;
    const char* text;
    std::uint8_t bold, italic;
    std::int32_t colour;
    std::uint8_t alignment;
  };
  // A tag ahead of the text styles the whole entry, so "<i>Hello</i>" is italic, while "Say
  // <i>this</i>" loses its tags and stays upright. The font tag writes red first, but the entry
  // keeps red in the low byte, so #ff0000 is expected as 0x0000FF. Alignment is 0 where no {\an}
  // tag is given.
  const Case kCases[] = {
      {"<i>Hello</i>", "Hello", 0, 1, kNoColour, 0},
      {"<b><i>Both</i></b>", "Both", 1, 1, kNoColour, 0},
      {"<font color=\"#ff0000\">Red</font>", "Red", 0, 0, 0x0000FF, 0},
      {"{\\an8}Top", "Top", 0, 0, kNoColour, 8},
      {"  {\\an7}<i>Top left</i>  ", "Top left", 0, 1, kNoColour, 7},
      {"Say <i>this</i>", "Say this", 0, 0, kNoColour, 0},
      {"<i></i>", "", 0, 1, kNoColour, 0},
  };
  // The rows depend on subRipTags, which the two-value formats of the test above leave at its
  // default, so this format comes from the stream's GUIDs.
  const EmbeddedStreamFormat utf8 = *EmbeddedStreamFormatOf(kSubtitleMajorType, kUtf8Subtype);
  ASSERT_TRUE(utf8.subRipTags);
  for (const Case& c : kCases) {
    const std::string bytes = c.bytes;
    SubtitleEntry entry;
    const bool made = MakeEmbeddedEntry(
        {reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(), 0, 10000}, 0, utf8,
        entry);
    // An entry is made just when some text is left: "<i></i>" has to return false, and its other
    // columns are then skipped.
    EXPECT_EQ(made, *c.text != 0) << c.bytes;
    if (!made) continue;
    EXPECT_EQ(Utf8(entry.text), c.text) << c.bytes;
    EXPECT_EQ(entry.bold, c.bold) << c.bytes;
    EXPECT_EQ(entry.italic, c.italic) << c.bytes;
    EXPECT_EQ(entry.colour, c.colour) << c.bytes;
    EXPECT_EQ(entry.alignment, c.alignment) << c.bytes;
  }
}

// Builds a format block: `padding` zero bytes, with `offset` written little-endian over the first
// four, then the header. The offset is right when it equals the padding: 520 is 0x208, stored as
// 08 02 00 00. It is not checked here, so callers can also build blocks that point elsewhere.
std::vector<std::uint8_t> HeaderBlock(std::uint32_t offset, const std::string& header,
                                      std::size_t padding) {
  std::vector<std::uint8_t> block(padding, 0);
  // Writes just the offset bytes that fit, so a padding of 0 with no header gives an empty block.
  for (int i = 0; i < 4 && i < static_cast<int>(padding); ++i)
    block[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(offset >> (8 * i));
  block.insert(block.end(), header.begin(), header.end());
  return block;
}

// Event lines of a stream whose format block brings the script header are
// placed by its styles; a block that says nothing sound gives no styles.
TEST(MakeEmbeddedEntryTest, EventLinesTakeTheStylesOfTheHeader) {
  // Margins come out in thousandths of PlayResY: Sign's 36 of 360 is 100, Default's 18 would be
  // 50, and an event's own 72 is 200.
  const std::string header =
      "[Script Info]\nPlayResY: 360\n[V4+ Styles]\nFormat: Name, Alignment, MarginV\n"
      "Style: Default,2,18\nStyle: Sign,9,36\n";
  const auto place = [](const std::vector<std::uint8_t>& block, const std::string& sample,
                        int fields) {
    // A fresh format for each call, so styles read from one block cannot reach the next.
    EmbeddedStreamFormat format{true, fields, false, nullptr};
    // Has to run before MakeEmbeddedEntry, which gets the styles through the format.
    ReadEmbeddedScriptHeader(block.data(), block.size(), format);
    SubtitleEntry entry;
    MakeEmbeddedEntry({reinterpret_cast<const std::uint8_t*>(sample.data()), sample.size(), 0, 1},
                      0, format, entry);
    return std::to_string(entry.alignment) + "/" + std::to_string(entry.marginV) + " " +
           Utf8(entry.text);
  };
  const std::vector<std::uint8_t> good = HeaderBlock(520, header, 520);
  EXPECT_EQ(place(good, "1,0,Sign,,0,0,0,,Hi", 9), "9/100 Hi");
  EXPECT_EQ(place(good, "1,0,Default,,0,0,72,,Hi", 9), "2/200 Hi");  // its own margin
  EXPECT_EQ(place(good, "1,0,0,Sign,,0,0,0,,Hi, you", 10), "9/100 Hi, you");
  // The tag replaces the style's alignment of 9, but the style's margin stays.
  EXPECT_EQ(place(good, "1,0,Sign,,0,0,0,,{\\an1}Hi", 9), "1/100 Hi");
  // No header, a header pointing past the block or into its own offset: tags only.
  for (const auto& block : {HeaderBlock(0, "", 0), HeaderBlock(9999, header, 520),
                            HeaderBlock(2, header, 520), HeaderBlock(520, "", 520)}) {
    // Without styles the name "Sign" finds nothing, and the entry keeps alignment 0 and margin -1.
    EXPECT_EQ(place(block, "1,0,Sign,,0,0,0,,Hi", 9), "0/-1 Hi");
    // Legacy 6 is top centre, 8 on the keypad, and needs no style to be read.
    EXPECT_EQ(place(block, "1,0,Sign,,0,0,0,,{\\a6}Hi", 9), "8/-1 Hi");
  }
}

}  // namespace
}  // namespace zorvi
