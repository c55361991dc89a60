// The choice between the system's code page, GBK and Big5, on files of real
// sentences (tests/data/make_code_page_data.py): Chinese files go to their
// script's code page on any system but a Japanese or Korean one; every other
// file keeps the system's.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/platform.h"
#include "subtitle/chinese_code_page.h"
#include "subtitle/text_decoding.h"
#include "tests/support/test_files.h"

namespace zorvi::test {
namespace {

std::vector<std::uint8_t> FileBytes(const std::string& name) {
  std::vector<std::uint8_t> bytes;
  EXPECT_TRUE(platform::ReadWholeFile(
      DataPath(name), kMaxSubtitleFileBytes,
      [&](const std::uint8_t* data, std::size_t size) { bytes.assign(data, data + size); }))
      << name;
  return bytes;
}

struct ChoiceCase {
  const char* file;
  unsigned system;
  unsigned expected;
};

TEST(ChineseCodePage, EachFileGoesToItsScriptOrKeepsTheSystems) {
  const ChoiceCase cases[] = {
      // The same dialogue in GBK and in Big5, on each kind of system.
      {"legacy_gbk.srt", 936, 936},
      {"legacy_gbk.srt", 950, 936},
      {"legacy_gbk.srt", 1252, 936},
      {"legacy_gbk.srt", 1250, 936},
      {"legacy_gbk.srt", 0, 936},
      {"legacy_big5.srt", 936, 950},
      {"legacy_big5.srt", 950, 950},
      {"legacy_big5.srt", 1252, 950},
      {"legacy_big5.srt", 1251, 950},
      // Two lines are evidence enough.
      {"gbk.srt", 1252, 936},
      // Japanese and Korean systems: their own text reads as Chinese too.
      {"legacy_gbk.srt", 932, 932},
      {"legacy_big5.srt", 949, 949},
      // Not Chinese: the system's code page, whatever it is.
      {"legacy_shift_jis.srt", 936, 936},
      {"legacy_shift_jis.srt", 950, 950},
      {"legacy_shift_jis.srt", 1252, 1252},
      {"legacy_euc_kr.srt", 1252, 1252},
      {"legacy_euc_kr.srt", 950, 950},
      {"legacy_euc_kr.srt", 936, 936},
      {"legacy_cp1251.srt", 1251, 1251},
      {"legacy_cp1251.srt", 936, 936},
      {"legacy_cp1250.srt", 1250, 1250},
      {"legacy_cp1250.srt", 950, 950},
      {"legacy_cp1252.srt", 1252, 1252},
      {"legacy_cp1252.srt", 936, 936},
  };
  for (const ChoiceCase& c : cases) {
    const std::vector<std::uint8_t> bytes = FileBytes(c.file);
    EXPECT_EQ(ChooseLegacyCodePage(bytes.data(), bytes.size(), c.system), c.expected)
        << c.file << " on " << c.system;
  }
}

TEST(ChineseCodePage, WeakEvidenceKeepsTheSystems) {
  struct Case {
    const char* name;
    std::vector<std::uint8_t> bytes;
  };
  const std::vector<Case> cases = {
      {"one character of GBK", {'O', 'K', 0xD0, 0xBB}},        // 谢
      {"two characters of Korean", {0xBE, 0xC8, 0xB3, 0xE7}},  // 안녕
      {"no bytes", {}},
      {"ASCII", {'H', 'e', 'l', 'l', 'o'}},
      {"a lead byte at the end", {'a', 0xB5}},
      {"random high bytes", {0xF8, 0x41, 0x9A, 0xFE, 0xFE, 0x80, 0xA0, 0xA1}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ChooseLegacyCodePage(c.bytes.data(), c.bytes.size(), 1252), 1252u) << c.name;
    EXPECT_EQ(ChooseLegacyCodePage(c.bytes.data(), c.bytes.size(), 950), 950u) << c.name;
  }
}

// A few words of Chinese in a file of ASCII weigh against nothing: they are
// Chinese on a Western system too, but not on a Japanese or Korean one.
TEST(ChineseCodePage, AFewClearWordsAreEnough) {
  struct Case {
    const char* name;
    std::vector<std::uint8_t> bytes;
    unsigned expected;
  };
  const std::string ascii = "1\r\n00:00:01,000 --> 00:00:02,000\r\nHello there, my friend\r\n\r\n";
  std::vector<std::uint8_t> long_ascii;
  for (int i = 0; i < 200; ++i) long_ascii.insert(long_ascii.end(), ascii.begin(), ascii.end());
  const auto with = [&](std::initializer_list<std::uint8_t> words) {
    std::vector<std::uint8_t> bytes = long_ascii;
    bytes.insert(bytes.end(), words);
    return bytes;
  };
  const std::vector<Case> cases = {
      {"GBK 谢谢", with({0xD0, 0xBB, 0xD0, 0xBB}), 936},
      {"GBK 你好 and 什么?", with({0xC4, 0xE3, 0xBA, 0xC3, ' ', 0xCA, 0xB2, 0xC3, 0xB4, '?'}), 936},
      {"Big5 謝謝", with({0xC1, 0xC2, 0xC1, 0xC2}), 950},
      {"Big5 沒問題", with({0xA8, 0x53, 0xB0, 0xDD, 0xC3, 0x44}), 950},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ChooseLegacyCodePage(c.bytes.data(), c.bytes.size(), 1252), c.expected) << c.name;
    EXPECT_EQ(ChooseLegacyCodePage(c.bytes.data(), c.bytes.size(), 1250), c.expected) << c.name;
    EXPECT_EQ(ChooseLegacyCodePage(c.bytes.data(), c.bytes.size(), 932), 932u) << c.name;
    EXPECT_EQ(ChooseLegacyCodePage(c.bytes.data(), c.bytes.size(), 949), 949u) << c.name;
  }
}

// The reading stops after a thousand characters or so, so a large file costs
// no more to judge than a small one: its start decides.
TEST(ChineseCodePage, TheStartOfALargeFileDecides) {
  const std::vector<std::uint8_t> big5 = FileBytes("legacy_big5.srt");
  const std::vector<std::uint8_t> gbk = FileBytes("legacy_gbk.srt");
  std::vector<std::uint8_t> bytes;
  while (bytes.size() < 60000) bytes.insert(bytes.end(), big5.begin(), big5.end());
  while (bytes.size() < 400000) bytes.insert(bytes.end(), gbk.begin(), gbk.end());
  EXPECT_EQ(ChooseLegacyCodePage(bytes.data(), bytes.size(), 1252), 950u);
  EXPECT_EQ(ReadAsBig5(bytes.data(), bytes.size()).characters, 1024u);
}

}  // namespace
}  // namespace zorvi::test
