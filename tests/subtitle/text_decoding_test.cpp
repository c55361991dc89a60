#include "subtitle/text_decoding.h"

#include <gtest/gtest.h>

#include "platform/platform.h"
#include "subtitle/subtitle_list.h"
#include "tests/support/test_files.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <sys/stat.h>
#endif

namespace zorvi {
namespace {

using test::CTempDirectory;
using test::T;
using test::Utf8;

Text Units(std::initializer_list<unsigned> units) {
  Text text;
  for (unsigned unit : units) text += static_cast<TextUnit>(unit);
  return text;
}

struct FileCase {
  const char* name;
  std::string bytes;
  Text expected;
};

class ReadSubtitleTextTest : public ::testing::TestWithParam<FileCase> {};

TEST_P(ReadSubtitleTextTest, DecodesBytesOfFile) {
  CTempDirectory dir;
  const FileCase& c = GetParam();
  Text text;
  ASSERT_TRUE(ReadSubtitleText(dir.Write("case.srt", c.bytes), text));
  EXPECT_EQ(text, c.expected) << Utf8(text);
}

INSTANTIATE_TEST_SUITE_P(
    Encodings, ReadSubtitleTextTest,
    ::testing::Values(FileCase{"Utf16WithMark",
                               std::string("\xFF\xFE"
                                           "A\0\r\0\n\0",
                                           8),
                               Units({'A', 13, 10})},
                      FileCase{"Utf16OddLengthDropsLastByte",
                               std::string("\xFF\xFE"
                                           "A\0B",
                                           5),
                               Units({'A'})},
                      FileCase{"Utf8WithMark",
                               "\xEF\xBB\xBF"
                               "1",
                               Units({'1'})},
                      FileCase{"LoneUtf8MarkIsOneCharacter", "\xEF\xBB\xBF", Units({0xFEFF})},
                      FileCase{"LoneUtf16MarkIsNotUtf16", "\xFF\xFE", Units({0xFF, 0xFE})},
                      FileCase{"Utf8FourByteSequenceGivesPair", "\xF0\x9F\x98\x80",
                               Units({0xD83D, 0xDE00})},
                      FileCase{"CutOffLastCharacterIsDropped",
                               "\xC3\xA9"
                               "AB\xE4\xB8",
                               Units({0xE9, 'A', 'B'})},
                      FileCase{"ZeroByteIsKept", std::string("a\0b", 3), Units({'a', 0, 'b'})},
                      FileCase{"LegacyFirstByteZeroGivesEmpty", std::string("\0\xFF", 2), Text()},
                      FileCase{"Utf8Chinese", "\xE4\xB8\xAD\xE6\x96\x87", Units({0x4E2D, 0x6587})},
                      FileCase{"Utf16LoneSurrogateIsKept",
                               std::string("\xFF\xFE\x00\xD8"
                                           "A\0",
                                           6),
                               Units({0xD800, 'A'})},
                      FileCase{"Utf16BigEndian", std::string("\xFE\xFF\0A\0\r\0\n\x4E\x2D", 10),
                               Units({'A', 13, 10, 0x4E2D})},
                      FileCase{"Utf16BigEndianOddLengthDropsLastByte",
                               std::string("\xFE\xFF\0A\0", 5), Units({'A'})},
                      FileCase{"LoneUtf16BigEndianMarkIsNotUtf16", "\xFE\xFF", Units({0xFE, 0xFF})},
                      FileCase{"Utf32LittleEndian",
                               std::string("\xFF\xFE\0\0"
                                           "A\0\0\0"
                                           "\x00\xF6\x01\x00"
                                           "\x2D\x4E\0\0",
                                           16),
                               Units({'A', 0xD83D, 0xDE00, 0x4E2D})},
                      FileCase{"Utf32BigEndian",
                               std::string("\0\0\xFE\xFF"
                                           "\0\0\0A"
                                           "\x00\x01\xF6\x00"
                                           "\0\0\x4E\x2D",
                                           16),
                               Units({'A', 0xD83D, 0xDE00, 0x4E2D})},
                      // Surrogates and values beyond U+10FFFF are no characters; a partial
                      // last unit is ignored.
                      FileCase{"Utf32InvalidUnitsAreReplaced",
                               std::string("\xFF\xFE\0\0"
                                           "\x00\xD8\0\0"
                                           "\0\0\x11\0"
                                           "\xFF\xFF\xFF\xFF"
                                           "\xFF\xFF\x10\0"
                                           "B\0\0",
                                           23),
                               Units({0xFFFD, 0xFFFD, 0xFFFD, 0xDBFF, 0xDFFF})},
                      FileCase{"Utf32BigEndianInvalidUnitIsReplaced",
                               std::string("\0\0\xFE\xFF"
                                           "\0\0\xDC\0"
                                           "\0\0\0A",
                                           12),
                               Units({0xFFFD, 'A'})},
                      // UTF-32LE goes first: a UTF-16LE file cannot begin with U+0000 and
                      // still be a subtitle file. The mark alone is read as UTF-16LE.
                      FileCase{"Utf32MarkWinsOverUtf16",
                               std::string("\xFF\xFE\0\0"
                                           "1\0\0\0",
                                           8),
                               Units({'1'})},
                      FileCase{"LoneUtf32MarkIsUtf16", std::string("\xFF\xFE\0\0", 4), Units({0})}),
    [](const auto& info) { return std::string(info.param.name); });

// The legacy code page of these tests is Windows-1252 (the test's locale under
// Wine, the default charset natively). It leaves 0x90 undefined: Windows hands
// it on as U+0090, iconv refuses it and the seam puts U+FFFD in its place.
#if defined(_WIN32)
constexpr unsigned kUndefined1252 = 0x0090;
#else
constexpr unsigned kUndefined1252 = 0xFFFD;
#endif
constexpr unsigned kEuro = 0x20AC;  // 0x80 in Windows-1252

#if defined(_WIN32)
TEST(ReadSubtitleTextTest, LegacyCodePageIsWindows1252) {
  ASSERT_EQ(GetACP(), 1252u) << "run with LC_ALL=en_US.UTF-8, as ctest does";
}
#endif

// Each of these is invalid UTF-8, so the file takes the code-page path: every
// byte becomes the Windows-1252 character of its own.
TEST(ReadSubtitleTextTest, InvalidUtf8FallsBackToCodePage) {
  const std::pair<std::string, Text> kCases[] = {
      {"\xC0\xAF", Units({0xC0, 0xAF})},
      {"\xE0\x80\x80", Units({0xE0, kEuro, kEuro})},
      {"\xED\xA0\x80", Units({0xED, 0xA0, kEuro})},
      {"\xF4\x90\x80\x80", Units({0xF4, kUndefined1252, kEuro, kEuro})},
      {"\xF8\x88\x80\x80\x80", Units({0xF8, 0x02C6, kEuro, kEuro, kEuro})},
      {"\x80", Units({kEuro})},
      {"\xF5\x80\x80\x80", Units({0xF5, kEuro, kEuro, kEuro})},
      {"\xF0\x80\x80\x80", Units({0xF0, kEuro, kEuro, kEuro})},
      {"\xC3\x28", Units({0xC3, '('})},
  };
  CTempDirectory dir;
  for (const auto& [bytes, expected] : kCases) {
    std::vector<TextUnit> out(bytes.size() + 1);
    EXPECT_EQ(
        DecodeUtf8(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(), out.data()),
        kInvalidUtf8);
    Text text;
    ASSERT_TRUE(ReadSubtitleText(dir.Write("bad.srt", "x" + bytes), text));
    EXPECT_EQ(text, T("x") + expected) << Utf8(text);
  }
}

// Mostly UTF-8 without a mark: UTF-8, each invalid sequence (the longest start
// of a valid one, or one byte) one U+FFFD; the broken runs of non-ASCII bytes
// may be as many as the clean ones, no more.
TEST(ReadSubtitleTextTest, MostlyUtf8IsUtf8WithReplacements) {
  struct Case {
    const char* name;
    std::string bytes;
    Text expected;
  };
  const TextUnit r = 0xFFFD;
  const Case kCases[] = {
      {"TheIssuesFile",
       "\x31\x0A\x30\x30\x3A\x30\x30\x3A\x30\x31\x2C\x30\x30\x30\x20\x2D\x2D\x3E\x20\x30\x30\x3A"
       "\x30\x30\x3A\x30\x32\x2C\x30\x30\x30\x0A\xC3\xA9\x20\xFF\x0A",
       T("1\n00:00:01,000 --> 00:00:02,000\né ") + r + T("\n")},
      {"TwoCleanTwoBroken", "caf\xC3\xA9 na\xC3\xAFve \xE9t\xE9.",
       T("café naïve ") + r + T("t") + r + T(".")},
      // In one run: a four-byte start, a three-byte start, a two-byte start.
      {"EachMaximalSubpartOnce",
       "\xE4\xB8\xAD \xE4\xB8\xAD a\xF1\x80\x80\xE1\x80\xC2"
       "b",
       T("中 中 a") + Text(3, r) + T("b")},
      {"BrokenRunKeepsItsGoodCharacters", "\xC3\xA9\xE4\xB8\xAD\xFF\xE6\x96\x87 \xC3\xA9",
       T("é中") + r + T("文 é")},
      // Overlong, surrogate and beyond U+10FFFF: every byte stands alone.
      {"ForbiddenSequencesByteByByte",
       "\xE4\xB8\xAD\xE4\xB8\xAD \xE0\x80\x80 \xED\xA0\x80 \xF4\x90\x80\x80 \xC3\xA9 \xC3\xA9",
       T("中中 ") + Text(3, r) + T(" ") + Text(3, r) + T(" ") + Text(4, r) + T(" é é")},
      {"CutOffAfterEvidenceIsDropped", "\xC3\xA9 x\xFF y\xE6\x96", T("é x") + r + T(" y")},
      {"StartCutByAsciiIsOneReplacement",
       "\xC3\xA9 \xE6\x96"
       "a",
       T("é ") + r + T("a")},
  };
  CTempDirectory dir;
  for (const Case& c : kCases) {
    Text text;
    ASSERT_TRUE(ReadSubtitleText(dir.Write("mostly.srt", c.bytes), text)) << c.name;
    EXPECT_EQ(text, c.expected) << c.name << ": " << Utf8(text);
  }
}

// Without enough clean UTF-8, the bytes are the legacy code page's, and a
// last byte that would start a UTF-8 sequence is a character of it.
TEST(ReadSubtitleTextTest, LittleUtf8IsTheCodePage) {
  const std::pair<std::string, Text> kCases[] = {
      // only a cut-off tail
      {"Caf\xE9", T("Café")},
      // the same, two bytes long
      {"AB\xE4\xB8", T("ABä¸")},
      // one clean run, two broken ones
      {"\xC3\xA9 \xE9t\xE9 \xE0", T("Ã© été à")},
      // no clean run at all
      {"na\xEFve \xE9t\xE9", T("naïve été")},
      // GBK "中文字幕": one broken run, clearly Chinese even on this system
      {"\xD6\xD0\xCE\xC4\xD7\xD6\xC4\xBB", T("中文字幕")},
      // GBK "谢谢" passes for UTF-8 ("лл"), but weighs more as Chinese
      {"\xD0\xBB\xD0\xBB", T("谢谢")},
      // capitals and an ellipsis: "É…" passes for UTF-8, as no letter
      {"ARR\xCAT\xC9\x85 Caf\xE9", T("ARRÊTÉ… Café")},
  };
  CTempDirectory dir;
  for (const auto& [bytes, expected] : kCases) {
    Text text;
    ASSERT_TRUE(ReadSubtitleText(dir.Write("legacy.srt", bytes), text));
    EXPECT_EQ(text, expected) << Utf8(text);
  }
}

// With a UTF-8 mark, the bytes after it are UTF-8 however broken they are.
TEST(ReadSubtitleTextTest, MarkedUtf8IsUtf8WithReplacements) {
  const TextUnit r = 0xFFFD;
  const std::pair<std::string, Text> kCases[] = {
      {"a\xF1\x80\x80\xE1\x80\xC2"
       "b\x80"
       "c\x80\xBF"
       "d",
       T("a") + Text(3, r) + T("b") + r + T("c") + Text(2, r) + T("d")},
      {"\xC0\xAF", Text(2, r)},
      {"\xF8\x88\x80\x80\x80", Text(5, r)},
      {"\xE9t\xE9.", r + T("t") + r + T(".")},
      {"x\xE4\xB8", T("x")},
  };
  CTempDirectory dir;
  for (const auto& [body, expected] : kCases) {
    Text text;
    ASSERT_TRUE(ReadSubtitleText(dir.Write("marked.srt", "\xEF\xBB\xBF" + body), text));
    EXPECT_EQ(text, expected) << Utf8(text);
  }
}

// Every mark carries a SubRip file to its entries.
TEST(ReadSubtitleTextTest, EveryMarkGivesTheEntries) {
  const Text srt =
      T("1\r\n00:00:01,000 --> 00:00:02,000\r\n你好 😀\r\n\r\n"
        "2\r\n00:00:03,000 --> 00:00:04,000\r\nCafé\r\n");
  const auto units = [&](int bytes, bool bigEndian, const char* mark) {
    std::string out(mark, static_cast<std::size_t>(bytes));
    std::vector<std::uint32_t> values;
    for (std::size_t i = 0; i < srt.size(); ++i) {
      std::uint32_t value = static_cast<char16_t>(srt[i]);
      if (bytes == 4 && value >= 0xD800 && value <= 0xDBFF)
        value = 0x10000 + ((value - 0xD800) << 10) + (static_cast<char16_t>(srt[++i]) - 0xDC00);
      values.push_back(value);
    }
    for (const std::uint32_t value : values)
      for (int k = 0; k < bytes; ++k)
        out += static_cast<char>(value >> (8 * (bigEndian ? bytes - 1 - k : k)));
    return out;
  };
  const std::string kFiles[] = {units(2, false, "\xFF\xFE"), units(2, true, "\xFE\xFF"),
                                units(4, false, "\xFF\xFE\0\0"), units(4, true, "\0\0\xFE\xFF"),
                                "\xEF\xBB\xBF" + Utf8(srt)};
  CTempDirectory dir;
  for (const std::string& bytes : kFiles) {
    SubtitleList list;
    ASSERT_EQ(list.LoadFile(dir.Write("marked.srt", bytes)), 2);
    EXPECT_EQ(Utf8(list.Entry(0).text), "你好 😀");
    EXPECT_EQ(Utf8(list.Entry(1).text), "Café");
    EXPECT_EQ(list.Entry(1).start, 3000u);
  }
}

TEST(ReadSubtitleTextTest, FailsWithoutCrashing) {
  CTempDirectory dir;
  Text text;
  EXPECT_FALSE(ReadSubtitleText(dir.PathOf("missing.srt"), text));
  EXPECT_FALSE(ReadSubtitleText(dir.Write("empty.srt", ""), text));
  EXPECT_FALSE(ReadSubtitleText(dir.MakeSubdirectory("folder.srt"), text));
  EXPECT_TRUE(text.empty());
}

#if !defined(_WIN32)
// Only regular files are read: opening a FIFO that has no writer would wait
// for ever, and a device may never end.
TEST(ReadSubtitleTextTest, RefusesWhatIsNotARegularFile) {
  CTempDirectory dir;
  const Text fifo = dir.PathOf("pipe.srt");
  ASSERT_EQ(mkfifo(Utf8(fifo).c_str(), 0600), 0);
  Text text;
  EXPECT_FALSE(ReadSubtitleText(fifo, text));
  EXPECT_FALSE(ReadSubtitleText(T("/dev/zero"), text));
  EXPECT_FALSE(ReadSubtitleText(T("/dev/null"), text));
  EXPECT_TRUE(text.empty());
}
#endif

TEST(Utf8ToTextTest, KeepsUnitsBeforeAnInvalidSequence) {
  const std::string bytes =
      "ab\xC0\xAF"
      "cd";
  EXPECT_EQ(Utf8ToText(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()), T("ab"));
  EXPECT_EQ(Utf8ToText(nullptr, 0), Text());
}

TEST(SplitFieldsTest, SplitsAtSeparator) {
  struct Case {
    const char* input;
    int limit;
    bool trim;
    std::vector<const char*> fields;
  };
  const Case kCases[] = {
      {"a,,b,", 0, false, {"a", "", "b"}},
      {"a,,b,", 2, false, {"a", ",b,"}},
      {" Start , End", 0, true, {"Start", "End"}},
      {"", 0, false, {}},
      {",", 0, false, {""}},
      {"a b, c\t", 0, true, {"a b", "c"}},
      {"1,2,3,4", 3, true, {"1", "2", "3,4"}},
  };
  for (const Case& c : kCases) {
    const Text input = T(c.input);
    std::vector<Text> fields{T("kept")};
    const int count =
        SplitFields(input.data(), input.data() + input.size(), u',', c.limit, c.trim, fields);
    ASSERT_EQ(count, static_cast<int>(c.fields.size())) << c.input;
    ASSERT_EQ(fields.size(), c.fields.size() + 1);
    for (std::size_t i = 0; i < c.fields.size(); ++i)
      EXPECT_EQ(fields[i + 1], T(c.fields[i])) << c.input << " field " << i;
  }
}

TEST(TrimWhiteSpaceTest, TrimsC1SpaceOnly) {
  const Text padded = Units({0x3000, 0x0B, ' ', 'a', ' ', 'b', 0x0C, 0x2029, '\n', '\r'});
  EXPECT_EQ(TrimWhiteSpace(padded), T("a b"));
  EXPECT_EQ(TrimWhiteSpace(Units({0x200B, 'a'})), Units({0x200B, 'a'}));  // zero width: not space
}

std::vector<std::string> ReadLines(const std::string& input) {
  const Text text = T(input);
  CLineReader reader(text);
  std::vector<std::string> lines;
  TextLine line;
  while (reader.Next(line)) lines.push_back(Utf8(line.content));
  return lines;
}

TEST(CLineReaderTest, FollowsLineRules) {
  using Lines = std::vector<std::string>;
  EXPECT_EQ(ReadLines("a\r\nb\n\rc\rd\ne"), (Lines{"a", "b", "c", "d", "e"}));
  EXPECT_EQ(ReadLines("a\n\nb"), (Lines{"a", "", "b"}));
  EXPECT_EQ(ReadLines("a\r\n\r\nb"), (Lines{"a", "", "b"}));
  EXPECT_EQ(ReadLines("a\n\n"), (Lines{"a", ""}));
  EXPECT_EQ(ReadLines(" \t x y \t\n  "), (Lines{"x y"}));
  EXPECT_EQ(ReadLines("a\n \t"), (Lines{"a"}));
  EXPECT_EQ(ReadLines(""), Lines{});
  EXPECT_EQ(ReadLines("   "), Lines{});
}

TEST(BeginsWithTest, ComparesCaseSensitively) {
  EXPECT_TRUE(BeginsWith(T("Dialogue: 0"), T("Dialogue:")));
  EXPECT_FALSE(BeginsWith(T("dialogue: 0"), T("Dialogue:")));
  EXPECT_FALSE(BeginsWith(T("Dial"), T("Dialogue:")));
}

// The wide searches look at four and eight units at once: every position and
// every length must still find the first match, whatever the neighbours are.
TEST(FindUnitTest, FindsTheFirstMatchAtEveryPosition) {
  const TextUnit kFillers[] = {u'a', 0x8000, 0xFFFF, 0x4E2D, 0x0001, u'=', 0x0D0D};
  for (const TextUnit filler : kFillers) {
    for (std::size_t size = 0; size <= 20; ++size) {
      for (std::size_t at = 0; at <= size; ++at) {
        Text text(size, filler);
        if (at < size) text[at] = u'<';
        if (at + 3 < size) text[at + 3] = u'<';
        for (std::size_t from = 0; from <= size + 1; from += 3) {
          const std::size_t expected = text.find(u'<', from);
          EXPECT_EQ(FindUnit(text, u'<', from), expected)
              << "filler " << static_cast<unsigned>(filler) << " size " << size << " at " << at
              << " from " << from;
        }
      }
    }
  }
}

TEST(CLineReaderTest, FindsBreaksInLongLinesNextToOtherControlUnits) {
  // Vertical tab, form feed and units with the top bit set sit beside the
  // breaks; only CR and LF end a line.
  const TextUnit kPattern[] = {0x0B, 0xFFFF, 0x0C, u'x'};
  Text text;
  std::vector<std::size_t> lengths;
  for (std::size_t length = 1; length <= 19; ++length) {
    for (std::size_t i = 0; i < length; ++i) text += kPattern[i % 4];
    text += length % 2 ? u'\r' : u'\n';
    lengths.push_back(length);
  }
  CLineReader reader(text);
  TextLine line;
  for (const std::size_t length : lengths) {
    ASSERT_TRUE(reader.Next(line));
    EXPECT_EQ(line.content.size(), length);
  }
  EXPECT_FALSE(reader.Next(line));
}

}  // namespace
}  // namespace zorvi
