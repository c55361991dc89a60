#include "subtitle/text_decoding.h"

#include <gtest/gtest.h>

#include "platform/platform.h"
#include "tests/support/test_files.h"

#if !defined(_WIN32)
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
    ::testing::Values(
        FileCase{"Utf16WithMark", std::string("\xFF\xFE" "A\0\r\0\n\0", 8), Units({'A', 13, 10})},
        FileCase{"Utf16OddLengthDropsLastByte", std::string("\xFF\xFE" "A\0B", 5), Units({'A'})},
        FileCase{"Utf8WithMark", "\xEF\xBB\xBF" "1", Units({'1'})},
        FileCase{"LoneUtf8MarkIsOneCharacter", "\xEF\xBB\xBF", Units({0xFEFF})},
        FileCase{"LoneUtf16MarkIsNotUtf16", "\xFF\xFE", Units({0xFF, 0xFE})},
        FileCase{"Utf8FourByteSequenceGivesPair", "\xF0\x9F\x98\x80", Units({0xD83D, 0xDE00})},
        FileCase{"CutOffLastCharacterIsDropped", "AB\xE4\xB8", Units({'A', 'B'})},
        FileCase{"ZeroByteIsKept", std::string("a\0b", 3), Units({'a', 0, 'b'})},
        FileCase{"LegacyFirstByteZeroGivesEmpty", std::string("\0\xFF", 2), Text()},
        FileCase{"Utf8Chinese", "\xE4\xB8\xAD\xE6\x96\x87", Units({0x4E2D, 0x6587})}),
    [](const auto& info) { return std::string(info.param.name); });

// Each of these is invalid UTF-8, so the file takes the code-page path: with a
// Latin code page every byte becomes a character of its own.
TEST(ReadSubtitleTextTest, InvalidUtf8FallsBackToCodePage) {
  const std::string kInvalid[] = {"\xC0\xAF", "\xE0\x80\x80", "\xED\xA0\x80", "\xF4\x90\x80\x80",
                                  "\xF8\x88\x80\x80\x80", "\x80", "\xF5\x80\x80\x80",
                                  "\xF0\x80\x80\x80", "\xC3\x28"};
  CTempDirectory dir;
  for (const std::string& bytes : kInvalid) {
    std::vector<TextUnit> out(bytes.size() + 1);
    EXPECT_EQ(DecodeUtf8(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(),
                         out.data()),
              kInvalidUtf8);
    Text text;
    ASSERT_TRUE(ReadSubtitleText(dir.Write("bad.srt", "x" + bytes), text));
    EXPECT_EQ(text, platform::ConvertCodePage(platform::kLegacyCodePage,
                                              reinterpret_cast<const std::uint8_t*>(("x" + bytes).data()),
                                              bytes.size() + 1));
    EXPECT_EQ(text.size() >= 2u ? text[0] : 0, u'x');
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
  const std::string bytes = "ab\xC0\xAF" "cd";
  EXPECT_EQ(Utf8ToText(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()),
            T("ab"));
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
