// The per-frame cost of the overlay composer on a full-HD frame, against a
// plain copy of the same rectangle, and the cost of a frame with nothing new.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "bench/bench_image.h"
#include "render/overlay_composer.h"

namespace zorvi {
namespace {

struct CBenchFrame {
  CBenchFrame() : bytes(std::size_t(4) * kFrameWidth * kFrameHeight) {}
  long Size() const { return static_cast<long>(bytes.size()); }
  std::vector<std::uint8_t> bytes;
};

// `freshImage`: every frame brings a newly drawn image, so each is converted;
// otherwise the image stays, as it does over the frames that show one entry.
// `fading`: the same image at another opacity each frame, as during a fade.
void ComposeSubtitle(benchmark::State& state, bool noise, bool isAyuv, bool freshImage,
                     bool fading = false) {
  BuildColourTables();
  const CBenchImage image(noise);
  CBenchFrame frame;
  CBufferRectCache cache;
  std::uint64_t generation = 1;
  // The first frame clears the new buffer; the measured ones only compose.
  ComposeFrame(frame.bytes.data(), frame.Size(), kFrameWidth, kFrameHeight, isAyuv, 255, true,
               image.View(generation), cache);
  int opacity = 255;
  for (auto _ : state) {
    if (freshImage) ++generation;
    if (fading) opacity = opacity > 40 ? opacity - 17 : 255;  // a new level every frame
    benchmark::DoNotOptimize(ComposeFrame(frame.bytes.data(), frame.Size(), kFrameWidth,
                                          kFrameHeight, isAyuv, opacity, false,
                                          image.View(generation), cache));
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * 4 * kImageWidth * kImageHeight);
  state.counters["coverage"] = image.Coverage();
  state.counters["changes"] = image.Changes();
}

void BM_ComposeFrameAyuv(benchmark::State& state) { ComposeSubtitle(state, false, true, false); }
void BM_ComposeFrameArgb32(benchmark::State& state) { ComposeSubtitle(state, false, false, false); }
// The frames of a fade: the image stays, its opacity changes every frame.
void BM_ComposeFadingFrameAyuv(benchmark::State& state) {
  ComposeSubtitle(state, false, true, false, true);
}
void BM_ComposeFadingFrameArgb32(benchmark::State& state) {
  ComposeSubtitle(state, false, false, false, true);
}
// The first frame of each entry, which converts the image.
void BM_ComposeNewImageAyuv(benchmark::State& state) { ComposeSubtitle(state, false, true, true); }
void BM_ComposeNewImageAyuvNoise(benchmark::State& state) {
  ComposeSubtitle(state, true, true, true);
}
void BM_ComposeNewImageArgb32(benchmark::State& state) {
  ComposeSubtitle(state, false, false, true);
}

// The floor: copying the image's rows into the same rectangle of the frame.
void BM_CopyRect(benchmark::State& state) {
  const CBenchImage image(false);
  const SubtitleImageView view = image.View();
  CBenchFrame frame;
  PlacementRect rect;
  ComputePlacement(kFrameWidth, kFrameHeight, view, rect);
  const std::ptrdiff_t stride = std::ptrdiff_t(4) * kFrameWidth;
  for (auto _ : state) {
    for (int y = rect.top; y < rect.bottom; ++y) {
      std::memcpy(frame.bytes.data() + y * stride + 4 * rect.left, view.Row(y - rect.top),
                  std::size_t(4) * (rect.right - rect.left));
    }
    benchmark::DoNotOptimize(frame.bytes.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * 4 * kImageWidth * kImageHeight);
}

// No subtitle and nothing changed: the frame sends no data.
void BM_IdleFrame(benchmark::State& state) {
  CBenchFrame frame;
  CBufferRectCache cache;
  const SubtitleImageView none;
  ComposeFrame(frame.bytes.data(), frame.Size(), kFrameWidth, kFrameHeight, true, 255, true, none,
               cache);
  for (auto _ : state) {
    benchmark::DoNotOptimize(ComposeFrame(frame.bytes.data(), frame.Size(), kFrameWidth,
                                          kFrameHeight, true, 255, false, none, cache));
  }
}

BENCHMARK(BM_ComposeFrameAyuv);
BENCHMARK(BM_ComposeFrameArgb32);
BENCHMARK(BM_ComposeFadingFrameAyuv);
BENCHMARK(BM_ComposeFadingFrameArgb32);
BENCHMARK(BM_ComposeNewImageAyuv);
BENCHMARK(BM_ComposeNewImageAyuvNoise);
BENCHMARK(BM_ComposeNewImageArgb32);
BENCHMARK(BM_CopyRect);
BENCHMARK(BM_IdleFrame);

}  // namespace
}  // namespace zorvi

BENCHMARK_MAIN();
