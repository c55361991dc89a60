// Lays an overlay frame over a picture the way a video renderer's mixer does:
// every pixel alpha-blended over the picture below it.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zorvi {

struct Rgb {
  std::uint8_t red, green, blue;
};

// The inverse of the full-range BT.601 conversion the composer makes AYUV with.
Rgb AyuvToRgb(std::uint8_t y, std::uint8_t u, std::uint8_t v);

// `frame`: `height` rows of `stride` bytes, AYUV (V, U, Y, A) or ARGB32
// (B, G, R, A). `picture`: the same size, 4 x width bytes a row, B, G, R, A;
// it receives the result (opaque).
void BlendOverlayFrame(const std::uint8_t* frame, std::ptrdiff_t stride, int width, int height,
                       bool isAyuv, std::uint8_t* picture);

}  // namespace zorvi
