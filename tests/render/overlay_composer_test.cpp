/*
 * Checks how subtitle images are turned into AYUV or ARGB32 overlay frames, from the colour tables
 * up to whole frames with several layers and fades. CTestImage supplies source pixels through a
 * view, the composer writes into a CTestFrame or CGuardedBuffer pre-filled with stale bytes, and
 * the tests read back what was painted, cleared or left alone. Frame tests pass a CBufferRectCache
 * along with the buffer; what it remembers from earlier calls decides what is cleared and whether
 * a frame is reported as new, so the order of Compose calls within a test matters. Most expected
 * pixels are written out or recomputed by ExpectedPixel, while the reuse tests compare against a
 * second, uncached composition.
 */
#include "render/overlay_composer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <limits>
#include <memory>
#include <random>
#include <thread>
#include <vector>

namespace zorvi {
namespace {

// A subtitle image as the rasteriser leaves it: rows top first, bytes B, G, R, A.
class CTestImage {
 public:
  // The margin counts in thousandths of the frame height, rounded down: the default 30 gives 30 *
  // 480 / 1000 = 14 rows on 480 lines and 0 rows on 30 lines. Width and height must be positive,
  // since their product sizes the pixel vector.
  CTestImage(int width, int height, int position = kPositionBottom, int margin = 30)
      : width_(width), height_(height), bits_(std::size_t(4) * width * height) {
    settings_.cbSize = kSubtitleSettingsSize;
    settings_.Position = position;
    settings_.Margin = margin;
  }
  // View() hands out raw pointers to bits_ and settings_, so an image has to stay in place and
  // outlive its views. With the copy operations deleted, the class cannot be copied or moved.
  CTestImage(const CTestImage&) = delete;
  CTestImage& operator=(const CTestImage&) = delete;

  void SetPixel(int x, int y, std::uint8_t b, std::uint8_t g, std::uint8_t r, std::uint8_t a) {
    // There is no bounds check. A row's pixels follow the previous row's directly, so an x of
    // width_ would land on the first pixel of the next row.
    std::uint8_t* p = &bits_[std::size_t(4) * (y * width_ + x)];
    p[0] = b, p[1] = g, p[2] = r, p[3] = a;
  }
  void Fill(std::uint8_t b, std::uint8_t g, std::uint8_t r, std::uint8_t a) {
    for (int y = 0; y < height_; ++y) {
      for (int x = 0; x < width_; ++x) SetPixel(x, y, b, g, r, a);
    }
  }
  // Every pixel distinct, so a misplaced row or column shows.
  void FillNumbered() {
    for (int y = 0; y < height_; ++y) {
      for (int x = 0; x < width_; ++x) SetPixel(x, y, std::uint8_t(x), std::uint8_t(y), 7, 255);
    }
  }
  // The generation field is not set here. Tests of conversion reuse assign it on the returned
  // view, because the pixel address stays the same when the image is redrawn.
  SubtitleImageView View() const {
    return {width_, height_, bits_.data(), std::ptrdiff_t(4) * width_, &settings_};
  }

 private:
  int width_;
  int height_;
  std::vector<std::uint8_t> bits_;
  SubtitleSettings settings_{};
};

// The value must differ from 0, or a cleared pixel could not be told from an untouched one.
constexpr std::uint8_t kStale = 0xAB;  // what a buffer holds before the composer runs

// A packed frame buffer, pre-filled with stale bytes.
struct CTestFrame {
  CTestFrame(int w, int h) : width(w), height(h), bytes(std::size_t(4) * w * h, kStale) {}
  long Size() const { return static_cast<long>(bytes.size()); }
  std::uint8_t* Pixel(int x, int y) { return &bytes[std::size_t(4) * (y * width + x)]; }
  // memcpy reads the four bytes without alignment or aliasing trouble. The words expected below
  // assume a little-endian machine, where the byte at offset 3, the opacity, ends up in the top
  // eight bits.
  std::uint32_t Word(int x, int y) {
    std::uint32_t word;
    std::memcpy(&word, Pixel(x, y), 4);
    return word;
  }
  bool IsCleared(int x, int y) { return Word(x, y) == 0; }
  // The constant is kStale repeated four times and has to change along with it.
  bool IsStale(int x, int y) { return Word(x, y) == 0xABABABABu; }

