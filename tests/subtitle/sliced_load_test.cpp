// A file load decodes and reads a slice at a time. Every file here, in every
// encoding, loads with slices forced down to a byte (a cut after every line
// break, so that breaks, CR LF pairs and long characters all meet a cut) into
// the entries the whole text reads into.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/platform.h"
#include "subtitle/subtitle_list.h"
#include "subtitle/text_decoding.h"
#include "tests/support/test_files.h"

namespace zorvi {
namespace {

using test::CTempDirectory;
using test::DataPath;
using test::T;
using test::Utf8;

struct FileCase {
  std::string name;  // with the extension that gives its kind
  std::string bytes;
};

std::string FileBytes(const std::string& name) {
  std::string bytes;
  const auto copy = [&](const std::uint8_t* data, std::size_t size) {
    bytes.assign(reinterpret_cast<const char*>(data), size);
  };
  EXPECT_TRUE(platform::ReadWholeFile(DataPath(name), kMaxSubtitleFileBytes, copy)) << name;
  return bytes;
}

// The units of `text` behind the mark, each `width` bytes wide.
std::string Encoded(TextView text, int width, bool bigEndian) {
  std::string bytes;
  const auto put = [&](char32_t unit) {
    for (int k = 0; k < width; ++k) {
      const int shift = 8 * (bigEndian ? width - 1 - k : k);
      bytes += static_cast<char>(unit >> shift & 0xFF);
    }
  };
  put(0xFEFF);
  for (std::size_t i = 0; i < text.size(); ++i) {
    char32_t unit = text[i];
    if (width == 4 && unit >= 0xD800 && unit < 0xDC00 && i + 1 < text.size()) {
      unit = 0x10000 + ((unit - 0xD800) << 10) + (text[++i] - 0xDC00);
    }
    put(unit);
  }
  return bytes;
}

// SubRip and SubStation with every kind of break, blank lines, sequence
// numbers held back, and characters of two, three and four bytes.
const char kTrickySrt[] =
    "1\n\r00:00:01,000 --> 00:00:02,000\n\rA\n\r\n\r7\n\r2\r00:00:03,000 --> 00:00:04,000\r"
    "B \xC3\xA9\r\r  \r3\r\n00:00:05,000 --> 00:00:06,000\r\n\xE4\xBD\xA0 \xF0\x9F\x98\x80\r\n"
    "12345678901\n4\n00:00:07,000 --> 00:00:08,000\n<i>D</i>\n\n\n  ";
const char kTrickySsa[] =
    "[Script Info]\r\nTitle: x\r\n[Events]\r\nFormat: Layer, Start, End, Style, Text\r\n"
    "Dialogue: 0,0:00:01.00,0:00:02.00,Default,Hello\\Nthere\r\n\n\r"
    "Format: Start, End, Text\n\rDialogue: 0:00:03.00,0:00:04.00,{\\c&H0000FF&}Red, "
    "\xE7\xBA\xA2\r[V4 Styles]\nDialogue: 0:00:05.00,0:00:06.00,not an event\n[Events]\n"
    "Dialogue: 0:00:07.00,0:00:08.00,last \xF0\x9F\x98\x80";
// Mostly UTF-8: a sequence broken by a break, another cut off by the end.
const char kBrokenUtf8Srt[] =
    "1\n00:00:01,000 --> 00:00:02,000\n\xE4\xB8\n\xC3\xA9\xE4\xBD\xA0\n\n"
    "2\n00:00:03,000 --> 00:00:04,000\n\xE5\xA5\xBD\xF0\x9F";

// Lines far longer than a slice, which are cut inside: of text, of blanks
// before a word, of two- and three-byte characters (which no cut may split),
// of digits, a Dialogue line.
std::string LongLinesSrt() {
  std::string e_acute, ni;
  for (int i = 0; i < 40000; ++i) e_acute += "\xC3\xA9";
  for (int i = 0; i < 100000; ++i) ni += "\xE4\xBD\xA0";  // no place to cut for 300 KB
  return "1\n00:00:01,000 --> 00:00:02,000\n" + std::string(150000, 'x') + "\r\n" +
         std::string(90000, ' ') + "y" + e_acute + std::string(70000, ' ') + "\n" + ni + "\n\n" +
         std::string(100000, '7') + "\n\n3\n00:00:05,000 --> 00:00:06,000\nz \xE4\xBD\xA0" +
         std::string(80000, '\t');
}
std::string LongLinesSsa() {
  return "[Events]\nFormat: Start, End, Text\nDialogue: 0:00:01.00,0:00:02.00," +
         std::string(200000, 'w') + "\n" + std::string(100000, ' ') +
         "Dialogue: 0:00:03.00,0:00:04.00,{\\p1}" + std::string(100000, 'm') + "{\\p0}end";
}

std::vector<FileCase> Cases() {
  std::vector<FileCase> cases;
  for (const char* name : {"utf8_bom.srt", "utf8_plain.srt", "utf16le_bom.srt", "mixed_endings.srt",
                           "cr_only.srt", "no_trailing_blank.srt", "v4.ssa", "styles_v4plus.ass",
                           "legacy_cp1252.srt", "legacy_gbk.srt", "gbk.srt",
                           "samples/night_market.bilingual.ass", "samples/night_market.chs.srt"})
    cases.push_back({name, FileBytes(name)});
  cases.push_back({"broken.srt", kBrokenUtf8Srt});
  const FileCase tricky[] = {{"tricky.srt", kTrickySrt},
                             {"tricky.ass", kTrickySsa},
                             {"long.srt", LongLinesSrt()},
                             {"long.ass", LongLinesSsa()}};
  for (const FileCase& base : tricky) {
    const Text text = T(base.bytes);
    cases.push_back(base);
    cases.push_back({"bom-" + base.name, "\xEF\xBB\xBF" + base.bytes});
    cases.push_back({"utf16le-" + base.name, Encoded(text, 2, false)});
    cases.push_back({"utf16be-" + base.name, Encoded(text, 2, true) + "\x0D"});  // an odd byte
    cases.push_back({"utf32le-" + base.name, Encoded(text, 4, false)});
    cases.push_back({"utf32be-" + base.name, Encoded(text, 4, true) + std::string("\0\0\n", 3)});
  }
  return cases;
}

constexpr std::size_t kSliceSizes[] = {1, 2, 3, 5, 8, 13, 64, kDefaultSliceBytes};

std::string Describe(const SubtitleEntry& entry) {
  return std::to_string(entry.start) + "-" + std::to_string(entry.end) + " c" +
         std::to_string(entry.colour) + " b" + std::to_string(entry.bold) + " i" +
         std::to_string(entry.italic) + " [" + Utf8(entry.text) + "]";
}

std::vector<std::string> Entries(SubtitleList& list) {
  std::vector<std::string> entries;
  for (int i = 0; i < list.Count(); ++i) entries.push_back(Describe(list.Entry(i)));
  return entries;
}

Text WholeText(const std::string& bytes) {
  Text text;
  DecodeSubtitleBytes(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(), text);
  return text;
}

TEST(SlicedLoadTest, EverySliceSizeLoadsTheEntriesOfTheWholeText) {
  CTempDirectory dir;
  for (const FileCase& file : Cases()) {
    const Text path = dir.Write(file.name.substr(file.name.rfind('/') + 1), file.bytes);
    SubtitleList whole;
    { whole.ParseText(WholeText(file.bytes), KindFromPath(path)); }
    const std::vector<std::string> expected = Entries(whole);
    EXPECT_FALSE(expected.empty()) << file.name;
    for (const std::size_t sliceBytes : kSliceSizes) {
      SubtitleList sliced;
      sliced.SetLoadSliceBytes(sliceBytes);
      EXPECT_EQ(sliced.LoadFile(path), static_cast<int>(expected.size()));
      EXPECT_EQ(Entries(sliced), expected) << file.name << " in slices of " << sliceBytes;
    }
  }
}

bool IsBreak(TextUnit unit) { return unit == u'\r' || unit == u'\n'; }

TEST(SlicedDecodingTest, SlicesJoinIntoTheWholeTextEachEndingAtABreak) {
  for (const FileCase& file : Cases()) {
    const Text whole = WholeText(file.bytes);
    for (const std::size_t sliceBytes : kSliceSizes) {
      std::vector<Text> slices;
      const auto keep = [&](TextView slice) { slices.emplace_back(slice); };
      DecodeSubtitleSlices(reinterpret_cast<const std::uint8_t*>(file.bytes.data()),
                           file.bytes.size(), sliceBytes, CTextSliceUse(keep));
      Text joined;
      for (std::size_t i = 0; i < slices.size(); ++i) {
        joined += slices[i];
        const bool last = i + 1 == slices.size();
        if (last) break;
        ASSERT_FALSE(slices[i].empty());
        // Only a line far longer than a slice is cut inside.
        if (!IsBreak(slices[i].back())) {
          EXPECT_GE(slices[i].size(), 16000u) << file.name;
          continue;
        }
        // A byte at a time, each slice is a line: a cut after every break.
        if (sliceBytes != 1) continue;
        for (std::size_t k = 0; k + 1 < slices[i].size(); ++k) {
          EXPECT_FALSE(IsBreak(slices[i][k])) << file.name << " slice " << i;
        }
      }
      EXPECT_EQ(Utf8(joined), Utf8(whole)) << file.name << " in slices of " << sliceBytes;
      EXPECT_TRUE(joined == whole) << file.name;
    }
  }
}

// The breaks a cut splits (LF | CR, CR | LF) are still one; LF | LF are two.
TEST(SlicedLineReaderTest, ABreakSplitByACutIsStillOne) {
  const struct {
    std::vector<std::string> slices;
    std::vector<std::string> lines;
  } kCases[] = {
      {{"a\n", "\rb"}, {"a", "b"}},
      {{"a\r", "\nb"}, {"a", "b"}},
      {{"a\n", "\nb"}, {"a", "", "b"}},
      {{"a\r\n", "\rb"}, {"a", "", "b"}},
      {{"a\n", "\r", "\nb"}, {"a", "", "b"}},
      {{"a\n", "\r"}, {"a"}},
      {{"a\n", "  "}, {"a"}},
      {{"a\n", "  \r", "\n"}, {"a", ""}},
  };
  for (const auto& c : kCases) {
    CSlicedLineReader reader;
    std::vector<std::string> lines;
    const auto keep = [&](TextView content) { lines.push_back(Utf8(content)); };
    for (const std::string& slice : c.slices) reader.Read(T(slice), keep);
    reader.Finish(keep);
    EXPECT_EQ(lines, c.lines) << c.slices[0] << "|" << c.slices[1];
    // The same lines as the whole text's.
    std::string whole;
    for (const std::string& slice : c.slices) whole += slice;
    const Text text = T(whole);
    CLineReader wholeReader(text);
    std::vector<std::string> wholeLines;
    TextLine line;
    while (wholeReader.Next(line)) wholeLines.push_back(Utf8(line.content));
    EXPECT_EQ(wholeLines, c.lines);
  }
}

}  // namespace
}  // namespace zorvi
