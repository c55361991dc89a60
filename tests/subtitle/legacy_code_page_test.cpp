// Files in the user's legacy code page, set up for real: natively through the
// charset, under Wine through the locale. The Chinese (936) entry runs every
// test; one entry per other locale (ZORVI_EXPECTED_ACP names its code page)
// runs the files of that code page.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "platform/platform.h"
#include "subtitle/subtitle_list.h"
#include "subtitle/text_decoding.h"
#include "tests/support/test_files.h"

#if defined(_WIN32)
#include <windows.h>
#endif

namespace zorvi {
namespace {

using test::DataPath;
using test::T;
using test::Utf8;

#if defined(_WIN32)
unsigned ExpectedCodePage() {
  const char* expected = std::getenv("ZORVI_EXPECTED_ACP");
  return expected && *expected ? static_cast<unsigned>(std::atoi(expected)) : 936u;
}
#endif

class LegacyCodePageTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
#if defined(_WIN32)
    ASSERT_EQ(GetACP(), ExpectedCodePage()) << "run with the locale of that code page";
#endif
  }

  // Natively the charset stands for the code page; under Wine only the
  // locale's own code page can be tested, and the others are skipped.
  static bool UseCodePage(unsigned codePage, const char* charset) {
#if defined(_WIN32)
    (void)charset;
    return GetACP() == codePage;
#else
    (void)codePage;
    platform::SetLegacyCharset(charset);
    return true;
#endif
  }

  void SetUp() override {
    if (!UseCodePage(936, "GBK")) GTEST_SKIP() << "needs code page 936";
  }
};

TEST_F(LegacyCodePageTest, GbkFileDecodesToChinese) {
  SubtitleList list;
  ASSERT_EQ(list.LoadFile(DataPath("gbk.srt")), 2);
  EXPECT_EQ(Utf8(list.Entry(0).text), "简体中文字幕");
  EXPECT_EQ(list.Entry(0).start, 1000u);
  // The file ends with this line's last character, without a line break.
  EXPECT_EQ(Utf8(list.Entry(1).text), "这是用代码页936编码的文件");
  EXPECT_EQ(list.Entry(1).end, 4500u);
}

TEST_F(LegacyCodePageTest, ConvertsEveryCharacterAndReplacesWhatItCannot) {
  // "中文" in GBK, then a lead byte cut off by the end of the run.
  const std::uint8_t bytes[] = {0xD6, 0xD0, 0xCE, 0xC4, 0x41, 0x81};
  const Text text = CodePageToText(bytes, sizeof bytes, platform::kLegacyCodePage);
  ASSERT_GE(text.size(), 4u) << Utf8(text);
  EXPECT_EQ(text.substr(0, 3), T("中文A"));
  EXPECT_TRUE(CodePageToText(bytes, 0, platform::kLegacyCodePage).empty());
}

TEST_F(LegacyCodePageTest, ValidUtf8IsNotTakenForTheCodePage) {
  Text text;
  ASSERT_TRUE(ReadSubtitleText(DataPath("utf8_plain.srt"), text));
  EXPECT_NE(text.find(T("没有字节顺序标记")), Text::npos);
}

// The entries of legacy file `name` are those of its UTF-8 twin.
void ExpectEntriesOfTheTwin(const std::string& name) {
  SubtitleList list;
  SubtitleList twin;
  const int count = twin.LoadFile(DataPath(name + ".utf8.srt"));
  ASSERT_GE(count, 2);
  ASSERT_EQ(list.LoadFile(DataPath(name + ".srt")), count);
  for (int i = 0; i < count; ++i) {
    EXPECT_EQ(Utf8(list.Entry(i).text), Utf8(twin.Entry(i).text)) << "entry " << i;
    EXPECT_EQ(list.Entry(i).start, twin.Entry(i).start);
    EXPECT_EQ(list.Entry(i).end, twin.Entry(i).end);
  }
}

// A file of the code page (made by tests/data/make_code_page_data.py from real
// sentences) and its UTF-8 twin.
struct CodePageFile {
  const char* name;
  const char* charset;
  unsigned codePage;
};

class LegacyFileTest : public LegacyCodePageTest,
                       public ::testing::WithParamInterface<CodePageFile> {
 protected:
  void SetUp() override {
    if (!UseCodePage(GetParam().codePage, GetParam().charset))
      GTEST_SKIP() << "needs code page " << GetParam().codePage;
  }
};

