#include "subtitle/subtitle_discovery.h"

#include <gtest/gtest.h>

#include "platform/platform.h"
#include "subtitle/text_decoding.h"
#include "tests/support/test_files.h"

namespace zorvi {
namespace {

using test::CTempDirectory;
using test::T;
using test::Utf8;

const Text kSep(1, platform::kPathSeparator);

class FindSubtitleFilesTest : public ::testing::Test {
 protected:
  std::vector<Text> Find(const Text& mediaPath, int expectedCount) {
    std::vector<Text> found{T("kept")};
    EXPECT_EQ(FindSubtitleFiles(mediaPath, found), expectedCount) << Utf8(mediaPath);
    EXPECT_EQ(found.front(), T("kept"));  // appends, never replaces
    found.erase(found.begin());
    return found;
  }
  std::vector<Text> Paths(std::initializer_list<const char*> names) {
    std::vector<Text> paths;
    for (const char* name : names) paths.push_back(dir_.PathOf(name));
    return paths;
  }
  CTempDirectory dir_;
};

TEST_F(FindSubtitleFilesTest, ListsAllSrtThenSsaThenAssBesideTheMediaFile) {
  for (const char* name :
       {"movie.mkv", "movie.srt", "movie.chs.srt", "Movie 2.srt", "movie-en.ass", "film.srt",
        "movie.SSA", "MOVIE.cht.Ass", "movie.txt", "movie.srt.bak", "movies.ass"})
    dir_.Write(name, "x");
  dir_.MakeSubdirectory("movie.dir.srt");
  const std::vector<Text> expected =
      Paths({"Movie 2.srt", "movie.chs.srt", "movie.srt", "movie.SSA", "movie-en.ass",
             "MOVIE.cht.Ass", "movies.ass"});
  EXPECT_EQ(Find(dir_.PathOf("movie.mkv"), 7), expected);
  // The media file need not exist; its name alone counts, in any case.
  EXPECT_EQ(Find(dir_.PathOf("MOVIE.avi"), 7), expected);
  // The path is resolved first.
  EXPECT_EQ(
      Find(dir_.Path() + kSep + T("sub") + kSep + T("..") + kSep + T(".") + kSep + T("movie.mkv"),
           7),
      expected);
#if defined(_WIN32)
  Text slashed = dir_.PathOf("movie.mkv");
  for (wchar_t& unit : slashed)
    if (unit == L'\\') unit = L'/';
  EXPECT_EQ(Find(slashed, 7), expected);
#endif
}

TEST_F(FindSubtitleFilesTest, BaseNameIsUpToTheLastDot) {
  for (const char* name : {"README", "README.srt", "show.s01.srt", "show.s01.e02.srt", "show.ass"})
    dir_.Write(name, "x");
  EXPECT_EQ(Find(dir_.PathOf("README"), 1), Paths({"README.srt"}));
  EXPECT_EQ(Find(dir_.PathOf("show.s01.e02.mkv"), 1), Paths({"show.s01.e02.srt"}));
  EXPECT_EQ(Find(dir_.PathOf("show.s01.mkv"), 2), Paths({"show.s01.e02.srt", "show.s01.srt"}));
  // Opening a subtitle by its own path lists it with everything sharing its base name.
  EXPECT_EQ(Find(dir_.PathOf("show.ass"), 3),
            Paths({"show.s01.e02.srt", "show.s01.srt", "show.ass"}));
}

TEST_F(FindSubtitleFilesTest, NothingForUnresolvableOrEmptyPlaces) {
  dir_.Write("movie.srt", "x");
  EXPECT_TRUE(Find(dir_.PathOf("nowhere") + kSep + T("movie.mkv"), 0).empty());
  EXPECT_TRUE(Find(dir_.PathOf("other.mkv"), 0).empty());
  EXPECT_TRUE(Find(Text(300, u'm'), 0).empty());  // a long name, but no such file beside it
  EXPECT_TRUE(Find(Text(), 0).empty());
}

// Films deep in a library's folders: a full path past the old 260-unit limit
// finds its subtitles as any other, and they load.
TEST_F(FindSubtitleFilesTest, FindsTheSubtitlesOfAFilmOnAPathPastTheOldLimit) {
  const std::string folder = "Films " + std::string(120, 'f');
  const std::string inner = folder + "/" + "Season " + std::string(100, 's');
  dir_.MakeSubdirectory(folder);
  dir_.MakeSubdirectory(inner);
  const std::string film = inner + "/" + "The Long Walk";
  const Text subtitle = dir_.Write(film + ".chs.srt", "1\n00:00:01,000 --> 00:00:02,000\nHi\n");
  Text filmPath = dir_.PathOf(film + ".mkv");
#if defined(_WIN32)
  for (TextUnit& unit : filmPath)
    if (unit == L'/') unit = L'\\';
#endif
  ASSERT_GE(filmPath.size(), 272u);
  Text fullSubtitle;
  ASSERT_TRUE(platform::GetFullPath(subtitle, fullSubtitle));
  EXPECT_EQ(Find(filmPath, 1), std::vector<Text>{fullSubtitle});
  std::vector<Text> found;
  ASSERT_EQ(FindSubtitleFiles(filmPath, found), 1);
  Text text;
  EXPECT_TRUE(ReadSubtitleText(found[0], text));
  EXPECT_EQ(text, T("1\n00:00:01,000 --> 00:00:02,000\nHi\n"));
}

// Each Chinese locale's id to the variant its users write; everything else,
// the neutral Chinese id and the other CJK languages included, has no tag.
TEST(LanguageTagTest, MapsEachChineseLocaleToItsScript) {
  struct Case {
    std::uint16_t languageId;
    const char* tag;
  };
  const Case kCases[] = {
      {0x0804, "chs"},  // mainland China
      {0x1004, "chs"},  // Singapore
      {0x0404, "cht"},  // Taiwan
      {0x0C04, "cht"},  // Hong Kong
      {0x1404, "cht"},  // Macau
      {0x7C04, "cht"},  // neutral Traditional
      {0x0004, ""},     // neutral Chinese: neither script
      {0x0409, ""},    {0x0411, ""}, {0x0412, ""}, {0x0000, ""}, {0xFFFF, ""},
  };
  for (const Case& c : kCases) EXPECT_EQ(LanguageTag(c.languageId), T(c.tag)) << c.languageId;
}

TEST(PickPreferredSubtitleTest, FirstFileNameWithTheTag) {
  const Text d = T("d") + kSep;
  struct Case {
    std::vector<Text> found;
    const char* tag;
    int index;
  };
  const Case kCases[] = {
      {{d + T("movie.srt"), d + T("movie.chs.ass")}, "chs", 1},
      {{d + T("movie.srt"), d + T("movie.chs.ass")}, "", 0},
      {{d + T("movie.srt"), d + T("MOVIE.CHT.SRT"), d + T("movie.cht.ass")}, "cht", 1},
      {{d + T("movie.srt"), d + T("catchsomething.srt")}, "chs", 1},  // anywhere in the name
      {{T("chs") + kSep + T("movie.srt"), T("chs") + kSep + T("movie.cht.srt")}, "chs", 0},
      {{T("chs") + kSep + T("movie.srt"), T("chs") + kSep + T("movie.cht.srt")}, "cht", 1},
      {{T("movie.chs.srt")}, "chs", 0},
      {{}, "chs", 0},
  };
  for (const Case& c : kCases)
    EXPECT_EQ(PickPreferredSubtitle(c.found, T(c.tag)), c.index) << c.tag;
}

// The user's language picks the file: natively each case sets it; under Wine
// the case of the language the prefix runs with.
TEST(PickUsersSubtitleTest, TakesTheFileOfTheUsersVariant) {
  const std::vector<Text> found = {T("a") + kSep + T("movie.srt"),
                                   T("a") + kSep + T("movie.cht.srt"),
                                   T("a") + kSep + T("movie.CHS.ass")};
  struct Case {
    std::uint16_t languageId;
    int index;
  };
  const Case cases[] = {{2052, 2},   {31748, 1},  {1033, 0},  {0x0404, 1},
                        {0x0C04, 1}, {0x1404, 1}, {0x1004, 2}};
  int checked = 0;
  for (const Case& c : cases) {
#if defined(_WIN32)
    if (platform::UserLanguageId() != c.languageId) continue;
#else
    platform::SetUserLanguageId(c.languageId);
#endif
    EXPECT_EQ(PickUsersSubtitle(found), c.index) << c.languageId;
    ++checked;
  }
#if !defined(_WIN32)
  platform::SetUserLanguageId(0);
  EXPECT_EQ(checked, 7);
#endif
}

}  // namespace
}  // namespace zorvi
