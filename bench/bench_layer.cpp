// Doubling a half-size effect layer onto a two-line 1080p subtitle image (what
// softens the outline and the shadow), against a plain copy of the image's
// bytes as the floor.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "render/layer_doubling.h"

namespace zorvi {
namespace {

constexpr int kImageWidth = 1400;
constexpr int kImageHeight = 130;
constexpr int kLayerWidth = kImageWidth / 2;
constexpr int kLayerHeight = kImageHeight / 2;

// Glyph-like strokes of the near-black effect colour, hard-edged as Wine's
// GDI+ fills them, in two lines over a transparent layer.
std::vector<std::uint8_t> EffectLayer() {
  std::vector<std::uint8_t> layer(std::size_t{4} * kLayerWidth * kLayerHeight, 0);
  std::mt19937 random(7);
  for (int line = 0; line < 2; ++line) {
    for (int x = 0; x < kLayerWidth; ++x) {
      for (int y = 4 + line * 30; y < 26 + line * 30; ++y) {
        if (random() % 3 != 0) continue;
        std::uint8_t* p = &layer[(std::size_t{4} * (y * kLayerWidth + x))];
        p[0] = p[1] = p[2] = 2;
        p[3] = 255;
      }
    }
  }
  return layer;
}

void BM_DoubleLayer(benchmark::State& state) {
  const std::vector<std::uint8_t> layer = EffectLayer();
  std::vector<std::uint8_t> image(std::size_t{4} * kImageWidth * kImageHeight);
  for (auto _ : state) {
    DoubleLayer(layer.data(), kLayerWidth, kLayerHeight, kLayerWidth * 4, image.data(),
                kImageWidth * 4);
    benchmark::DoNotOptimize(image.data());
  }
}

void BM_CopyImage(benchmark::State& state) {
  const std::vector<std::uint8_t> from(std::size_t{4} * kImageWidth * kImageHeight, 1);
  std::vector<std::uint8_t> image(from.size());
  for (auto _ : state) {
    std::memcpy(image.data(), from.data(), from.size());
    benchmark::DoNotOptimize(image.data());
  }
}

BENCHMARK(BM_DoubleLayer);
BENCHMARK(BM_CopyImage);

}  // namespace
}  // namespace zorvi

BENCHMARK_MAIN();
