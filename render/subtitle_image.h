// What the overlay composer reads of the rasteriser: the drawn image and the
// live settings. Kept free of GDI+ so the composer builds and is tested natively.
#pragma once

#include <cstddef>
#include <cstdint>

#include "render/subtitle_settings.h"

namespace zorvi {

struct SubtitleImageView {
  int width = 0;                       // even, at least 4 when present
  int height = 0;                      // even, at least 2 when present
  const std::uint8_t* bits = nullptr;  // top row first; bytes B, G, R, A
  std::ptrdiff_t stride = 0;           // bytes from one row to the next
  const SubtitleSettings* settings = nullptr;
  // Changes whenever the pixels do (each drawing); 0: unknown, never reused.
  std::uint64_t generation = 0;

  bool HasImage() const { return bits != nullptr && width > 0 && height > 0; }
  const std::uint8_t* Row(int y) const { return bits + y * stride; }
};

}  // namespace zorvi
