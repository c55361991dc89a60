/*
 * Mixes an overlay frame into a BGRA picture in place: each overlay pixel is brought to RGB where
 * needed, then weighted by its own alpha against the pixel already there.
 */
#include "tools/preview/frame_blend.h"

#include <algorithm>
#include <cmath>

namespace zorvi {

namespace {

// Rounds and clamps because the conversion can leave the byte range: y 255 with v 255 gives a red
// of 433, stored as 255.
std::uint8_t ClampByte(double value) {
  return static_cast<std::uint8_t>(std::clamp(std::lround(value), 0L, 255L));
}

// Adding 127 makes the division round to nearest: 255 over 0 at alpha 128 is 32767 / 255 = 128.
std::uint8_t Over(std::uint8_t top, std::uint8_t bottom, unsigned alpha) {
  return static_cast<std::uint8_t>((top * alpha + bottom * (255 - alpha) + 127) / 255);
}

}  // namespace

Rgb AyuvToRgb(std::uint8_t y, std::uint8_t u, std::uint8_t v) {
  const double cb = u - 128.0;
  const double cr = v - 128.0;
  return {ClampByte(y + 1.402 * cr), ClampByte(y - 0.344136 * cb - 0.714136 * cr),
          ClampByte(y + 1.772 * cb)};
}

void BlendOverlayFrame(const std::uint8_t* frame, std::ptrdiff_t stride, int width, int height,
                       bool isAyuv, std::uint8_t* picture) {
  for (int row = 0; row < height; ++row) {
    const std::uint8_t* in = frame + row * stride;
    std::uint8_t* out = picture + std::ptrdiff_t{row} * width * 4;
    for (int x = 0; x < width; ++x, in += 4, out += 4) {
      const unsigned alpha = in[3];
      const Rgb colour = isAyuv ? AyuvToRgb(in[2], in[1], in[0]) : Rgb{in[2], in[1], in[0]};
      out[0] = Over(colour.blue, out[0], alpha);
      out[1] = Over(colour.green, out[1], alpha);
      out[2] = Over(colour.red, out[2], alpha);
      out[3] = 255;
    }
  }
}

}  // namespace zorvi
