#include "platform/platform.h"

#include <gtest/gtest.h>

#include "platform/c1_space.h"
#include "tests/support/test_files.h"

#if defined(_WIN32)
#include <windows.h>
#endif

namespace zorvi::platform {
namespace {

using test::CTempDirectory;
using test::T;

#if defined(_WIN32)
// The POSIX seam's white-space table must classify every unit as Win32 does.
TEST(IsSpaceTest, PortableTableEqualsWin32C1Space) {
  for (unsigned unit = 0; unit <= 0xFFFF; ++unit) {
    const wchar_t character = static_cast<wchar_t>(unit);
    WORD type = 0;
    ASSERT_TRUE(GetStringTypeExW(LOCALE_USER_DEFAULT, CT_CTYPE1, &character, 1, &type));
    ASSERT_EQ((type & C1_SPACE) != 0, IsC1Space(unit)) << std::hex << "U+" << unit;
  }
}
#endif

TEST(GetFullPathTest, ResolvesRelativeAndDottedPaths) {
  Text full;
  ASSERT_TRUE(GetFullPath(T("movie.mkv"), full));
  EXPECT_GT(full.size(), 9u);
  EXPECT_EQ(full.substr(full.size() - 10), Text(1, kPathSeparator) + T("movie.mkv"));
  Text dotted;
  const Text sep(1, kPathSeparator);
  ASSERT_TRUE(GetFullPath(T("a") + sep + T("..") + sep + T(".") + sep + T("movie.mkv"), dotted));
  EXPECT_EQ(dotted, full);
  EXPECT_FALSE(GetFullPath(Text(300, u'x'), full));
}

TEST(ListFilesTest, MatchesPrefixAndSuffixIgnoringCaseAndSkipsDirectories) {
  CTempDirectory dir;
  for (const char* name : {"movie.srt", "Movie 2.SRT", "movie.chs.srt", "film.srt", "movie.srtx",
                           "movie.ass"})
    dir.Write(name, "x");
  dir.MakeSubdirectory("movie.dir.srt");
  const std::vector<Text> names = ListFiles(dir.Path(), T("movie"), T(".srt"));
  EXPECT_EQ(names, (std::vector<Text>{T("Movie 2.SRT"), T("movie.chs.srt"), T("movie.srt")}));
  EXPECT_TRUE(ListFiles(dir.PathOf("nowhere"), T("movie"), T(".srt")).empty());
  // Prefix and suffix must not overlap.
  dir.Write("ab.srt", "x");
  EXPECT_TRUE(ListFiles(dir.Path(), T("ab.srt"), T(".srt")).empty());
}

TEST(LowerCaseTest, LowersLatinAndLeavesChinese) {
  Text text = T("MOVIE.CHS.Srt \u00C9\u4E2D");
  LowerCase(text);
  EXPECT_EQ(text, T("movie.chs.srt \u00E9\u4E2D"));
}

}  // namespace
}  // namespace zorvi::platform
