// Decoded frames of every format the demo's renderer takes, turned into
// top-first BGRA: row order, chroma placement and range, row padding, and the
// frames it must refuse.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "render/video_frame.h"

namespace zorvi {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Every case is a 2 x 4 frame whose two top rows are red and two bottom rows
// white; limited-range BT.601 red is Y 81, U 90, V 240 and white Y 235.
struct FrameCase {
  const char* name;
  VideoFormat format;
  bool bottomUp;
  Bytes data;
};

// One frame row a line (two rows of chroma planes on one line).
// clang-format off
const FrameCase kCases[] = {
    {"RGB32 top first", VideoFormat::kBgrx32, false,
     {0, 0, 255, 0,        0, 0, 255, 0,
      0, 0, 255, 0,        0, 0, 255, 0,
      255, 255, 255, 0,    255, 255, 255, 0,
      255, 255, 255, 0,    255, 255, 255, 0}},
    {"RGB32 bottom first", VideoFormat::kBgrx32, true,
     {255, 255, 255, 0,    255, 255, 255, 0,
      255, 255, 255, 0,    255, 255, 255, 0,
      0, 0, 255, 0,        0, 0, 255, 0,
      0, 0, 255, 0,        0, 0, 255, 0}},
    {"RGB24 bottom first, rows padded to 8 bytes", VideoFormat::kBgr24, true,
     {255, 255, 255,   255, 255, 255,   9, 9,
      255, 255, 255,   255, 255, 255,   9, 9,
      0, 0, 255,       0, 0, 255,       9, 9,
      0, 0, 255,       0, 0, 255,       9, 9}},
    {"YUY2", VideoFormat::kYuy2, false,
     {81, 90, 81, 240,
      81, 90, 81, 240,
      235, 128, 235, 128,
      235, 128, 235, 128}},
    {"YUY2 ignores a bottom-up header", VideoFormat::kYuy2, true,
     {81, 90, 81, 240,
      81, 90, 81, 240,
      235, 128, 235, 128,
      235, 128, 235, 128}},
    {"UYVY", VideoFormat::kUyvy, false,
     {90, 81, 240, 81,
      90, 81, 240, 81,
      128, 235, 128, 235,
      128, 235, 128, 235}},
    {"I420: U plane before V", VideoFormat::kI420, false,
     {81, 81,
      81, 81,
      235, 235,
      235, 235,
      90, 128,  // U
      240, 128}},  // V
    {"YV12: V plane before U", VideoFormat::kYv12, false,
     {81, 81,
      81, 81,
      235, 235,
      235, 235,
      240, 128,  // V
      90, 128}},  // U
    {"NV12: U, V pairs", VideoFormat::kNv12, false,
     {81, 81,
      81, 81,
      235, 235,
      235, 235,
      90, 240,
      128, 128}},
};
// clang-format on

std::string PixelText(const std::uint8_t* pixel) {
  return std::to_string(pixel[0]) + "," + std::to_string(pixel[1]) + "," +
         std::to_string(pixel[2]) + "," + std::to_string(pixel[3]);
}

TEST(FrameToBgra, EveryFormatGivesRedOverWhiteTopFirst) {
  for (const FrameCase& c : kCases) {
    SCOPED_TRACE(c.name);
    const VideoFrameLayout layout{c.format, 2, 4, c.bottomUp};
    ASSERT_EQ(FrameSize(layout), c.data.size());
    Bytes picture;
    ASSERT_TRUE(FrameToBgra(c.data.data(), c.data.size(), layout, picture));
    ASSERT_EQ(picture.size(), 2u * 4u * 4u);
    for (int pixel = 0; pixel < 8; ++pixel) {
      const char* expected = pixel < 4 ? "0,0,255,255" : "255,255,255,255";
      EXPECT_EQ(PixelText(&picture[4 * pixel]), expected) << "pixel " << pixel;
    }
  }
}

TEST(FrameToBgra, RefusesShortEmptyAndOddFrames) {
  const Bytes yuy2(64, 128);
  Bytes picture{7};
  const VideoFrameLayout twoByFour{VideoFormat::kYuy2, 2, 4, false};
  EXPECT_FALSE(FrameToBgra(yuy2.data(), FrameSize(twoByFour) - 1, twoByFour, picture));
  EXPECT_FALSE(FrameToBgra(nullptr, 64, twoByFour, picture));
  EXPECT_FALSE(FrameToBgra(yuy2.data(), yuy2.size(), {VideoFormat::kBgrx32, 0, 4, false}, picture));
  EXPECT_FALSE(FrameToBgra(yuy2.data(), yuy2.size(), {VideoFormat::kYuy2, 3, 2, false}, picture));
  EXPECT_FALSE(FrameToBgra(yuy2.data(), yuy2.size(), {VideoFormat::kI420, 3, 2, false}, picture));
  EXPECT_EQ(picture, Bytes{7});
  // An odd width is fine where nothing is subsampled.
  EXPECT_TRUE(FrameToBgra(yuy2.data(), yuy2.size(), {VideoFormat::kBgr24, 3, 2, false}, picture));
}

TEST(FrameSize, RowsPadToFourBytesAndOddHeightsKeepAChromaRow) {
  EXPECT_EQ(FrameSize({VideoFormat::kBgr24, 3, 2, false}), 24u);  // 9 bytes a row, padded to 12
  EXPECT_EQ(FrameSize({VideoFormat::kBgrx32, 3, 2, true}), 24u);
  EXPECT_EQ(FrameSize({VideoFormat::kYuy2, 6, 1, false}), 12u);
  EXPECT_EQ(FrameSize({VideoFormat::kI420, 4, 3, false}), 12u + 2u * 2u * 2u);
  EXPECT_EQ(FrameSize({VideoFormat::kNv12, 4, 3, false}), 12u + 4u * 2u);
  EXPECT_EQ(FrameSize({VideoFormat::kYv12, 4, 0, false}), 0u);
}

}  // namespace
}  // namespace zorvi