  int width;
  int height;
  std::vector<std::uint8_t> bytes;
};

// --- Colour tables and conversion -------------------------------------------------------------

TEST(ColourTablesTest, ProductsAreRoundedToDoubleThenTruncated) {
  const ColourTables& t = GetColourTables();
  EXPECT_EQ(t.yFromRed[125], 9568);  // 125 x 76.544, not 9567
  EXPECT_EQ(t.yFromGreen[125], 18784);
  EXPECT_EQ(t.yFromRed[255], 19518);
  EXPECT_EQ(t.yFromBlue[255], 7441);
  // For white the parts of U nearly cancel: -10993 - 21646 + 128 * 255 = 1, and (1 + 32768) >> 8 =
  // 128, the neutral value. One unit less in either table entry still gives 128, but two units
  // less in total would give 127.
  EXPECT_EQ(t.uFromRed[255], -10993);  // toward zero, not -10994
  EXPECT_EQ(t.uFromGreen[255], -21646);
  EXPECT_EQ(t.vFromGreen[255], -27332);
  EXPECT_EQ(t.vFromBlue[255], -5307);
  EXPECT_EQ(t.uFromRed[0], 0);
  // This is level times alpha, not yet divided: 15 * 255 = 3825. The divide by 16 comes when a
  // pixel is made, and 3825 >> 4 = 239 is the highest opacity a frame pixel reaches.
  EXPECT_EQ(t.opacityProduct[15][255], 3825);
}

TEST(ColourTablesTest, BuildingFromManyThreadsGivesTheSameTables) {
  std::vector<std::thread> threads;
  // The threads may overlap in the first build or find the tables already built by an earlier
  // test. Either way the call after the joins must leave the same values, of which one entry is
  // sampled.
  for (int i = 0; i < 8; ++i) threads.emplace_back([] { BuildColourTables(); });
  for (std::thread& t : threads) t.join();
  BuildColourTables();
  EXPECT_EQ(GetColourTables().yFromGreen[125], 18784);
}

struct ColourCase {
  const char* name;
  std::uint8_t r, g, b;
  std::uint8_t y, u, v;
};

class AyuvColourTest : public ::testing::TestWithParam<ColourCase> {};

TEST_P(AyuvColourTest, ConvertsToFullRangeYuv) {
  const ColourCase& c = GetParam();
  // Position 0 with margin 0 makes the image cover the whole frame. At the bottom position the
  // last frame row would stay free and the image would lose a row.
  CTestImage image(4, 2, 0, 0);
  image.Fill(c.b, c.g, c.r, 255);
  CTestFrame frame(4, 2);
  ComposeImage(frame.bytes.data(), 16, 4, 2, image.View(), 255, true);
  const std::uint8_t* p = frame.Pixel(1, 1);
  // An AYUV pixel lies in memory as V, U, Y, A, the little-endian byte order of a word with A on
  // top.
  EXPECT_EQ(p[0], c.v);
  EXPECT_EQ(p[1], c.u);
  EXPECT_EQ(p[2], c.y);
  EXPECT_EQ(p[3], 239);
}

// Red worked through: Y = 19518 >> 8 = 76, U = (-10993 + 32768) >> 8 = 85, V = (128 * 255 + 32768)
// >> 8 = 255. White ends at 254 rather than 255 because the three Y products are truncated one by
// one before they are added.
INSTANTIATE_TEST_SUITE_P(Colours, AyuvColourTest,
                         ::testing::Values(ColourCase{"White", 255, 255, 255, 254, 128, 128},
                                           ColourCase{"Black", 0, 0, 0, 0, 128, 128},
                                           ColourCase{"EffectGrey", 2, 2, 2, 1, 128, 128},
                                           ColourCase{"Red", 255, 0, 0, 76, 85, 255},
                                           ColourCase{"Green", 0, 255, 0, 149, 43, 21},
                                           ColourCase{"Blue", 0, 0, 255, 29, 255, 107},
                                           ColourCase{"Grey128", 128, 128, 128, 127, 128, 128}),
                         [](const auto& info) { return std::string(info.param.name); });

// A frame pixel as the seven tables and the opacity table define it.
std::uint32_t ExpectedPixel(const std::uint8_t* bgra, int level, bool isAyuv) {
  const ColourTables& t = GetColourTables();
  const int b = bgra[0], g = bgra[1], r = bgra[2];
  // At level 7 an alpha of 255 gives 7 * 255 = 1785, and 1785 >> 4 = 111 goes into the top byte.
  const std::uint32_t opacity = std::uint32_t(t.opacityProduct[level][bgra[3]] >> 4) << 24;
  if (!isAyuv) return opacity | std::uint32_t(r) << 16 | g << 8 | b;
  const int y = ((t.yFromRed[r] + t.yFromGreen[g] + t.yFromBlue[b]) >> 8) & 0xFF;
  // The 128 * b term needs no table, as its product is a whole number. Adding 32768, which is 128
  // << 8, centres the result on 128 and keeps the sum positive before the shift: it runs from 129,
  // with red and green full, to 65408, with blue alone, so the mask drops nothing.
  const int u = ((t.uFromRed[r] + t.uFromGreen[g] + 128 * b + 32768) >> 8) & 0xFF;
  const int v = ((128 * r + t.vFromGreen[g] + t.vFromBlue[b] + 32768) >> 8) & 0xFF;
  return opacity | std::uint32_t(y) << 16 | u << 8 | v;
}

// Covers all 2^24 colours, one red value per image with blue running across and green running
// down. Alpha follows green, so each alpha at level 15 is covered as well. As a plain TEST this
// does not use the parameterised fixture of the same name, whose cases run under the Colours
// prefix.
TEST(AyuvColourTest, EveryColourMatchesTheTables) {
  CTestImage image(256, 256, 0, 0);
  CTestFrame frame(256, 256);
  for (int r = 0; r < 256; ++r) {
    for (int g = 0; g < 256; ++g) {
      for (int b = 0; b < 256; ++b) {
        image.SetPixel(b, g, std::uint8_t(b), std::uint8_t(g), std::uint8_t(r), std::uint8_t(g));
      }
    }
    ComposeImage(frame.bytes.data(), 0, 256, 256, image.View(), 255, true);
    for (int g = 0; g < 256; ++g) {
      const std::uint8_t* row = image.View().Row(g);
      for (int b = 0; b < 256; ++b) {
        // ASSERT rather than EXPECT ends the test at the first wrong pixel, which keeps a broken
        // table from printing millions of failures.
        ASSERT_EQ(frame.Word(b, g), ExpectedPixel(row + 4 * b, 15, true))
            << "r " << r << " g " << g << " b " << b;
      }
    }
  }
}

// Runs of every length, broken by single pixels, on rows that are no multiple
// of the block sizes: whatever the converter reuses must equal converting anew.
TEST(ComposeImageTest, RunsConvertLikeSinglePixels) {
  // A fixed seed gives the same pixels on every run, so a failure can be repeated.
  std::mt19937 random(99);
  for (bool isAyuv : {true, false}) {
    // These opacities become levels 15, 7, 1 and 0. Even at level 0 ComposeImage is expected to
    // write the colours, with opacity 0 beside them.
    for (int opacity : {255, 127, 25, 10}) {
      CTestImage image(37, 6, 0, 0);
      // The counter and the current pixel live outside the row loop, so a run can continue from
      // the end of one row into the next.
      int left = 0;
      std::uint8_t pixel[4] = {};
      for (int y = 0; y < 6; ++y) {
        for (int x = 0; x < 37; ++x) {
          // A draw of 0 gives a single pixel and a draw of 19 gives twenty equal ones, because the
          // pixel that triggers the draw counts too.
          if (left-- <= 0) {
            left = static_cast<int>(random() % 20);
            for (std::uint8_t& byte : pixel) byte = static_cast<std::uint8_t>(random());
          }
          image.SetPixel(x, y, pixel[0], pixel[1], pixel[2], pixel[3]);
        }
      }
      CTestFrame frame(37, 6);
      ComposeImage(frame.bytes.data(), 0, 37, 6, image.View(), opacity, isAyuv);
      // The same integer scaling as expected of the composer, rounded down: 127 * 15 / 255 = 7.
      const int level = opacity * 15 / 255;
      for (int y = 0; y < 6; ++y) {
        for (int x = 0; x < 37; ++x) {
          ASSERT_EQ(frame.Word(x, y), ExpectedPixel(image.View().Row(y) + 4 * x, level, isAyuv))
              << isAyuv << " " << opacity << " at " << x << "," << y;
        }
      }
    }
  }
}

struct OpacityCase {
  int opacity;
  std::uint8_t alpha;
  std::uint8_t expected;
};

TEST(ComposeImageTest, OpacityTakesSixteenLevels) {
  // Values outside 0..255 act like the nearest end, so 1000 behaves as 255 and -5 as 0; INT_MAX
  // shows that the limit is applied before multiplying by 15. With alpha 128 at full opacity the
  // result is 15 * 128 >> 4 = 120.
  const OpacityCase kCases[] = {
      {255, 255, 239},  // never fully opaque
      {25, 255, 15},    // level 1
      {10, 255, 0},     // level 0
      {127, 255, 111},  // level 7
      {255, 128, 120}, {255, 0, 0}, {1000, 255, 239}, {-5, 255, 0}, {INT_MAX, 255, 239},
  };
  for (const OpacityCase& c : kCases) {
    for (bool isAyuv : {true, false}) {
      CTestImage image(4, 2, 0, 0);
      image.Fill(10, 20, 30, c.alpha);
      CTestFrame frame(4, 2);
      ComposeImage(frame.bytes.data(), 16, 4, 2, image.View(), c.opacity, isAyuv);
      EXPECT_EQ(frame.Pixel(0, 0)[3], c.expected) << c.opacity << " " << int(c.alpha);
    }
  }
}

TEST(ComposeImageTest, Argb32CopiesColourAndReplacesOpacity) {
  CTestImage image(4, 2, 0, 0);
  image.Fill(0x11, 0x22, 0x33, 0xFF);
  // A pixel with alpha 0 keeps its colour bytes in the frame. It has to replace the stale bytes
  // too, or leftovers from an earlier picture would show through.
  image.SetPixel(2, 1, 0x44, 0x55, 0x66, 0x00);
  CTestFrame frame(4, 2);
  ComposeImage(frame.bytes.data(), 16, 4, 2, image.View(), 255, false);
  EXPECT_EQ(frame.Word(0, 0), 0xEF332211u);
  EXPECT_EQ(frame.Word(2, 1), 0x00665544u);  // transparent pixels are written too
}

TEST(ComposeImageTest, RowsComeFromTheImageBottomUpward) {
  // 60 rows into a 30-row space at the top: the image's bottom 30 rows show.
  CTestImage image(4, 60, 0, 938);  // m = 450 on a 480-line frame
  image.FillNumbered();
  CTestFrame frame(8, 480);
  ComposeImage(frame.bytes.data(), 32, 8, 480, image.View(), 255, false);
  EXPECT_TRUE(frame.IsStale(1, 449));
  // Only 30 of the 60 rows fit below row 450, and the cut falls on the top of the image: frame row
  // f shows image row f - 420, so 479 shows 59 and 450 shows 30.
  EXPECT_EQ(frame.Pixel(2, 479)[1], 59);  // green holds the image row
  EXPECT_EQ(frame.Pixel(2, 450)[1], 30);
  EXPECT_EQ(frame.Pixel(2, 450)[0], 0);  // blue the image column; left = (8 - 4) / 2
  EXPECT_EQ(frame.Pixel(5, 450)[0], 3);
  EXPECT_TRUE(frame.IsStale(6, 450));
}

TEST(ComposeImageTest, WideImageLosesItsRightColumns) {
  // The image is wider than the frame, so it starts at column 0 instead of being centred. Columns
  // 0 to 7 are kept and 8 to 11 are dropped.
  CTestImage image(12, 2, 0, 0);
  image.FillNumbered();
  CTestFrame frame(8, 2);
  ComposeImage(frame.bytes.data(), 32, 8, 2, image.View(), 255, false);
  EXPECT_EQ(frame.Pixel(0, 0)[0], 0);
  EXPECT_EQ(frame.Pixel(7, 1)[0], 7);
}

// --- Placement ---------------------------------------------------------------------------------

struct PlacementCase {
  const char* name;
  int frameWidth, frameHeight, imageWidth, imageHeight, position, margin;
  // Given as left, top, right, bottom, with right and bottom just past the last pixel. An empty {}
  // is expected where nothing of the image would be visible.
  PlacementRect expected;
};

class PlacementTest : public ::testing::TestWithParam<PlacementCase> {};

TEST_P(PlacementTest, CentresAndKeepsMargin) {
  const PlacementCase& c = GetParam();
  SubtitleSettings settings{};
  settings.Position = c.position;
  settings.Margin = c.margin;
  const std::uint8_t pixel[4] = {};  // placement reads only the image's size
  const SubtitleImageView image{c.imageWidth, c.imageHeight, pixel, 0, &settings};
  // The odd start values prove that the rectangle is overwritten even when the result is empty.
  // The call still returns true then; false is kept for a view without an image.
  PlacementRect rect{1, 2, 3, 4};
  EXPECT_TRUE(ComputePlacement(c.frameWidth, c.frameHeight, image, rect));
  EXPECT_EQ(rect, c.expected) << rect.left << "," << rect.top << "," << rect.right << ","
                              << rect.bottom;
}

// For "Bottom", the margin is 30 * 480 / 1000 = 14 rows, the lower edge 480 - 1 - 14 = 465, the
// top 465 - 40 = 425 and the left edge (720 - 300) / 2 = 210. The bottom position leaves one extra
// row free even without a margin, which is why a one-line frame has no room at all. The INT_MAX
// cases need products and sums wider than 32 bits.
INSTANTIATE_TEST_SUITE_P(
    Rectangles, PlacementTest,
    ::testing::Values(
        PlacementCase{"Bottom", 720, 480, 300, 40, 1, 30, {210, 425, 510, 465}},
        PlacementCase{"Top", 720, 480, 300, 40, 0, 30, {210, 14, 510, 54}},
        PlacementCase{"OtherPositionIsTop", 720, 480, 300, 40, 7, 30, {210, 14, 510, 54}},
        PlacementCase{"NoMarginLeavesLastRow", 720, 480, 300, 40, 1, 0, {210, 439, 510, 479}},
        PlacementCase{
            "NegativeMarginCountsAsNone", 720, 480, 300, 40, 1, -50, {210, 439, 510, 479}},
        PlacementCase{"TopWithoutMargin", 720, 480, 300, 40, 0, 0, {210, 0, 510, 40}},
        PlacementCase{"OddSpareWidthTruncates", 721, 480, 300, 40, 1, 30, {210, 425, 510, 465}},
        PlacementCase{"TooWideIsCutOnTheRight", 720, 480, 800, 40, 1, 30, {0, 425, 720, 465}},
        PlacementCase{
            "TooHighAtTopIsCutAtFrameBottom", 720, 480, 300, 60, 0, 938, {210, 450, 510, 480}},
        PlacementCase{
            "TooHighAtBottomStartsAtRowZero", 720, 480, 300, 500, 1, 30, {210, 0, 510, 465}},
        PlacementCase{"WholeFrame", 16, 8, 16, 8, 0, 0, {0, 0, 16, 8}},
        PlacementCase{"MarginBeyondFrameAtTop", 720, 480, 300, 40, 0, 2000, {}},
        PlacementCase{"MarginBeyondFrameAtBottom", 720, 480, 300, 40, 1, 2000, {}},
        PlacementCase{"HugeMargin", 720, 480, 300, 40, 0, INT_MAX, {}},
        PlacementCase{"HugeImage", 720, 480, INT_MAX, INT_MAX, 0, 30, {0, 14, 720, 480}},
        PlacementCase{"OneLineFrameAtBottom", 720, 1, 300, 40, 1, 0, {}},
        PlacementCase{"NoFrame", 0, 0, 300, 40, 1, 30, {}},
        PlacementCase{"NegativeFrame", -720, -480, 300, 40, 0, 30, {}}),
    [](const auto& info) { return std::string(info.param.name); });

// On failure the rectangle is reset, so a caller that ignores the return value does not go on with
// old coordinates.
TEST(PlacementTest, NoImageIsNoPlacement) {
  PlacementRect rect{1, 2, 3, 4};
  EXPECT_FALSE(ComputePlacement(720, 480, SubtitleImageView{}, rect));
  EXPECT_EQ(rect, PlacementRect{});
}

// A null settings pointer gives the same rectangle as the bottom position with margin 30, the
// "Bottom" case above.
TEST(PlacementTest, ImageWithoutSettingsSitsAtTheDefaultPlace) {
  std::vector<std::uint8_t> bits(4 * 300 * 40);
  const SubtitleImageView image{300, 40, bits.data(), 4 * 300, nullptr};
  PlacementRect rect;
  EXPECT_TRUE(ComputePlacement(720, 480, image, rect));
  EXPECT_EQ(rect, (PlacementRect{210, 425, 510, 465}));
}

// --- Clearing ----------------------------------------------------------------------------------

TEST(ClearRectTest, ZeroesOnlyTheRectangle) {
  CTestFrame frame(8, 4);
  ClearRect(frame.bytes.data(), 0, 8, PlacementRect{2, 1, 5, 3});
  for (int y = 0; y < 4; ++y) {
    for (int x = 0; x < 8; ++x) {
      // Right and bottom are exclusive: columns 2 to 4 of rows 1 and 2 are cleared, six pixels in
      // all.
      const bool inside = x >= 2 && x < 5 && y >= 1 && y < 3;
      EXPECT_EQ(frame.IsCleared(x, y), inside) << x << "," << y;
    }
  }
}

TEST(ClearRectTest, StaysWithinWidthAndStride) {
  CTestFrame frame(8, 4);
  // A stride of 16 bytes holds only 4 of the 8 columns: row 0 is bytes 0..15.
  ClearRect(frame.bytes.data(), 16, 8, PlacementRect{-3, -1, 12, 1});
  EXPECT_TRUE(frame.IsCleared(0, 0));
  EXPECT_TRUE(frame.IsCleared(3, 0));
  EXPECT_TRUE(frame.IsStale(4, 0));
}

// --- Frames ------------------------------------------------------------------------------------

class ComposeFrameTest : public ::testing::Test {
 protected:
  // Composes in AYUV and passes the fixture's cache each time, so a second call with the same
  // frame sees what the first one left there. GoogleTest builds a new fixture for each test, so
  // the cache starts out empty.
  long Compose(CTestFrame& frame, const SubtitleImageView& image, bool changed = false,
               int opacity = 255) {
    return ComposeFrame(frame.bytes.data(), frame.Size(), frame.width, frame.height, true, opacity,
                        changed, image, cache_);
  }

