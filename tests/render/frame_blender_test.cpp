// The burn-in blender in every decoded layout: the subtitle lands where the
// overlay stream puts it, the right way up, in the frame's own colour space;
// every byte it does not cover stays as it was; frames whose numbers do not
// fit their buffer are left alone.
#include "render/frame_blender.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace zorvi {
namespace {

using Bytes = std::vector<std::uint8_t>;

// A subtitle image: rows top first, bytes B, G, R, A.
class CImage {
 public:
  CImage(int width, int height, int position = 0, int margin = 0)
      : width_(width), height_(height), bits_(std::size_t(4) * width * height) {
    settings_.cbSize = kSubtitleSettingsSize;
    settings_.Position = position;
    settings_.Margin = margin;
  }
  void Fill(int top, int bottom, std::uint8_t b, std::uint8_t g, std::uint8_t r, std::uint8_t a) {
    for (int y = top; y < bottom; ++y) {
      for (int x = 0; x < width_; ++x) {
        std::uint8_t* p = &bits_[std::size_t(4) * (y * width_ + x)];
        p[0] = b, p[1] = g, p[2] = r, p[3] = a;
      }
    }
  }
  SubtitleImageView View() const {
    return {width_, height_, bits_.data(), std::ptrdiff_t(4) * width_, &settings_, generation_};
  }
  void Redrawn() { ++generation_; }

