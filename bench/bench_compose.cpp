// The per-frame cost of the overlay composer on a full-HD frame, against a
// plain copy of the same rectangle, and the cost of a frame with nothing new.
#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <vector>

#include "render/overlay_composer.h"

namespace zorvi {
namespace {

constexpr int kFrameWidth = 1920;
constexpr int kFrameHeight = 1080;
constexpr int kImageWidth = 1400;
constexpr int kImageHeight = 120;

// Two lines of glyph-like strokes as the rasteriser draws them: a white core,
// a dark outline, soft edges, and mostly transparent space around them.
class CBenchImage {
 public:
  explicit CBenchImage(bool noise) : bits_(std::size_t(4) * kImageWidth * kImageHeight) {
    settings_.cbSize = kSubtitleSettingsSize;
    settings_.Position = kPositionBottom;
    settings_.Margin = 30;
    if (noise) {
      for (std::uint8_t& byte : bits_) byte = static_cast<std::uint8_t>(random_());
      return;
    }
    std::mt19937& random = random_;
    for (int line = 0; line < 2; ++line) {
      const int top = 8 + line * 58;
      for (int cell = 0; cell + 28 <= kImageWidth; cell += 30) {
        for (int stroke = 0; stroke < 3; ++stroke) {
          const bool vertical = random() % 2 != 0;
          const int x0 = cell + static_cast<int>(random() % 20);
          const int y0 = top + static_cast<int>(random() % 36);
          const int length = 8 + static_cast<int>(random() % 16);
          DrawStroke(vertical ? x0 : cell + 2, vertical ? top + 2 : y0, vertical ? 6 : length,
                     vertical ? length + 20 : 6);
        }
      }
    }
  }

  // Share of pixels with some opacity, and of pixels unlike their left neighbour.
  double Coverage() const {
    return Share([](const std::uint8_t* p, const std::uint8_t*) { return p[3] != 0; });
  }
  double Changes() const {
    return Share([](const std::uint8_t* p, const std::uint8_t* before) {
      return std::memcmp(p, before, 4) != 0;
    });
  }

  // `generation` as the rasteriser numbers its drawings; 0 for none known.
  SubtitleImageView View(std::uint64_t generation = 0) const {
    return {kImageWidth, kImageHeight, bits_.data(), std::ptrdiff_t(4) * kImageWidth,
            &settings_,  generation};
  }

 private:
  template <typename Test>
  double Share(Test test) const {
    long count = 0;
    for (std::size_t i = 4; i < bits_.size(); i += 4) count += test(&bits_[i], &bits_[i - 4]);
    return double(count) / double(bits_.size() / 4);
  }

  void Put(int x, int y, std::uint8_t grey, std::uint8_t alpha) {
    if (x < 0 || y < 0 || x >= kImageWidth || y >= kImageHeight) return;
    std::uint8_t* p = &bits_[std::size_t(4) * (y * kImageWidth + x)];
    p[0] = p[1] = p[2] = grey;
    p[3] = alpha;
  }

  // Each ring one pixel further in, the inner ones painted over the outer: an
  // edge fading out in the outline colour, the outline, the text's own edge
  // blending into the outline, the text.
  void DrawStroke(int x, int y, int width, int height) {
    for (int ring = 0; ring < 4; ++ring) {
      for (int row = y + ring; row < y + height - ring; ++row) {
        for (int column = x + ring; column < x + width - ring; ++column) {
          const auto blend = static_cast<std::uint8_t>(32 + random_() % 192);
          switch (ring) {
            case 0:
              Put(column, row, 2, blend);
              break;
            case 1:
              Put(column, row, 2, 255);
              break;
            case 2:
              Put(column, row, blend, 255);
              break;
            default:
              Put(column, row, 255, 255);
              break;
          }
        }
      }
    }
  }

  std::vector<std::uint8_t> bits_;
  SubtitleSettings settings_{};
  std::mt19937 random_{42};
};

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