  CBufferRectCache cache_;
  const SubtitleImageView noImage_{};
};

// The cache does not know this buffer yet, so its contents count as unknown and are wiped even
// though there is no image. The return value is the number of bytes the frame carries.
TEST_F(ComposeFrameTest, NewBufferIsClearedInFull) {
  CTestFrame frame(16, 8);
  EXPECT_EQ(Compose(frame, noImage_), frame.Size());
  for (int y = 0; y < 8; ++y) {
    for (int x = 0; x < 16; ++x) ASSERT_TRUE(frame.IsCleared(x, y)) << x << "," << y;
  }
}

TEST_F(ComposeFrameTest, UnchangedEmptyFrameIsNotClearedAndCarriesNothing) {
  CTestFrame frame(16, 8);
  Compose(frame, noImage_);
  frame.Pixel(3, 3)[0] = 0x5A;  // would vanish if the frame were cleared again
  // A return of 0 means that there is nothing new to send, not that the call failed.
  EXPECT_EQ(Compose(frame, noImage_), 0);
  EXPECT_EQ(frame.Pixel(3, 3)[0], 0x5A);
  EXPECT_EQ(Compose(frame, noImage_, true), frame.Size());  // a selection change is news
}

TEST_F(ComposeFrameTest, ImagePaintsItsRectangleAndClearsTheRest) {
  // The lower edge is 8 - 1 - 1 = 6, so the two rows are 4 and 5, and the four columns start at
  // (16 - 4) / 2 = 6.
  CTestImage image(4, 2, kPositionBottom, 125);  // m = 1: rows 4..5 of an 8-row frame
  image.Fill(255, 255, 255, 255);
  CTestFrame frame(16, 8);
  EXPECT_EQ(Compose(frame, image.View(), true), frame.Size());
  for (int y = 0; y < 8; ++y) {
    for (int x = 0; x < 16; ++x) {
      const bool inside = x >= 6 && x < 10 && y >= 4 && y < 6;
      // 0xEFFE8080 is white in AYUV at full level: A = 239, Y = 254, U = 128 and V = 128.
      EXPECT_EQ(frame.Word(x, y), inside ? 0xEFFE8080u : 0u) << x << "," << y;
    }
  }
  // The same picture again still carries its data.
  EXPECT_EQ(Compose(frame, image.View()), frame.Size());
}

// The cache remembers the rectangle last painted in a buffer. When the next picture sits
// elsewhere, the old pixels must be cleared, or both images would show. Here the bottom image
// takes rows 5 and 6, the top one rows 0 and 1.
TEST_F(ComposeFrameTest, MovedImageClearsItsOldRectangle) {
  CTestImage bottom(4, 2, kPositionBottom, 0);
  CTestImage top(4, 2, 0, 0);
  bottom.Fill(255, 255, 255, 255);
  top.Fill(255, 255, 255, 255);
  CTestFrame frame(16, 8);
  Compose(frame, bottom.View());
  EXPECT_FALSE(frame.IsCleared(6, 6));
  Compose(frame, top.View());
  EXPECT_TRUE(frame.IsCleared(6, 6));
  EXPECT_FALSE(frame.IsCleared(6, 0));
  // Dropping the image clears it and tells so; after that nothing is sent.
  EXPECT_EQ(Compose(frame, noImage_), frame.Size());
  EXPECT_TRUE(frame.IsCleared(6, 0));
  EXPECT_EQ(Compose(frame, noImage_), 0);
}

TEST_F(ComposeFrameTest, ZeroOpacityKeepsTheRectangleAsItWas) {
  CTestImage image(16, 8, 0, 0);  // the whole frame: a new buffer needs no clearing
  image.Fill(255, 255, 255, 255);
  CTestFrame frame(16, 8);
  // At opacity 0 ComposeFrame leaves the image's rectangle unwritten, unlike ComposeImage, which
  // writes pixels with opacity 0. The call still returns the full size, so the return value does
  // not prove that pixels were written.
  EXPECT_EQ(Compose(frame, image.View(), true, 0), frame.Size());
  EXPECT_TRUE(frame.IsStale(0, 0));
  EXPECT_TRUE(frame.IsStale(15, 7));
}

TEST_F(ComposeFrameTest, EachBufferIsTrackedOnItsOwn) {
  CTestFrame first(16, 8);
  CTestFrame second(16, 8);
  EXPECT_EQ(Compose(first, noImage_), first.Size());
  EXPECT_EQ(Compose(second, noImage_), second.Size());
  EXPECT_EQ(Compose(first, noImage_), 0);
  EXPECT_EQ(Compose(second, noImage_), 0);
  // One entry is kept per buffer, not per call: four calls on two buffers leave two entries.
  EXPECT_EQ(cache_.Size(), 2u);
  cache_.Clear();
  // After Clear the buffer is unknown again. Making it stale first lets the last check tell a real
  // wipe from zeros left over from before.
  std::fill(first.bytes.begin(), first.bytes.end(), kStale);
  EXPECT_EQ(Compose(first, noImage_), first.Size());
  EXPECT_TRUE(first.IsCleared(15, 7));
}

// An image kept over many frames is converted once; what the frames get must
// still be exactly what a fresh conversion gives, at every change of the
// image (a new drawing, at the same address too), the opacity or the format.
TEST_F(ComposeFrameTest, ReusedConversionEqualsAFreshOne) {
  CTestImage image(12, 6);
  image.FillNumbered();
  struct Step {
    std::uint64_t generation;
    int opacity;
    bool isAyuv;
    bool redraw;  // new pixels in the same memory
  };
  // The steps change one thing at a time: nothing, opacity, format, then the drawing under a new
  // generation, and after that generation, opacity and format together. The last step redraws
  // under generation 0, which must not bring back older pixels.
  const Step kSteps[] = {{1, 255, true, false},  {1, 255, true, false}, {1, 127, true, false},
                         {1, 127, false, false}, {2, 127, false, true}, {2, 127, false, false},
                         {3, 255, true, true},   {0, 255, true, true}};
  CTestFrame cached(40, 30);
  for (const Step& step : kSteps) {
    // The blue value follows the generation, 80, 120 and then 0, so a conversion kept from an
    // earlier drawing cannot match by chance.
    if (step.redraw) image.Fill(std::uint8_t(step.generation * 40), 9, 200, 180);
    SubtitleImageView view = image.View();
    view.generation = step.generation;
    ComposeFrame(cached.bytes.data(), cached.Size(), cached.width, cached.height, step.isAyuv,
                 step.opacity, false, view, cache_);
    CTestFrame fresh(40, 30);
    // A new cache for each step holds no earlier conversion, so this side has to convert from the
    // image's current pixels.
    CBufferRectCache none;
    ComposeFrame(fresh.bytes.data(), fresh.Size(), fresh.width, fresh.height, step.isAyuv,
                 step.opacity, false, image.View(), none);
    ASSERT_EQ(cached.bytes, fresh.bytes) << "generation " << step.generation << ", opacity "
                                         << step.opacity << (step.isAyuv ? ", AYUV" : ", ARGB");
  }
}

// A fade's frames reuse the image converted at full opacity and make only the
// alphas again: every level must give the pixels the converter itself gives
// (the uncached ComposeImage), with odd widths for the single-pixel tail.
TEST_F(ComposeFrameTest, FadeFramesEqualAFreshConversionAtEveryLevel) {
  std::mt19937 random(5);
  for (bool isAyuv : {true, false}) {
    CTestImage image(38, 6);
    // The four random calls are arguments of a single call, so their order may differ between
    // compilers. The comparison does not depend on it, because both paths read the same image.
    for (int y = 0; y < 6; ++y)
      for (int x = 0; x < 38; ++x)
        image.SetPixel(x, y, static_cast<std::uint8_t>(random()),
                       static_cast<std::uint8_t>(random()), static_cast<std::uint8_t>(random()),
                       static_cast<std::uint8_t>(random()));
    SubtitleImageView view = image.View();
    view.generation = 7;
    CBufferRectCache cache;
    CTestFrame cached(41, 30);  // one buffer, as the allocator hands out the same ones
    // Steps of 17 lower the level by exactly one, since 17 * 15 / 255 = 1, so levels 15 down to 1
    // are each visited once. Opacity 0 is left out because ComposeFrame then keeps the rectangle's
    // old pixels, while ComposeImage writes it.
    for (int opacity = 255; opacity > 0; opacity -= 17) {
      ComposeFrame(cached.bytes.data(), cached.Size(), cached.width, cached.height, isAyuv, opacity,
                   true, view, cache);
      CTestFrame direct(41, 30);
      // ComposeImage writes only the image's rectangle, so the surroundings are zeroed by hand to
      // match a frame that ComposeFrame has cleared.
      std::fill(direct.bytes.begin(), direct.bytes.end(), std::uint8_t{0});
      ComposeImage(direct.bytes.data(), 0, direct.width, direct.height, view, opacity, isAyuv);
      ASSERT_EQ(cached.bytes, direct.bytes)
          << "opacity " << opacity << (isAyuv ? " AYUV" : " ARGB");
    }
  }
}

TEST_F(ComposeFrameTest, Argb32FrameTakesTheImageBytes) {
  CTestImage image(4, 2, 0, 0);
  image.Fill(0x11, 0x22, 0x33, 0xFF);
  CTestFrame frame(4, 2);
  EXPECT_EQ(
      ComposeFrame(frame.bytes.data(), frame.Size(), 4, 2, false, 255, true, image.View(), cache_),
      frame.Size());
  EXPECT_EQ(frame.Word(3, 1), 0xEF332211u);
}

// A frame in a renderer's surface: the picture lands where the layout puts
// it, rows bottom-up when the layout says so, and nothing else is touched;
// every frame carries the whole surface, the unchanged ones too.
TEST_F(ComposeFrameTest, SurfaceLayoutPlacesThePictureAndItsRows) {
  struct Case {
    const char* name;
    // Columns and rows of the offset are counted in pixels, rowBytes in bytes: 96 bytes hold 24
    // pixels, which leaves room for the 16 of the picture starting at column 5.
    FrameLayout layout;  // rowBytes, surfaceRows, left, top, bottomUp
  };
  const Case cases[] = {
      {"packed top-down", {64, 8, 0, 0, false}},
      {"packed bottom-up", {64, 8, 0, 0, true}},
      {"wider and taller, top-down, at an offset", {96, 11, 5, 2, false}},
      {"wider and taller, bottom-up, at an offset", {96, 11, 5, 2, true}},
  };
  CTestImage image(4, 2, kPositionBottom, 0);  // picture rows 5..6 of 8, columns 6..9
  image.FillNumbered();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CBufferRectCache cache;
    const FrameLayout& l = c.layout;
    std::vector<std::uint8_t> surface(l.SurfaceBytes(), kStale);
    const long size = static_cast<long>(surface.size());
    EXPECT_EQ(ComposeFrameIn(surface.data(), size, l, 16, 8, false, 255, true, image.View(), cache),
              size);
    // Each surface pixel is mapped back to its place in the picture. Bottom-up with 11 rows and a
    // top offset of 2, surface row 8 is picture row 11 - 1 - 8 - 2 = 0 and surface row 1 is
    // picture row 7; rows 0, 9 and 10 lie outside and must stay stale.
    for (int row = 0; row < l.surfaceRows; ++row) {
      for (int column = 0; column < l.rowBytes / 4; ++column) {
        // The surface pixel's place in the picture.
        const int y = l.bottomUp ? l.surfaceRows - 1 - row - l.top : row - l.top;
        const int x = column - l.left;
        const std::uint8_t* pixel =
            &surface[static_cast<std::size_t>(row * l.rowBytes + column * 4)];
        if (x < 0 || x >= 16 || y < 0 || y >= 8) {
          ASSERT_EQ(pixel[3], kStale) << "outside the picture: " << column << "," << row;
        } else if (x >= 6 && x < 10 && y >= 5 && y < 7) {
          ASSERT_EQ(pixel[0], x - 6) << x << "," << y;  // image column
          ASSERT_EQ(pixel[1], y - 5) << x << "," << y;  // image row, top first
          ASSERT_EQ(pixel[3], 239);
        } else {
          ASSERT_EQ(pixel[3], 0) << x << "," << y;
        }
      }
    }
    const SubtitleImageView none{};
    // This call removes the image, so its return value is not checked. The next one finds nothing
    // changed and must still return the full size, where ComposeFrame would return 0.
    ComposeFrameIn(surface.data(), size, l, 16, 8, false, 255, false, none, cache);
    EXPECT_EQ(ComposeFrameIn(surface.data(), size, l, 16, 8, false, 255, false, none, cache), size)
        << "an unchanged frame is whole too";
    EXPECT_EQ(ComposeFrameIn(surface.data(), size - 1, l, 16, 8, false, 255, true, none, cache), 0)
        << "a buffer short of the surface";
  }
  CBufferRectCache cache;
  std::vector<std::uint8_t> surface(96 * 11, kStale);
  const FrameLayout misfit{96, 11, 10, 4, false};  // 10 + 16 > 24 columns, 4 + 8 > 11 rows
  EXPECT_EQ(
      ComposeFrameIn(surface.data(), 96 * 11, misfit, 16, 8, true, 255, true, image.View(), cache),
      0);
  // Row size times rows past any buffer, even where the product wraps around.
  // 2^(bits - 3) bytes a row times 8 rows is 2^bits: 0 once wrapped.
  const FrameLayout huge{std::numeric_limits<std::ptrdiff_t>::max() / 4 + 1, 8, 0, 0, false};
  EXPECT_EQ(
      ComposeFrameIn(surface.data(), 96 * 11, huge, 16, 8, true, 255, true, image.View(), cache),
      0);
  // Both rejected layouts share this surface, so one check shows that neither call wrote a byte
  // before giving up.
  EXPECT_TRUE(
      std::all_of(surface.begin(), surface.end(), [](std::uint8_t b) { return b == kStale; }));
}

TEST_F(ComposeFrameTest, PaddedRowsKeepTheirPadding) {
  CTestImage image(4, 2, 0, 0);
  image.Fill(255, 255, 255, 255);
  // The row size is not passed in but follows from the buffer size: 640 bytes / 8 rows = 80, of
  // which the picture uses 64 and the last 16 are padding.
  std::vector<std::uint8_t> bytes(8 * 80, kStale);  // 16 pixels wide, 80-byte rows
  EXPECT_EQ(ComposeFrame(bytes.data(), 8 * 80, 16, 8, true, 255, true, image.View(), cache_),
            8 * 80);
  for (int y = 0; y < 8; ++y) {
    for (int i = 0; i < 80; ++i) {
      const std::uint8_t byte = bytes[y * 80 + i];
      if (i >= 64) {
        ASSERT_EQ(byte, kStale) << y << "," << i;
      } else if (y >= 2) {
        ASSERT_EQ(byte, 0) << y << "," << i;
      }
    }
  }
  // Row 1 starts at byte 80, the image at column (16 - 4) / 2 = 6, and Y is the third byte of an
  // AYUV pixel.
  EXPECT_EQ(bytes[80 + 6 * 4 + 2], 254);  // Y of the image's second row
}

// --- Buffers that do not fit the frame ---------------------------------------------------------

constexpr std::size_t kGuard = 64;

// A buffer of `size` bytes between two guard areas; everything starts stale.
// --- Layers: several entries in one frame ----------------------------------------------------

struct LayerCase {
  const char* name;
  // The first number of a place follows the numeric keypad: 1, 2 and 3 are left, centre and right
  // at the bottom, 5 the middle and 8 the top centre. An empty place takes position and margin
  // from the image's settings.
  std::vector<LayerPlace> places;  // one 100 x 20 image each
  int position;                    // the settings' Position, Margin 30 on 480 lines (14 rows)
  // One rectangle per place, in the same order; an empty one stands for a layer that falls outside
  // the frame.
  std::vector<PlacementRect> rects;
};

TEST(PlaceLayersTest, StacksAtEachPlaceAndKeepsPlacesApart) {
  // Layers at the same place with the same margin form a stack, and different places ignore each
  // other. On the sides the 14-row margin also serves as the distance in columns: 14 on the left
  // and 720 - 14 - 100 = 606 on the right. In the middle two layers are 40 rows high and start at
  // (480 - 40) / 2 = 220. Margin 990 begins at row 475, so the first layer keeps 5 rows and the
  // second none.
  const LayerCase kCases[] = {
      {"one at the bottom is placed as before", {{}}, kPositionBottom, {{310, 445, 410, 465}}},
      {"two at the bottom: the first nearest the edge",
       {{}, {}},
       kPositionBottom,
       {{310, 445, 410, 465}, {310, 425, 410, 445}}},
      {"two at the top: the first nearest the edge",
       {{}, {}},
       0,
       {{310, 14, 410, 34}, {310, 34, 410, 54}}},
      {"a sign at the top over a line at the bottom",
       {{}, {8, kMarginFromSettings}},
       kPositionBottom,
       {{310, 445, 410, 465}, {310, 14, 410, 34}}},
      {"bottom centre written out is the settings' bottom",
       {{2, kMarginFromSettings}, {}},
       kPositionBottom,
       {{310, 445, 410, 465}, {310, 425, 410, 445}}},
      {"left and right at the bottom stand side by side",
       {{1, kMarginFromSettings}, {3, kMarginFromSettings}},
       kPositionBottom,
       {{14, 445, 114, 465}, {606, 445, 706, 465}}},
      {"the middle centres the stack",
       {{5, kMarginFromSettings}, {5, kMarginFromSettings}},
       kPositionBottom,
       {{310, 220, 410, 240}, {310, 240, 410, 260}}},
      {"a margin of its own is a place of its own",
       {{2, 100}, {}},
       kPositionBottom,
       {{310, 411, 410, 431}, {310, 445, 410, 465}}},
      {"a stack beyond the frame's top is cut",
       {{8, 990}, {8, 990}},
       kPositionBottom,
       {{310, 475, 410, 480}, {}}},
  };
  for (const LayerCase& c : kCases) {
    // Each view points into its image, and a CTestImage cannot be moved, so the images sit behind
    // unique_ptr. The vector can then grow without changing their addresses, and it lives until
    // PlaceLayers has run.
    std::vector<std::unique_ptr<CTestImage>> images;
    std::vector<OverlayLayer> layers;
    for (const LayerPlace& place : c.places) {
      images.push_back(std::make_unique<CTestImage>(100, 20, c.position));
      layers.push_back({images.back()->View(), 255, place});
    }
    std::vector<PlacementRect> rects;
    PlaceLayers(720, 480, layers.data(), layers.size(), rects);
    ASSERT_EQ(rects.size(), c.rects.size()) << c.name;
    for (std::size_t i = 0; i < rects.size(); ++i) {
      EXPECT_EQ(rects[i].left, c.rects[i].left) << c.name << ", layer " << i;
      EXPECT_EQ(rects[i].top, c.rects[i].top) << c.name << ", layer " << i;
      EXPECT_EQ(rects[i].right, c.rects[i].right) << c.name << ", layer " << i;
      EXPECT_EQ(rects[i].bottom, c.rects[i].bottom) << c.name << ", layer " << i;
    }
  }
}

class ComposeLayersTest : public ::testing::Test {
 protected:
  // Composes in ARGB32, so the image's colour bytes pass through unchanged and byte 3 of each
  // pixel shows its layer's level.
  long Compose(CTestFrame& frame, const std::vector<OverlayLayer>& layers, bool changed = false) {
    return ComposeLayers(frame.bytes.data(), frame.Size(), frame.width, frame.height, false,
                         layers.data(), layers.size(), changed, cache_);
  }
  CBufferRectCache cache_;
};

// One layer makes the same frame, byte for byte, as the single-image path.
TEST_F(ComposeLayersTest, OneLayerIsTheFrameOfOneImage) {
  CTestImage image(40, 10);
  image.FillNumbered();
  for (const bool isAyuv : {true, false}) {
    CTestFrame single(160, 120);
    CTestFrame layered(160, 120);
    // Each path gets a cache of its own. With a shared one, the second composition could reuse
    // what the first had stored, and the test would no longer compare two full paths.
    CBufferRectCache singleCache;
    CBufferRectCache layeredCache;
    ComposeFrame(single.bytes.data(), single.Size(), 160, 120, isAyuv, 200, true, image.View(),
                 singleCache);
    const OverlayLayer layer{image.View(), 200, LayerPlace{}};
    ComposeLayers(layered.bytes.data(), layered.Size(), 160, 120, isAyuv, &layer, 1, true,
                  layeredCache);
    EXPECT_EQ(single.bytes, layered.bytes) << (isAyuv ? "AYUV" : "ARGB32");
  }
}

TEST_F(ComposeLayersTest, StackedLayersEachTakeTheirOpacity) {
  CTestImage first(20, 4);
  CTestImage second(20, 4);
  first.Fill(255, 255, 255, 255);
  second.Fill(255, 255, 255, 255);
  CTestFrame frame(40, 40);
  // Margin 30 on 40 lines: 1 row, and the row above it stays clear; the
  // first sits on rows 34-37, the second on 30-33.
  EXPECT_EQ(Compose(frame, {{first.View(), 255, {}}, {second.View(), 127, {}}}), frame.Size());
  EXPECT_EQ(frame.Pixel(20, 37)[3], 239);
  EXPECT_EQ(frame.Pixel(20, 34)[3], 239);
  // Opacity 127 is level 7, so an alpha of 255 becomes 1785 / 16 = 111, while the layer below it
  // keeps 239.
  EXPECT_EQ(frame.Pixel(20, 33)[3], 7 * 255 / 16);
  EXPECT_EQ(frame.Pixel(20, 30)[3], 7 * 255 / 16);
  EXPECT_TRUE(frame.IsCleared(20, 29));
  EXPECT_TRUE(frame.IsCleared(20, 38));
}

// When the second layer goes, its rectangle is cleared; the first stays.
TEST_F(ComposeLayersTest, ALayerThatGoesIsCleared) {
  CTestImage first(20, 4);
  CTestImage second(20, 4);
  first.Fill(255, 255, 255, 255);
  second.Fill(255, 255, 255, 255);
  CTestFrame frame(40, 40);
  // Both layers' rectangles are now remembered for this buffer, rows 34 to 37 and rows 30 to 33.
  // The second call supplies only the first layer, so the cache is what tells that rows 30 to 33
  // need clearing.
  Compose(frame, {{first.View(), 255, {}}, {second.View(), 255, {}}});
  ASSERT_NE(frame.Pixel(20, 31)[3], 0);
  EXPECT_EQ(Compose(frame, {{first.View(), 255, {}}}), frame.Size());
  EXPECT_TRUE(frame.IsCleared(20, 31));
  EXPECT_EQ(frame.Pixel(20, 36)[3], 239);
}

// Layers at places whose rectangles meet: each pixel keeps the more opaque
// of the two, and what neither covers is transparent.
TEST_F(ComposeLayersTest, MeetingLayersKeepTheMoreOpaquePixel) {
  CTestImage wide(40, 4, kPositionBottom, 0);
  CTestImage left(10, 4, kPositionBottom, 0);
  wide.Fill(0, 0, 0, 0);
  wide.SetPixel(30, 0, 255, 255, 255, 255);  // to the right of the left one
  left.Fill(255, 255, 255, 255);
  CTestFrame frame(40, 10);
  // Both at the bottom edge, margin 0: the wide one centred, the other at the left.
  Compose(frame, {{wide.View(), 255, {2, 0}}, {left.View(), 255, {1, 0}}});
  EXPECT_EQ(frame.Pixel(5, 6)[3], 239) << "the left one over the wide one's clear pixels";
  EXPECT_EQ(frame.Pixel(30, 5)[3], 239) << "the wide one's pixel stays";
  EXPECT_EQ(frame.Pixel(20, 6)[3], 0);
}

// Puts kGuard bytes before and after the area handed to the composer, so a write a little outside
// lands in memory the test owns and can be seen, instead of corrupting the heap.
struct CGuardedBuffer {
  explicit CGuardedBuffer(std::size_t size) : bytes(size + 2 * kGuard, kStale) {}
  std::uint8_t* Data() { return bytes.data() + kGuard; }
  bool GuardsIntact() const {
    // Walks both guard areas at once, the front one forwards and the rear one backwards from the
    // last byte.
    for (std::size_t i = 0; i < kGuard; ++i) {
      if (bytes[i] != kStale || bytes[bytes.size() - 1 - i] != kStale) return false;
    }
    return true;
  }
  // Stricter than GuardsIntact: the area in between must be stale too.
  bool Untouched() const {
    for (std::uint8_t b : bytes) {
      if (b != kStale) return false;
    }
    return true;
  }
  std::vector<std::uint8_t> bytes;
};

struct UnfitCase {
  const char* name;
  int width, height;
  long size;
};

TEST(ComposeFrameSafetyTest, BufferThatCannotHoldTheFrameIsLeftAlone) {
  // The memory is 512 bytes in each case, just right for 16 x 8 pixels, so a case fails only
  // through the numbers it passes. In the first one a row gets 320 / 8 = 40 bytes where 64 are
  // needed. For INT_MAX columns, four bytes each no longer fit in 32 bits, so the comparison must
  // be made in a wider type or without that product.
  const UnfitCase kCases[] = {
      {"StrideBelowFourTimesWidth", 16, 8, 8 * 40},
      {"FewerBytesThanRows", 16, 8, 5},
      {"NoRows", 16, 0, 512},
      {"NoColumns", 0, 8, 512},
      {"NegativeHeight", 16, -8, 512},
      {"NegativeWidth", -16, 8, 512},
      {"NegativeSize", 16, 8, -512},
      {"NoBytes", 16, 8, 0},
      {"HugeWidth", INT_MAX, 8, 512},
  };
  CTestImage image(4, 2, 0, 0);
  image.Fill(255, 255, 255, 255);
  for (const UnfitCase& c : kCases) {
    // A forced change must not get past the size check either.
    for (bool changed : {false, true}) {
      CGuardedBuffer buffer(512);
      CBufferRectCache cache;
      EXPECT_EQ(ComposeFrame(buffer.Data(), c.size, c.width, c.height, true, 255, changed,
                             image.View(), cache),
                0)
          << c.name;
      EXPECT_TRUE(buffer.Untouched()) << c.name;
    }
  }
  CBufferRectCache cache;
  EXPECT_EQ(ComposeFrame(nullptr, 512, 16, 8, true, 255, true, image.View(), cache), 0);
}

TEST(ComposeImageSafetyTest, StrideOfZeroMeansPackedRows) {
  CTestImage image(4, 2, 0, 0);
  image.Fill(255, 255, 255, 255);
  CGuardedBuffer buffer(4 * 4 * 2);
  ComposeImage(buffer.Data(), 0, 4, 2, image.View(), 255, true);
  EXPECT_TRUE(buffer.GuardsIntact());
  // The last of the 8 pixels is bytes 28 to 31, and its Y is byte 30. Finding white there shows
  // that the second row was placed 16 bytes after the first.
  EXPECT_EQ(buffer.Data()[4 * 4 * 2 - 2], 254);  // Y of the last pixel
}

TEST(ComposeImageSafetyTest, NarrowStrideIsNotOverrun) {
  CTestImage image(16, 8, 0, 0);
  image.Fill(255, 255, 255, 255);
  // Writing all 16 columns would take the last row, which starts at byte 140, up to byte 204, 44
  // bytes past the end and inside the 64-byte guard.
  CGuardedBuffer buffer(8 * 20);  // 5 of the 16 columns fit a row
  ComposeImage(buffer.Data(), 20, 16, 8, image.View(), 255, true);
  ClearRect(buffer.Data(), 20, 16, PlacementRect{0, 0, 16, 8});
  EXPECT_TRUE(buffer.GuardsIntact());
}

// Random frame sizes, buffer sizes, images, margins and opacities, all through one
// cache and one buffer address, so stale rectangles of other frame sizes occur too.
// Whatever comes, only the frame's rows and columns of the buffer are written.
TEST(ComposeFrameSafetyTest, RandomGeometryStaysInsideTheFrame) {
  std::mt19937 random(12345);
  // Both ends are included, and high must not be below low. Taking the remainder of the
  // generator's raw output gives the same numbers with any standard library, which the library's
  // distribution classes do not promise.
  auto between = [&random](int low, int high) {
    return low + static_cast<int>(random() % static_cast<unsigned>(high - low + 1));
  };
  // The largest frame, 48 x 24, needs 4608 bytes. The 64 extra ones allow rows with padding and
  // bytes left over after the last row.
  constexpr std::size_t kCapacity = 4 * 48 * 24 + 64;
  CGuardedBuffer buffer(kCapacity);
  CBufferRectCache cache;
  for (int i = 0; i < 5000; ++i) {
    const int width = between(-2, 48);
    const int height = between(-2, 24);
    const long size = between(-8, static_cast<int>(kCapacity));
    // Drawn one by one: the order of a call's arguments differs between compilers.
    const int imageWidth = between(1, 64);
    const int imageHeight = between(1, 40);
    const int position = between(0, 1);
    const int margin = between(-1200, 1200);
    const bool hasImage = between(0, 3) != 0;
    const bool isAyuv = between(0, 1) == 1;
    const int opacity = between(-20, 300);
    const bool changed = between(0, 1) == 1;
    CTestImage image(imageWidth, imageHeight, position, margin);
    image.FillNumbered();
    // The buffer is made stale again while the cache keeps its memory of it. So the pixels inside
    // the frame cannot be predicted here, and only the bytes outside it are checked.
    std::fill(buffer.bytes.begin(), buffer.bytes.end(), kStale);
    const long length = ComposeFrame(buffer.Data(), size, width, height, isAyuv, opacity, changed,
                                     hasImage ? image.View() : SubtitleImageView{}, cache);
    ASSERT_TRUE(buffer.GuardsIntact()) << i;
    // The rule a buffer has to meet, written out independently of the composer. The checks before
    // the division also keep a height of 0 from being divided by, and 4L does the product in long.
    const bool fits = width > 0 && height > 0 && size > 0 && size / height >= 4L * width;
    if (!fits) {
      ASSERT_EQ(length, 0) << i;
      ASSERT_TRUE(buffer.Untouched()) << i;
      continue;
    }
    ASSERT_TRUE(length == 0 || length == size) << i;
    const long stride = size / height;
    // Runs over the whole capacity, not just the size passed in, so row padding, the remainder
    // after the last row and the unused end of the buffer are all covered.
    for (std::size_t at = 0; at < kCapacity; ++at) {
      const long row = static_cast<long>(at) / stride;
      const long column = static_cast<long>(at) % stride;
      if (row >= height || column >= 4L * width) {
        ASSERT_EQ(buffer.Data()[at], kStale) << i << " byte " << at;
      }
    }
  }
}

// --- Fades -------------------------------------------------------------------------------------

struct FadeCase {
  const char* name;
  FadeState state;
  // Signed and 64 bits wide, while start and end are unsigned 32-bit values; mixing the two
  // carelessly would turn a negative time into a huge one.
  std::int64_t now;  // a delay not yet passed makes it negative
  std::uint32_t start, end;
  int alpha;
  int expected;
};

TEST(FadeOpacityTest, RampsOverThreeHundredMilliseconds) {
  // Fading in runs over the 300 ms before start, fading out over the 300 ms after end, and results
  // are rounded down: at 9850 it is 255 * 150 / 300 = 127. A start of 100 puts the ramp's
  // beginning at -200, so time 0 gives 255 * 200 / 300 = 170. The time 1 << 33 would become 0 if
  // cut to 32 bits and wrongly count as before the end. INT_MAX needs a 64-bit product.
  const FadeCase kCases[] = {
      {"InAtRampStart", kFadeIn, 9700, 10000, 12500, 255, 0},
      {"InHalfway", kFadeIn, 9850, 10000, 12500, 255, 127},
      {"InAtStart", kFadeIn, 10000, 10000, 12500, 255, 255},
      {"InJustBeforeStart", kFadeIn, 9999, 10000, 12500, 255, 254},
      {"InHalfwayAtLowAlpha", kFadeIn, 9850, 10000, 12500, 127, 63},
      {"InPastStartIsCapped", kFadeIn, 10200, 10000, 12500, 255, 255},
      {"InBeforeRampIsTransparent", kFadeIn, 9000, 10000, 12500, 255, 0},
      {"InAcrossZero", kFadeIn, 0, 100, 2000, 255, 170},
      {"InBelowZero", kFadeIn, -150, 0, 2000, 255, 127},
      {"InFarBelowZeroIsTransparent", kFadeIn, -5000, 0, 2000, 255, 0},
      {"OutFarAfterTheTopIsTransparent", kFadeOut, std::int64_t{1} << 33, 0, 2000, 255, 0},
      {"OutAtEnd", kFadeOut, 12500, 10000, 12500, 255, 255},
      {"OutHalfway", kFadeOut, 12650, 10000, 12500, 255, 127},
      {"OutLastMillisecond", kFadeOut, 12799, 10000, 12500, 255, 0},
      {"OutAtRampEnd", kFadeOut, 12800, 10000, 12500, 255, 0},
      {"OutAfterRampIsTransparent", kFadeOut, 13500, 10000, 12500, 255, 0},
      {"OutBeforeEndIsCapped", kFadeOut, 12400, 10000, 12500, 255, 255},
      {"NotFading", kFadeNone, 0, 10000, 12500, 204, 204},
      {"BothBitsIsNoRamp", static_cast<FadeState>(kFadeBoth), 9850, 10000, 12500, 204, 204},
      {"HugeAlphaDoesNotOverflow", kFadeIn, 9850, 10000, 12500, INT_MAX, INT_MAX / 2},
  };
  for (const FadeCase& c : kCases) {
    EXPECT_EQ(FadeOpacity(c.state, c.now, c.start, c.end, c.alpha), c.expected) << c.name;
  }
}

// The fade an entry is found in counts only where the user's fade mode has
// its bit.
TEST(AllowedFadeTest, MasksTheFoundFadeWithTheFadeMode) {
  struct Case {
    FadeState found;
    std::int32_t fadeMode;
    FadeState shown;
  };
  // Bit 1 of the mode allows fading in and bit 2 fading out. A fade whose bit is missing becomes
  // kFadeNone, for which FadeOpacity returns the alpha unchanged, so the entry shows without a
  // ramp.
  const Case cases[] = {
      {kFadeIn, 0, kFadeNone}, {kFadeIn, 1, kFadeIn},     {kFadeIn, 2, kFadeNone},
      {kFadeIn, 3, kFadeIn},   {kFadeOut, 1, kFadeNone},  {kFadeOut, 2, kFadeOut},
      {kFadeOut, 3, kFadeOut}, {kFadeNone, 3, kFadeNone},
  };
  for (const Case& c : cases)
    EXPECT_EQ(AllowedFade(c.found, c.fadeMode), c.shown) << c.found << " in mode " << c.fadeMode;
}

}  // namespace
}  // namespace zorvi