// The double-byte files hold byte pairs that pass for UTF-8, the Chinese ones
// whole lines that do, yet the whole file goes to the code page and reads exactly as its twin, the
// last character too (each file ends with one, without a line break).
TEST_P(LegacyFileTest, ReadsAsItsUtf8Twin) {
  const std::string name = std::string("legacy_") + GetParam().name;
  Text bytesAsCodePage;
  ASSERT_TRUE(platform::ReadWholeFile(DataPath(name + ".srt"), kMaxSubtitleFileBytes,
                                      [&](const std::uint8_t* data, std::size_t size) {
                                        bytesAsCodePage =
                                            CodePageToText(data, size, platform::kLegacyCodePage);
                                      }));
  Text text;
  ASSERT_TRUE(ReadSubtitleText(DataPath(name + ".srt"), text));
  EXPECT_EQ(text, bytesAsCodePage) << Utf8(text);
  Text twinText;
  ASSERT_TRUE(ReadSubtitleText(DataPath(name + ".utf8.srt"), twinText));
  EXPECT_EQ(Utf8(text), Utf8(twinText));

  ExpectEntriesOfTheTwin(name);
}

INSTANTIATE_TEST_SUITE_P(CodePages, LegacyFileTest,
                         ::testing::Values(CodePageFile{"gbk", "CP936", 936},
                                           CodePageFile{"big5", "CP950", 950},
                                           CodePageFile{"shift_jis", "CP932", 932},
                                           CodePageFile{"cp1250", "CP1250", 1250},
                                           CodePageFile{"cp1252", "CP1252", 1252},
                                           // A line or two, partly passing for UTF-8.
                                           CodePageFile{"short_gbk", "CP936", 936},
                                           CodePageFile{"short_big5", "CP950", 950},
                                           CodePageFile{"short_shift_jis", "CP932", 932},
                                           CodePageFile{"short_cp1250", "CP1250", 1250},
                                           CodePageFile{"short_cp1251", "CP1251", 1251},
                                           CodePageFile{"short_cp1252", "CP1252", 1252}),
                         [](const auto& info) { return std::string(info.param.name); });

// The same dialogue in GBK and in Big5 reads as its UTF-8 twin on a
// Simplified, a Traditional, a Western and a Central European system alike,
// whatever the system's own code page would make of it: a whole film's, a
// line or two, and a few words in a long English file.
class ChineseOnAnySystemTest : public ::testing::TestWithParam<const char*> {};

TEST_P(ChineseOnAnySystemTest, ReadsAsItsUtf8Twin) {
  const std::string name = std::string("legacy_") + GetParam();
#if defined(_WIN32)
  // Japanese text reads as Chinese characters too: that system keeps its own.
  if (GetACP() == 932) GTEST_SKIP() << "a Japanese system";
  ExpectEntriesOfTheTwin(name);
#else
  for (const char* charset : {"CP936", "CP950", "CP1252", "CP1250"}) {
    SCOPED_TRACE(charset);
    platform::SetLegacyCharset(charset);
    ExpectEntriesOfTheTwin(name);
  }
#endif
}

INSTANTIATE_TEST_SUITE_P(Scripts, ChineseOnAnySystemTest,
                         ::testing::Values("gbk", "big5", "short_gbk", "short_big5",
                                           "few_words_gbk", "few_words_big5"),
                         [](const auto& info) { return std::string(info.param); });

class WesternCodePageTest : public LegacyCodePageTest {
 protected:
  void SetUp() override {
    if (!UseCodePage(1252, "CP1252")) GTEST_SKIP() << "needs code page 1252";
  }
};

// A last byte that starts a UTF-8 sequence is no cut-off character when
// nothing else in the file is UTF-8: it is the code page's.
TEST_F(WesternCodePageTest, LastCharacterOfTheFileIsKept) {
  test::CTempDirectory dir;
  Text text;
  ASSERT_TRUE(ReadSubtitleText(dir.Write("cafe.srt", "Caf\xE9"), text));
  EXPECT_EQ(Utf8(text), "Café");
  ASSERT_TRUE(
      ReadSubtitleText(dir.Write("cafe.srt", "1\n00:00:01,000 --> 00:00:02,000\nCaf\xE9"), text));
  EXPECT_EQ(Utf8(text), "1\n00:00:01,000 --> 00:00:02,000\nCafé");
}

}  // namespace
}  // namespace zorvi
