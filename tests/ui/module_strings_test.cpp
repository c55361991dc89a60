/*
 * Compares the texts loaded from the module's string table with copies spelled out here in UTF-8,
 * and checks how %1-style inserts are filled in. The plain strings run through one loop over pairs
 * of id and text, the inserts through a parameterised suite. Two tests join separate parts: the
 * dialog filter must match the patterns built from the table of subtitle formats, and the load
 * failure string is loaded and then filled with a path.
 */
#include "framework/module_strings.h"

#include <gtest/gtest.h>

#include "resources/resource.h"
#include "subtitle/subtitle_formats.h"
#include "tests/support/test_files.h"
#include "ui/tray_controller.h"

namespace zorvi {
namespace {

using test::T;
using test::Utf8;

struct StringCase {
  UINT id;
  const char* utf8;
};

// The texts as the user sees them, written here independently of the
// resource script so that an encoding slip in either shows.
const StringCase kStrings[] = {
    {IDS_TRAY_TITLE, "Zorvi 字幕插件"},
    {IDS_PROPERTIES, "属性"},
    {IDS_OPTIONS_PAGE_TITLE, "选项"},
    {IDS_PIN_INFO_PAGE_TITLE, "Pin 信息"},
    {IDS_SUBTITLE_FILE_FILTER, "字幕文件|*.srt;*.ssa;*.ass|所有文件|*.*||"},
    {IDS_LOAD_SUBTITLE_FAILED, "加载字幕文件 %1 失败！"},
    {IDS_RENDERER_INIT_FAILED, "初始化渲染滤镜失败，无法混合字幕！\n"},
    {IDS_RENDERER_CONNECT_FAILED, "连接渲染滤镜失败，无法混合字幕！\n"},
    {IDS_CHECK_RENDERER, "请确认播放器是否正在使用支持 Direct3D 加速的 EVR/VMR 渲染滤镜。"},
    {IDS_PIN_LABEL, "Pin:\xE3\x80\x80"},
    {IDS_INPUT_PIN_PREFIX, "输入: "},
    {IDS_OUTPUT_PIN_PREFIX, "输出: "},
    {IDS_FILTER_LABEL, "滤镜: "},
    {IDS_CONNECTED_TO, "连接到: "},
    {IDS_CONNECTION_MEDIA_TYPE, "连接的媒体类型: "},
    {IDS_OTHER_MEDIA_TYPES, "枚举的其它类型: "},
};

TEST(ModuleStringsTest, StringTableHoldsExactTexts) {
  for (const StringCase& c : kStrings) {
    // EXPECT lets the loop go on, so one run reports each string that differs.
    EXPECT_EQ(LoadModuleString(c.id), T(c.utf8))
        << "string " << c.id << ": " << Utf8(LoadModuleString(c.id));
  }
}

TEST(ModuleStringsTest, AboutTextHasSentenceVersionAndAuthorLines) {
  const Text about = LoadModuleString(IDS_ABOUT_TEXT);
  const Text head =
      T("\xE3\x80\x80\xE3\x80\x80本插件在 EVR/VMR 渲染滤镜上使用 Direct3D 混合字幕，"
        "可以和 DXVA 硬件解码器同时使用。\n\n版本: 1.0\n");
  ASSERT_GT(about.size(), head.size()) << Utf8(about);
  EXPECT_EQ(about.substr(0, head.size()), head) << Utf8(about);
  // No line feed may follow the head, so the author line is the last and has no line end.
  EXPECT_EQ(about.find(L'\n', head.size()), Text::npos) << "one author line";
}

// The open dialog offers exactly the extensions discovery looks for.
TEST(ModuleStringsTest, DialogFilterOffersTheFormatsTableExtensions) {
  // Builds "*.srt;*.ssa;*.ass" from the table. The extensions carry their own dot, and their order
  // counts as well.
  Text patterns;
  for (const SubtitleFormat& format : SubtitleFormats()) {
    for (TextView extension : format.extensions) {
      if (!patterns.empty()) patterns += L';';
      patterns += L'*';
      patterns += extension;
    }
  }
  const Text filter = LoadModuleString(IDS_SUBTITLE_FILE_FILTER);
  const std::size_t first = filter.find(L'|');
  ASSERT_NE(first, Text::npos) << Utf8(filter);
  // Takes what stands between the first and second bar. With bars at 4 and 22 that is 22 - 4 - 1 =
  // 17 characters from position 5.
  EXPECT_EQ(filter.substr(first + 1, filter.find(L'|', first + 1) - first - 1), patterns);
}

TEST(ModuleStringsTest, MissingStringIsEmpty) { EXPECT_EQ(LoadModuleString(50006), Text()); }

TEST(ModuleStringsTest, TrayTitleComesFromStringTable) {
  // Cleared first, so that the title found below can only come from this load.
  SetTrayTitle(Text());
  ASSERT_TRUE(LoadTrayTitle(ModuleInstance()));
  EXPECT_EQ(TrayTitle(), T("Zorvi 字幕插件"));
}

struct FormatCase {
  const char* name;
  const char* pattern;
  std::vector<Text> inserts;
  const char* expected;
};

class FormatMessageTextTest : public ::testing::TestWithParam<FormatCase> {};

TEST_P(FormatMessageTextTest, InsertsArguments) {
  const FormatCase& c = GetParam();
  const Text result = FormatMessageText(T(c.pattern), c.inserts);
  EXPECT_EQ(result, T(c.expected)) << Utf8(result);
}

// Inserted text is not scanned again, so a "%2" inside it stays as it is. A number without an
// insert, such as %9 here, becomes empty. The names become parts of test names and must be unique,
// without spaces.
INSTANTIATE_TEST_SUITE_P(
    Patterns, FormatMessageTextTest,
    ::testing::Values(FormatCase{"PathForLoadFailure",
                                 "加载字幕文件 %1 失败！",
                                 {T("D:\\影片\\film.chs.srt")},
                                 "加载字幕文件 D:\\影片\\film.chs.srt 失败！"},
                      FormatCase{
                          "InsertIsTakenLiterally", "[%1]", {T("100% %2 %%")}, "[100% %2 %%]"},
                      FormatCase{"TwoInserts", "%2-%1", {T("a"), T("b")}, "b-a"},
                      FormatCase{"InsertNotGivenIsEmpty", "%1|%2|%9", {T("a")}, "a||"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ModuleStringsTest, LoadFailureTextTakesThePath) {
  const Text path = T("C:\\Videos\\电影 1.ass");
  EXPECT_EQ(FormatMessageText(LoadModuleString(IDS_LOAD_SUBTITLE_FAILED), {path}),
            T("加载字幕文件 C:\\Videos\\电影 1.ass 失败！"));
}

}  // namespace
}  // namespace zorvi