 private:
  int width_;
  int height_;
  Bytes bits_;
  SubtitleSettings settings_{};
  std::uint64_t generation_ = 1;
};

// A frame of one layout filled with mid grey: RGB 100 (the fourth byte of
// RGB32 0x5A), YUV Y 126 with neutral chroma.
Bytes GreyFrame(const VideoFrameLayout& layout) {
  Bytes frame(FrameSize(layout), 128);
  const std::size_t luma = std::size_t(layout.width) * layout.height;
  switch (layout.format) {
    case VideoFormat::kBgrx32:
      for (std::size_t i = 0; i < frame.size(); ++i) frame[i] = i % 4 == 3 ? 0x5A : 100;
      break;
    case VideoFormat::kBgr24:
      std::fill(frame.begin(), frame.end(), 100);
      break;
    case VideoFormat::kYuy2:
      for (std::size_t i = 0; i < frame.size(); i += 2) frame[i] = 126;
      break;
    case VideoFormat::kUyvy:
      for (std::size_t i = 1; i < frame.size(); i += 2) frame[i] = 126;
      break;
    default:
      std::fill(frame.begin(), frame.begin() + static_cast<std::ptrdiff_t>(luma), 126);
  }
  return frame;
}

BurnInFrame FrameOf(Bytes& bytes, const VideoFrameLayout& layout, int pictureWidth = 0,
                    int pictureHeight = 0) {
  BurnInFrame frame;
  frame.data = bytes.data();
  frame.size = bytes.size();
  frame.layout = layout;
  frame.pictureWidth = pictureWidth != 0 ? pictureWidth : layout.width;
  frame.pictureHeight = pictureHeight != 0 ? pictureHeight : layout.height;
  return frame;
}

// The frame as B, G, R, A top first, read by the demo's converter.
Bytes Picture(const Bytes& frame, const VideoFrameLayout& layout) {
  Bytes picture;
  EXPECT_TRUE(FrameToBgra(frame.data(), frame.size(), layout, picture));
  return picture;
}

std::string ColourAt(const Bytes& picture, int width, int x, int y) {
  const std::uint8_t* p = &picture[std::size_t(4) * (y * width + x)];
  return "BGR " + std::to_string(p[0]) + "," + std::to_string(p[1]) + "," + std::to_string(p[2]);
}

bool Near(const Bytes& picture, int width, int x, int y, int b, int g, int r, int tolerance) {
  const std::uint8_t* p = &picture[std::size_t(4) * (y * width + x)];
  return std::abs(p[0] - b) <= tolerance && std::abs(p[1] - g) <= tolerance &&
         std::abs(p[2] - r) <= tolerance;
}

struct LayoutCase {
  const char* name;
  VideoFormat format;
  bool bottomUp;
  int tolerance;  // of the colours read back: YUV goes there and back
};

const LayoutCase kLayouts[] = {
    {"I420", VideoFormat::kI420, false, 6},
    {"YV12", VideoFormat::kYv12, false, 6},
    {"NV12", VideoFormat::kNv12, false, 6},
    {"YUY2", VideoFormat::kYuy2, false, 6},
    {"UYVY", VideoFormat::kUyvy, false, 6},
    {"RGB32 top first", VideoFormat::kBgrx32, false, 1},
    {"RGB32 bottom first", VideoFormat::kBgrx32, true, 1},
    {"RGB24 top first", VideoFormat::kBgr24, false, 1},
    {"RGB24 bottom first", VideoFormat::kBgr24, true, 1},
};

// A 16 x 8 picture; a 4 x 4 image at the top (margin 0) goes to columns 6..9,
// rows 0..3: its two red rows above its two blue ones. At full opacity the
// overlay is 239/255 opaque, as the overlay frames are.
TEST(FrameBlender, PlacesTheImageTheRightWayUpInEveryLayout) {
  for (const LayoutCase& c : kLayouts) {
    SCOPED_TRACE(c.name);
    const VideoFrameLayout layout{c.format, 16, 8, c.bottomUp};
    Bytes frame = GreyFrame(layout);
    const Bytes before = Picture(frame, layout);
    CImage image(4, 4);
    image.Fill(0, 2, 0, 0, 255, 255);  // red
    image.Fill(2, 4, 255, 0, 0, 255);  // blue
    CFrameBlender blender;
    ASSERT_TRUE(blender.Blend(FrameOf(frame, layout), image.View(), 255));
    const Bytes after = Picture(frame, layout);

    // 255 x 239/255 + 100 x 16/255, and 100 x 16/255.
    const int strong = 245;
    const int weak = 6;
    for (int y = 0; y < 8; ++y) {
      for (int x = 0; x < 16; ++x) {
        const bool inside = x >= 6 && x < 10 && y < 4;
        if (!inside) {
          EXPECT_EQ(ColourAt(after, 16, x, y), ColourAt(before, 16, x, y)) << x << "," << y;
        } else if (y < 2) {
          EXPECT_TRUE(Near(after, 16, x, y, weak, weak, strong, c.tolerance))
              << x << "," << y << " " << ColourAt(after, 16, x, y);
        } else {
          EXPECT_TRUE(Near(after, 16, x, y, strong, weak, weak, c.tolerance))
              << x << "," << y << " " << ColourAt(after, 16, x, y);
        }
      }
    }
  }
}

// The rows of a 16-pixel-wide picture whose middle column shows white
// (`white`) or black. Colourless, so that chroma shared with a row the image
// does not cover cannot blur the answer.
std::vector<int> RowsOf(const Bytes& picture, int height, bool white) {
  std::vector<int> rows;
  for (int y = 0; y < height; ++y) {
    const std::uint8_t* p = &picture[std::size_t(4) * (y * 16 + 8)];
    const int grey = (p[0] + p[1] + p[2]) / 3;
    if (white ? grey > 200 : grey < 40) rows.push_back(y);
  }
  return rows;
}

// Two lines at the bottom stack, the first nearest the edge; a line at its
// own place (top centre, as {\an8} puts it) goes there, the other stays.
TEST(FrameBlender, BlendsEveryLayerAtItsPlace) {
  CImage white(4, 2, kPositionBottom, 0);
  white.Fill(0, 2, 255, 255, 255, 255);
  CImage black(4, 2, kPositionBottom, 0);
  black.Fill(0, 2, 0, 0, 0, 255);
  const struct {
    const char* name;
    LayerPlace blackPlace;
    std::vector<int> whiteRows, blackRows;
  } cases[] = {
      {"stacked", LayerPlace{}, {5, 6}, {3, 4}},
      {"top centre", LayerPlace{8, 0}, {5, 6}, {0, 1}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (const LayoutCase& layoutCase : kLayouts) {
      SCOPED_TRACE(layoutCase.name);
      const VideoFrameLayout layout{layoutCase.format, 16, 8, layoutCase.bottomUp};
      Bytes frame = GreyFrame(layout);
      const OverlayLayer layers[] = {{white.View(), 255, LayerPlace{}},
                                     {black.View(), 255, c.blackPlace}};
      CFrameBlender blender;
      ASSERT_TRUE(blender.BlendLayers(FrameOf(frame, layout), layers, 2));
      const Bytes after = Picture(frame, layout);
      EXPECT_EQ(RowsOf(after, 8, true), c.whiteRows);
      EXPECT_EQ(RowsOf(after, 8, false), c.blackRows);
    }
  }
}

TEST(FrameBlender, LeavesEveryByteATransparentImageCovers) {
  for (const LayoutCase& c : kLayouts) {
    SCOPED_TRACE(c.name);
    const VideoFrameLayout layout{c.format, 16, 8, c.bottomUp};
    Bytes frame = GreyFrame(layout);
    const Bytes before = frame;
    CImage image(8, 6);  // a drawing's transparent surround, B, G, R set
    image.Fill(0, 6, 255, 255, 255, 0);
    CFrameBlender blender;
    blender.Blend(FrameOf(frame, layout), image.View(), 255);
    EXPECT_EQ(frame, before);
  }
}

// Half the image's own opacity gives half the blend; the chroma of a 2 x 2
// block half covered by the image takes half of the image's colour.
TEST(FrameBlender, SoftEdgesAndPartlyCoveredChromaBlendByTheirShare) {
  const VideoFrameLayout layout{VideoFormat::kI420, 16, 8, false};
  Bytes frame = GreyFrame(layout);
  CImage image(4, 2, kPositionBottom, 0);  // bottom, margin 0: rows 5..6 (row 7 stays free)
  image.Fill(0, 2, 255, 255, 255, 128);
  CFrameBlender blender;
  ASSERT_TRUE(blender.Blend(FrameOf(frame, layout), image.View(), 255));
  // alpha 15 x 128 / 16 = 120: Y (234 x 120 + 126 x 135 + 127) / 255 = 177.
  EXPECT_EQ(frame[16 * 5 + 6], 177);
  EXPECT_EQ(frame[16 * 6 + 9], 177);
  EXPECT_EQ(frame[16 * 4 + 6], 126);
  EXPECT_EQ(frame[16 * 7 + 6], 126);
  // Image chroma 128 (white), so the U plane stays neutral; red shows it moves.
  Bytes red = GreyFrame(layout);
  CImage redImage(4, 2, kPositionBottom, 0);
  redImage.Fill(0, 2, 0, 0, 255, 255);
  ASSERT_TRUE(blender.Blend(FrameOf(red, layout), redImage.View(), 255));
  const std::size_t vPlane = 16 * 8 + 8 * 4;
  // Chroma rows 2 (picture rows 4, 5: one row covered) and 3 (rows 6, 7: one).
  // V of limited red is 240: (240 x 478 + 128 x (1020 - 478) + 510) / 1020 = 180.
  EXPECT_EQ(red[vPlane + 8 * 2 + 3], 180);
  EXPECT_EQ(red[vPlane + 8 * 3 + 4], 180);
  EXPECT_EQ(red[vPlane + 8 * 1 + 3], 128);
  EXPECT_EQ(red[vPlane + 8 * 2 + 2], 128);
}

TEST(FrameBlender, WritesYuvInTheRangeTheFrameSays) {
  const VideoFrameLayout layout{VideoFormat::kNv12, 16, 8, false};
  CImage image(4, 4);
  image.Fill(0, 4, 255, 255, 255, 255);
  for (const auto& [range, luma] : {std::pair{YuvRange::kLimited, 227}, {YuvRange::kFull, 246}}) {
    Bytes frame = GreyFrame(layout);
    BurnInFrame burnIn = FrameOf(frame, layout);
    burnIn.range = range;
    CFrameBlender blender;
    ASSERT_TRUE(blender.Blend(burnIn, image.View(), 255));
    // White is Y 234 in studio range, 254 in full: x 239/255 over Y 126.
    EXPECT_EQ(frame[6], luma);
  }
}

// The overlay's 16 opacity levels: Alpha 127 is level 7; below 17, nothing.
TEST(FrameBlender, TakesTheOverlaysOpacityLevels) {
  const VideoFrameLayout layout{VideoFormat::kBgrx32, 16, 8, false};
  CImage image(4, 4);
  image.Fill(0, 4, 255, 255, 255, 255);
  Bytes frame = GreyFrame(layout);
  CFrameBlender blender;
  ASSERT_TRUE(blender.Blend(FrameOf(frame, layout), image.View(), 127));
  // alpha 7 x 255 / 16 = 111: (255 x 111 + 100 x 144 + 127) / 255 = 167.
  EXPECT_EQ(frame[4 * 6], 167);
  Bytes untouched = GreyFrame(layout);
  const Bytes before = untouched;
  EXPECT_FALSE(blender.Blend(FrameOf(untouched, layout), image.View(), 16));
  EXPECT_EQ(untouched, before);
}

// A surface wider than the picture (a renderer's padded stride): the image is
// centred in the picture, and nothing beyond the picture is written.
TEST(FrameBlender, CentresInThePictureOfAPaddedSurface) {
  const VideoFrameLayout layout{VideoFormat::kI420, 32, 8, false};
  Bytes frame = GreyFrame(layout);
  CImage image(4, 4);
  image.Fill(0, 4, 255, 255, 255, 255);
  CFrameBlender blender;
  ASSERT_TRUE(blender.Blend(FrameOf(frame, layout, 16, 8), image.View(), 255));
  for (int x = 0; x < 32; ++x) EXPECT_EQ(frame[x] != 126, x >= 6 && x < 10) << x;
}

// An image wider and taller than the picture is cut as the overlay cuts it:
// its right columns and top rows are not shown.
TEST(FrameBlender, CutsAnImageLargerThanThePicture) {
  for (const LayoutCase& c : kLayouts) {
    SCOPED_TRACE(c.name);
    const VideoFrameLayout layout{c.format, 8, 4, c.bottomUp};
    Bytes frame = GreyFrame(layout);
    CImage image(12, 6);
    image.Fill(0, 6, 0, 0, 255, 255);
    image.Fill(4, 6, 255, 0, 0, 255);  // the image's last two rows, blue
    CFrameBlender blender;
    ASSERT_TRUE(blender.Blend(FrameOf(frame, layout), image.View(), 255));
    const Bytes after = Picture(frame, layout);
    EXPECT_TRUE(Near(after, 8, 0, 3, 245, 6, 6, c.tolerance)) << ColourAt(after, 8, 0, 3);
    EXPECT_TRUE(Near(after, 8, 7, 0, 6, 6, 245, c.tolerance)) << ColourAt(after, 8, 7, 0);
  }
}

// A new drawing in the same memory is converted again, not served from the
// pixels of the last one.
TEST(FrameBlender, ConvertsEachDrawingAfresh) {
  const VideoFrameLayout layout{VideoFormat::kYuy2, 16, 8, false};
  CImage image(4, 4);
  image.Fill(0, 4, 255, 255, 255, 255);
  CFrameBlender blender;
  Bytes first = GreyFrame(layout);
  ASSERT_TRUE(blender.Blend(FrameOf(first, layout), image.View(), 255));
  image.Fill(0, 4, 0, 0, 0, 255);
  image.Redrawn();
  Bytes second = GreyFrame(layout);
  ASSERT_TRUE(blender.Blend(FrameOf(second, layout), image.View(), 255));
  EXPECT_GT(first[2 * 6], 200);
  EXPECT_LT(second[2 * 6], 40);
}

TEST(FrameBlender, RefusesFramesTheirBufferCannotHold) {
  CImage image(4, 4);
  image.Fill(0, 4, 255, 255, 255, 255);
  struct Refused {
    const char* name;
    VideoFrameLayout layout;
    std::size_t shortBy;
    int pictureWidth;
    int pictureHeight;
  };
  const Refused cases[] = {
      {"one byte short", {VideoFormat::kI420, 16, 8, false}, 1, 16, 8},
      {"RGB24 short of its row padding", {VideoFormat::kBgr24, 5, 4, true}, 4, 5, 4},
      {"odd width of a subsampled layout", {VideoFormat::kNv12, 15, 8, false}, 0, 15, 8},
      {"picture wider than the surface", {VideoFormat::kBgrx32, 16, 8, false}, 0, 17, 8},
      {"picture taller than the surface", {VideoFormat::kUyvy, 16, 8, false}, 0, 16, 9},
      {"no picture", {VideoFormat::kYv12, 16, 8, false}, 0, 0, 8},
      {"empty surface", {VideoFormat::kBgrx32, 0, 8, false}, 0, 0, 8},
      {"a side too large to size", {VideoFormat::kBgrx32, 1 << 20, 1, false}, 0, 16, 1},
  };
  for (const Refused& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes frame(4096, 77);
    const std::size_t size = FrameSize(c.layout);
    BurnInFrame burnIn{frame.data(), size > c.shortBy && size < 4096 ? size - c.shortBy : 64,
                       c.layout, c.pictureWidth, c.pictureHeight};
    EXPECT_FALSE(IsBlendableFrame(burnIn));
    CFrameBlender blender;
    EXPECT_FALSE(blender.Blend(burnIn, image.View(), 255));
    EXPECT_EQ(frame, Bytes(4096, 77));
  }
}

}  // namespace
}  // namespace zorvi
