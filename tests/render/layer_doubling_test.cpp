// Doubling the half-size effect layer: GDI+'s bilinear sampling, the colour
// weighed by alpha, the edge held.
#include "render/layer_doubling.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

namespace zorvi {
namespace {

using Pixel = std::array<std::uint8_t, 4>;  // B, G, R, A

struct Layer {
  int width;
  int height;
  std::vector<Pixel> pixels;  // row after row
};

// The image the layer doubles into, as rows of pixels.
std::vector<Pixel> Doubled(const Layer& layer, int padding = 0) {
  // A stride wider than the row, as a bitmap's may be.
  const std::ptrdiff_t layerStride = 4 * (layer.width + padding);
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(layerStride) * layer.height, 0xCD);
  for (int y = 0; y < layer.height; ++y)
    for (int x = 0; x < layer.width; ++x)
      for (int c = 0; c < 4; ++c)
        bytes[static_cast<std::size_t>(y * layerStride + 4 * x + c)] =
            layer
                .pixels[static_cast<std::size_t>(y * layer.width + x)][static_cast<std::size_t>(c)];
  const int width = 2 * layer.width;
  const std::ptrdiff_t imageStride = 4 * (width + padding);
  std::vector<std::uint8_t> image(static_cast<std::size_t>(imageStride) * 2 * layer.height, 0xEE);
  DoubleLayer(bytes.data(), layer.width, layer.height, layerStride, image.data(), imageStride);
  std::vector<Pixel> out;
  for (int y = 0; y < 2 * layer.height; ++y)
    for (int x = 0; x < width; ++x) {
      Pixel p;
      for (int c = 0; c < 4; ++c)
        p[static_cast<std::size_t>(c)] =
            image[static_cast<std::size_t>(y * imageStride + 4 * x + c)];
      out.push_back(p);
    }
  return out;
}

constexpr Pixel kClear{0, 0, 0, 0};
constexpr Pixel kEffect{2, 2, 2, 255};

TEST(DoubleLayerTest, OneOpaquePixelSpreadsByTheBilinearWeights) {
  Layer layer{3, 3, std::vector<Pixel>(9, kClear)};
  layer.pixels[4] = kEffect;
  const std::vector<Pixel> image = Doubled(layer);
  // Image pixel alphas of the 6x6 image: the pixel itself where both axes
  // fall on it, halfway pixels beside it, quarter ones at its corners.
  const int expected[6][6] = {{0, 0, 0, 0, 0, 0},       {0, 64, 128, 64, 0, 0},
                              {0, 128, 255, 128, 0, 0}, {0, 64, 128, 64, 0, 0},
                              {0, 0, 0, 0, 0, 0},       {0, 0, 0, 0, 0, 0}};
  for (int y = 0; y < 6; ++y)
    for (int x = 0; x < 6; ++x) {
      const Pixel& p = image[static_cast<std::size_t>(y * 6 + x)];
      EXPECT_EQ(p[3], expected[y][x]) << x << "," << y;
      if (p[3] != 0)
        EXPECT_EQ(p, (Pixel{2, 2, 2, p[3]})) << "the colour stays the effect's";
      else
        EXPECT_EQ(p, kClear);
    }
}

TEST(DoubleLayerTest, ColoursMixByWeightAndAlpha) {
  struct Case {
    const char* name;
    Pixel left, right;
    Pixel halfway;  // the image pixel between them
  };
  const Case kCases[] = {
      {"uniform stays as it is", {10, 20, 30, 255}, {10, 20, 30, 255}, {10, 20, 30, 255}},
      {"red beside blue, half and half", {0, 0, 255, 255}, {255, 0, 0, 255}, {128, 0, 128, 255}},
      // A transparent neighbour thins the alpha but darkens nothing.
      {"white beside clear", {255, 255, 255, 255}, kClear, {255, 255, 255, 128}},
      {"half-transparent beside opaque",
       {0, 0, 0, 128},
       {200, 200, 200, 255},
       {133, 133, 133, 192}},
  };
  for (const Case& c : kCases) {
    const std::vector<Pixel> image = Doubled(Layer{2, 1, {c.left, c.right}});
    EXPECT_EQ(image[1], c.halfway) << c.name;
    EXPECT_EQ(image[0], c.left) << c.name;
    EXPECT_EQ(image[2], c.right) << c.name;
    EXPECT_EQ(image[3], c.right) << c.name << ": the last pixel holds the edge";
    EXPECT_EQ(image[4 + 1], image[1]) << c.name << ": both rows of a one-row layer";
  }
}

TEST(DoubleLayerTest, StridesWiderThanTheRowsAndTinyLayers) {
  Layer layer{1, 1, {kEffect}};
  EXPECT_EQ(Doubled(layer, 3), std::vector<Pixel>(4, kEffect));
  Layer clear{5, 4, std::vector<Pixel>(20, kClear)};
  EXPECT_EQ(Doubled(clear, 2), std::vector<Pixel>(80, kClear));
  // Nothing to read or write: nothing happens.
  DoubleLayer(nullptr, 0, 0, 0, nullptr, 0);
}

}  // namespace
}  // namespace zorvi
