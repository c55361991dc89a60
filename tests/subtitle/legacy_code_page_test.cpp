// Files in the user's legacy code page, with a Chinese one set up for real:
// natively through the charset, under Wine through the locale (code page 936).
#include <gtest/gtest.h>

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

class LegacyCodePageTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
#if defined(_WIN32)
    ASSERT_EQ(GetACP(), 936u) << "run with LC_ALL=zh_CN.UTF-8";
#else
    platform::SetLegacyCharset("GBK");
#endif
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

}  // namespace
}  // namespace zorvi
