/*
 * Checks the platform layer's text, font, path and file calls, with the preprocessor choosing
 * which tests are built. On Windows the expected answers come from Win32 itself, from registry
 * values written for the test and from the extended path syntax; elsewhere the weight lies on file
 * names that are not valid UTF-8. The path, listing and lower-case tests run on both. No test
 * leans on another, and those that need files make a temporary directory of their own.
 */
#include "platform/platform.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "platform/c1_space.h"
#include "tests/support/test_files.h"

#if defined(_WIN32)
#include <windows.h>
#endif

namespace zorvi::platform {
namespace {

using test::CTempDirectory;
using test::T;
using test::Utf8;

#if defined(_WIN32)
// The POSIX seam's white-space table must classify every unit as Win32 does.
TEST(IsSpaceTest, PortableTableEqualsWin32C1Space) {
  // The counter is wider than the 16-bit wchar_t of Windows, which would wrap from 0xFFFF to 0 and
  // never end the loop.
  for (unsigned unit = 0; unit <= 0xFFFF; ++unit) {
    const wchar_t character = static_cast<wchar_t>(unit);
    WORD type = 0;
    ASSERT_TRUE(GetStringTypeExW(LOCALE_USER_DEFAULT, CT_CTYPE1, &character, 1, &type));
    ASSERT_EQ((type & C1_SPACE) != 0, IsC1Space(unit)) << std::hex << "U+" << unit;
  }
}

// Substitutes of the test's own in the prefix's table, gone afterwards.
TEST(SubstitutedFaceTest, ReadsTheFaceBeforeTheCharacterSet) {
  constexpr wchar_t kKey[] = L"Software\\Microsoft\\Windows NT\\CurrentVersion\\FontSubstitutes";
  // A value may be a face with a comma and a character set, a bare face, or empty. An empty one
  // must give back the name asked for, as a name without an entry does.
  const std::pair<const wchar_t*, const wchar_t*> substitutes[] = {
      {L"Zorvi Test Alias", L"Tahoma,0"},
      {L"Zorvi Test Plain", L"Arial"},
      {L"Zorvi Test Empty", L""}};
  HKEY key = nullptr;
  ASSERT_EQ(
      RegCreateKeyExW(HKEY_LOCAL_MACHINE, kKey, 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr),
      ERROR_SUCCESS);
  // The size is in bytes and counts the terminating null: L"Arial" gives (5 + 1) * 2 = 12.
  for (const auto& [name, value] : substitutes)
    RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value),
                   static_cast<DWORD>((wcslen(value) + 1) * sizeof(wchar_t)));
  EXPECT_EQ(SubstitutedFace(T("Zorvi Test Alias")), T("Tahoma"));
  EXPECT_EQ(SubstitutedFace(T("Zorvi Test Plain")), T("Arial"));
  EXPECT_EQ(SubstitutedFace(T("Zorvi Test Empty")), T("Zorvi Test Empty"));
  EXPECT_EQ(SubstitutedFace(T("Zorvi Test Missing")), T("Zorvi Test Missing"));
  // The checks above are EXPECTs, so a failed one still reaches this clean-up. Only the values go,
  // since the key belongs to the whole system.
  for (const auto& substitute : substitutes) RegDeleteValueW(key, substitute.first);
  RegCloseKey(key);
}
#else
TEST(SubstitutedFaceTest, NativelyEveryFaceIsItself) {
  EXPECT_EQ(SubstitutedFace(T("MS Shell Dlg")), T("MS Shell Dlg"));
  EXPECT_TRUE(StatusBarFace().empty());
}
#endif

TEST(GetFullPathTest, ResolvesRelativeAndDottedPaths) {
  Text full;
  ASSERT_TRUE(GetFullPath(T("movie.mkv"), full));
  // The tail compared below is a separator and the nine units of the name, so a shorter result
  // would make size() - 10 wrap around.
  EXPECT_GT(full.size(), 9u);
  EXPECT_EQ(full.substr(full.size() - 10), Text(1, kPathSeparator) + T("movie.mkv"));
  Text dotted;
  const Text sep(1, kPathSeparator);
  ASSERT_TRUE(GetFullPath(T("a") + sep + T("..") + sep + T(".") + sep + T("movie.mkv"), dotted));
  EXPECT_EQ(dotted, full);
  // Paths of any length: films sit deep in libraries.
  Text longFull;
  ASSERT_TRUE(GetFullPath(Text(300, u'x'), longFull));
  EXPECT_EQ(longFull.substr(longFull.size() - 301), sep + Text(300, u'x'));
  EXPECT_FALSE(GetFullPath(Text(), full));
}

#if defined(_WIN32)
TEST(LongPathFormTest, PathsPastTheOldLimitGetTheExtendedPrefix) {
  // With 3 + 150 + 1 + 150 + 9 = 313 units this is past MAX_PATH (260), and the share has 15 + 280
  // + 4 = 299. A share's two leading backslashes give way to the UNC prefix instead of following
  // it.
  const Text deep = L"C:\\" + Text(150, L'a') + L"\\" + Text(150, L'b') + L"\\film.srt";
  const Text share = L"\\\\server\\share\\" + Text(280, L'c') + L".srt";
  struct Case {
    Text path;
    Text form;
  };
  const Case kCases[] = {
      {L"C:\\films\\film.srt", L"C:\\films\\film.srt"},  // short: as it is
      {deep, L"\\\\?\\" + deep},
      {share, L"\\\\?\\UNC\\server\\share\\" + Text(280, L'c') + L".srt"},
      {L"\\\\?\\" + deep, L"\\\\?\\" + deep},  // already extended
      // The extended form takes no "..", "." or forward slashes: normalised first.
      {L"C:/" + Text(150, L'a') + L"/x/../" + Text(150, L'b') + L"/./film.srt", L"\\\\?\\" + deep},
  };
  for (const Case& c : kCases) EXPECT_EQ(LongPathForm(c.path), c.form) << Utf8(c.path);
}
#endif

