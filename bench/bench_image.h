// A two-line subtitle image as the rasteriser draws it, for the benchmarks of
// what each frame costs with it on a full-HD picture.
#pragma once

#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "render/subtitle_image.h"

namespace zorvi {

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

}  // namespace zorvi
