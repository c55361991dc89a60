// The demo as a user runs it: Zorvi.dll registered with regsvr32, then the
// demo player renders a real film through the graph builder and writes its
// still. The still must show the subtitle on the film where the filter
// places it (the bottom of the picture): it differs from the bare film frame
// there, in the white of the text and the dark of its outline, and nowhere
// else.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tests/installed/installed_support.h"
#include "tests/support/installed_server.h"
#include "tools/preview/picture_file.h"

namespace zorvi::test {
namespace {

std::wstring Quoted(const std::wstring& text) { return L"\"" + text + L"\""; }

// "320x240" from the demo's line "  video frame from 0:00:01.240, 320x240".
bool FrameSizeOf(const std::string& output, int& width, int& height) {
  const std::size_t line = output.find("video frame from ");
  if (line == std::string::npos) return false;
  const std::size_t comma = output.find(", ", line);
  return comma != std::string::npos &&
         std::sscanf(output.c_str() + comma + 2, "%dx%d", &width, &height) == 2;
}

struct Difference {
  int above = 0;   // pixels that differ in the top two thirds
  int below = 0;   // and in the bottom third, where the subtitle sits
  int bright = 0;  // of those below, nearly white in the still: the text
  int dark = 0;    // and nearly black: its outline
};

Difference Compare(const std::vector<std::uint8_t>& still, const std::vector<std::uint8_t>& film,
                   int width, int height) {
  Difference difference;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const std::size_t at = (static_cast<std::size_t>(y) * width + x) * 4;
      if (std::equal(&still[at], &still[at] + 3, &film[at])) continue;
      if (y < height * 2 / 3) {
        ++difference.above;
        continue;
      }
      ++difference.below;
      const int darkest = std::min({still[at], still[at + 1], still[at + 2]});
      const int brightest = std::max({still[at], still[at + 1], still[at + 2]});
      difference.bright += darkest >= 200;
      difference.dark += brightest <= 60;
    }
  }
  return difference;
}

TEST(DemoStill, ShowsTheSubtitleOnTheFilmWhereTheFilterPlacesIt) {
  CRestoredUserSettings restoredSettings;
  CScopedRegistration registration;
  ASSERT_EQ(registration.Result(), 0);
  const std::wstring still = std::wstring(ZORVI_PREVIEWS_DIR) + L"\\demo_still.png";
  const std::wstring film = std::wstring(ZORVI_PREVIEWS_DIR) + L"\\demo_film_frame.png";
  DeleteFileW(still.c_str());
  DeleteFileW(film.c_str());

  std::string output;
  const DWORD exitCode = RunProgram(
      Quoted(ZORVI_DEMO_EXE) + L" " + Quoted(FilmPath(L"lantern_walk.avi")) + L" -o " +
          Quoted(still) + L" --film-frame " + Quoted(film) + L" --font \"WenQuanYi Micro Hei\"",
      &output);
  std::printf("%s", output.c_str());
  ASSERT_EQ(exitCode, 0u);
  EXPECT_NE(output.find("Subtitle Output: connected to Mixing renderer model.EVR Input1, Video "
                        "AYUV 640x360"),
            std::string::npos);
  EXPECT_NE(output.find("\"灯笼一盏一盏亮起来了。\""), std::string::npos);

  int width = 0, height = 0;
  ASSERT_TRUE(FrameSizeOf(output, width, height));
  std::vector<std::uint8_t> stillPixels, filmPixels;
  ASSERT_TRUE(LoadPicture(still, width, height, stillPixels));
  ASSERT_TRUE(LoadPicture(film, width, height, filmPixels));
  const Difference difference = Compare(stillPixels, filmPixels, width, height);
  EXPECT_EQ(difference.above, 0);
  EXPECT_GE(difference.below, 300);
  EXPECT_GE(difference.bright, 30);
  EXPECT_GE(difference.dark, 30);
}

}  // namespace
}  // namespace zorvi::test