TEST(ListFilesTest, MatchesPrefixAndSuffixIgnoringCaseAndSkipsDirectories) {
  CTempDirectory dir;
  for (const char* name :
       {"movie.srt", "Movie 2.SRT", "movie.chs.srt", "film.srt", "movie.srtx", "movie.ass"})
    dir.Write(name, "x");
  dir.MakeSubdirectory("movie.dir.srt");
  const std::vector<Text> names = ListFiles(dir.Path(), T("movie"), T(".srt"));
  // The whole vector is compared, so the order counts too: a space sorts before a full stop, and
  // "c" before "s".
  EXPECT_EQ(names, (std::vector<Text>{T("Movie 2.SRT"), T("movie.chs.srt"), T("movie.srt")}));
  EXPECT_TRUE(ListFiles(dir.PathOf("nowhere"), T("movie"), T(".srt")).empty());
  // Prefix and suffix must not overlap.
  dir.Write("ab.srt", "x");
  // The name has six units, but prefix and suffix together need 6 + 4 = 10, although each alone
  // matches.
  EXPECT_TRUE(ListFiles(dir.Path(), T("ab.srt"), T(".srt")).empty());
}

TEST(LowerCaseTest, LowersLatinAndLeavesChinese) {
  Text text = T("MOVIE.CHS.Srt \u00C9\u4E2D");
  LowerCase(text);
  EXPECT_EQ(text, T("movie.chs.srt \u00E9\u4E2D"));
}

#if !defined(_WIN32)
// File names that are not UTF-8 must come back as the same bytes, or the file
// opened is another one (or none).
TEST(NativePathTest, EveryByteStringComesBackExactly) {
  // A byte that is not part of valid UTF-8 becomes the lone low surrogate 0xDC00 + byte, so 0xFF
  // gives 0xDCFF. The overlong slash must be escaped as well: read as "/", it could not be turned
  // back into its two bytes.
  struct Case {
    const char* label;
    std::string bytes;
    std::u16string text;
  };
  const Case cases[] = {
      {"ASCII", "film.srt", u"film.srt"},
      {"Chinese", "\xE4\xB8\xAD.srt", u"\u4E2D.srt"},
      {"beyond the BMP", "\xF0\x9F\x98\x80", u"\U0001F600"},
      {"lone byte", "a\xFF", u"a\xDCFF"},
      {"cut-off sequence", "\xE4\xB8", u"\xDCE4\xDCB8"},
      {"overlong slash", "\xC0\xAF", u"\xDCC0\xDCAF"},
      {"encoded surrogate", "\xED\xA0\x80", u"\xDCED\xDCA0\xDC80"},
      {"beyond U+10FFFF", "\xF4\x90\x80\x80", u"\xDCF4\xDC90\xDC80\xDC80"},
      {"escape after a pair", "\xF0\x9F\x98\x80\x80", u"\U0001F600\xDC80"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const Text text = PathFromNative(c.bytes);
    EXPECT_EQ(std::u16string(text.begin(), text.end()), c.text);
    EXPECT_EQ(NativePath(text), c.bytes);
  }
  // The fixed seed repeats the same names on each run. Lengths are 0 to 11 and bytes 1 to 255, as
  // a native path cannot hold a zero byte.
  std::mt19937 random(20261218);
  for (int i = 0; i < 20000; ++i) {
    std::string bytes(random() % 12, '\0');
    for (char& b : bytes) b = static_cast<char>(1 + random() % 255);
    ASSERT_EQ(NativePath(PathFromNative(bytes)), bytes) << i;
  }
}

TEST(NativePathTest, FilesWithSuchNamesAreListedAndReadThemselves) {
  CTempDirectory dir;
  const std::string folder = NativePath(dir.Path());
  // The second file is a decoy: a name cut at the 0xFF byte would open "film" and read "wrong".
  for (const auto& [name, content] :
       {std::pair<std::string, std::string>{"film\xFF.srt", "right"}, {"film", "wrong"}}) {
    std::FILE* file = std::fopen((folder + "/" + name).c_str(), "wb");
    ASSERT_NE(file, nullptr);
    std::fputs(content.c_str(), file);
    std::fclose(file);
  }
  const std::vector<Text> names = ListFiles(dir.Path(), T("film"), T(".srt"));
  ASSERT_EQ(names.size(), 1u);
  std::string read;
  ASSERT_TRUE(ReadWholeFile(dir.Path() + u'/' + names[0], 1 << 20,
                            [&](const std::uint8_t* data, std::size_t size) {
                              read.assign(reinterpret_cast<const char*>(data), size);
                            }));
  EXPECT_EQ(read, "right");
  std::remove((folder + "/film\xFF.srt").c_str());  // the directory removes only its own names
  std::remove((folder + "/film").c_str());
}
#endif

}  // namespace
}  // namespace zorvi::platform
