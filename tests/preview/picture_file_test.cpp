// Background pictures through GDI+ under the test prefix: a file whose header
// claims more than the limits is refused before it is decoded, and ordinary
// pictures still load.
#include "tools/preview/picture_file.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/test_files.h"

namespace zorvi {
namespace {

std::string Le16(std::uint32_t v) { return {char(v), char(v >> 8)}; }
std::string Le32(std::uint32_t v) { return Le16(v & 0xFFFF) + Le16(v >> 16); }

// An uncompressed 32-bit BMP, rows bottom first, every pixel `bgra`; `pixels`
// false leaves out the pixel data, as the 54 bytes that claimed 30000 x 30000.
std::string Bmp(std::uint32_t w, std::uint32_t h, std::uint32_t bgra, bool pixels = true) {
  std::string bytes = "BM" + Le32(54 + (pixels ? 4 * w * h : 0)) + Le32(0) + Le32(54) + Le32(40) +
                      Le32(w) + Le32(h) + Le16(1) + Le16(32) + std::string(24, '\0');
  if (pixels)
    for (std::uint32_t i = 0; i < w * h; ++i) bytes += Le32(bgra);
  return bytes;
}

TEST(PictureFileTest, AClaimBeyondTheLimitsIsRefusedBeforeDecoding) {
  const test::CTempDirectory dir;
  struct Case {
    const char* name;
    std::string bytes;
    PictureCheck check;
    std::uint32_t width, height;
  };
  const Case cases[] = {
      {"huge.bmp", Bmp(30000, 30000, 0, false), PictureCheck::kTooLarge, 30000, 30000},
      {"wide.bmp", Bmp(16385, 1, 0, false), PictureCheck::kTooLarge, 16385, 1},
      {"small.bmp", Bmp(4, 2, 0xFF2040C0), PictureCheck::kAccepted, 4, 2},
      {"text.png", "not a picture at all", PictureCheck::kUnreadable, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Text path = dir.Write(c.name, c.bytes);
    PictureSize claimed;
    EXPECT_EQ(CheckPictureFile(path, claimed), c.check);
    if (c.check != PictureCheck::kUnreadable) {
      EXPECT_EQ(claimed.width, c.width);
      EXPECT_EQ(claimed.height, c.height);
    }
    std::vector<std::uint8_t> pixels;
    EXPECT_EQ(LoadPicture(path, 8, 4, pixels), c.check == PictureCheck::kAccepted);
  }
  PictureSize claimed;
  EXPECT_EQ(CheckPictureFile(dir.PathOf("missing.png"), claimed), PictureCheck::kUnreadable);
}

TEST(PictureFileTest, AcceptedPicturesLoadStretched) {
  const test::CTempDirectory dir;
  const Text small = dir.Write("small.bmp", Bmp(4, 2, 0xFF2040C0));
  std::vector<std::uint8_t> pixels;
  ASSERT_TRUE(LoadPicture(small, 8, 4, pixels));
  ASSERT_EQ(pixels.size(), 8u * 4 * 4);
  EXPECT_EQ(pixels[4 * 9 + 0], 0xC0);  // blue, green, red, alpha of an inner pixel
  EXPECT_EQ(pixels[4 * 9 + 1], 0x40);
  EXPECT_EQ(pixels[4 * 9 + 2], 0x20);
  EXPECT_EQ(pixels[4 * 9 + 3], 0xFF);

  ASSERT_TRUE(LoadPicture(test::DataPath("preview\\night_street.png"), 64, 36, pixels));
  EXPECT_EQ(pixels.size(), 64u * 36 * 4);
}

}  // namespace
}  // namespace zorvi
