// Our 32-bit DIB against real GDI: what is drawn through its device context
// must land in the rows we read, top row first, bytes B, G, R.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>

#include "render/win32/dib_image.h"

namespace zorvi {
namespace {

TEST(DibImageTest, StartsZeroedAndTopDown) {
  CDibImage image;
  EXPECT_TRUE(image.IsNull());
  ASSERT_TRUE(image.Create(6, 4));
  EXPECT_EQ(image.Width(), 6);
  EXPECT_EQ(image.Height(), 4);
  EXPECT_EQ(image.Stride(), 24);
  EXPECT_TRUE(
      std::all_of(image.Bits(), image.Bits() + 24 * 4, [](std::uint8_t b) { return b == 0; }));

  SetPixelV(image.Dc(), 1, 0, RGB(10, 20, 30));  // top row
  SetPixelV(image.Dc(), 5, 3, RGB(200, 0, 0));   // bottom right
  GdiFlush();
  const std::uint8_t* top = image.Row(0) + 4;
  EXPECT_EQ(top[0], 30);
  EXPECT_EQ(top[1], 20);
  EXPECT_EQ(top[2], 10);
  EXPECT_EQ(image.Row(3)[5 * 4 + 2], 200);
}

TEST(DibImageTest, ReplacesItsImageAndRefusesImpossibleSizes) {
  CDibImage image;
  ASSERT_TRUE(image.Create(4, 2));
  image.Row(1)[0] = 0xFF;
  ASSERT_TRUE(image.Create(8, 2));
  EXPECT_EQ(image.Row(1)[0], 0);

  struct Size {
    int width, height;
  };
  for (const Size size : {Size{0, 2}, Size{4, 0}, Size{-4, 2}, Size{4, -2}, Size{65536, 65536}}) {
    EXPECT_FALSE(image.Create(size.width, size.height)) << size.width << "x" << size.height;
    EXPECT_TRUE(image.IsNull());
    EXPECT_EQ(image.Bits(), nullptr);
    EXPECT_EQ(image.Width(), 0);
  }
}

}  // namespace
}  // namespace zorvi
