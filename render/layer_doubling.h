// The soft effect behind a subtitle (its outline or shadow) is drawn at half
// size; doubling that layer onto the full-size image with bilinear weights is
// what softens it. Done here in integer arithmetic: a stretched GDI+ draw of
// the layer gives the same pixels at many times the cost.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zorvi {

// Writes the layer, doubled in both directions, over `image`. The layer is
// layerWidth x layerHeight pixels of straight-alpha ARGB (bytes B, G, R, A),
// `layerStride` bytes a row; the image is 2 * layerWidth x 2 * layerHeight
// of the same form, `imageStride` bytes a row, and is overwritten. Along each
// axis an even image pixel is its layer pixel and an odd one lies halfway to
// the next, as GDI+'s bilinear stretch (pixel centres on whole coordinates)
// samples it; the colours are weighed by their alpha, so that a transparent
// neighbour darkens nothing. Beyond the layer's last pixel that pixel stands in.
void DoubleLayer(const std::uint8_t* layer, int layerWidth, int layerHeight,
                 std::ptrdiff_t layerStride, std::uint8_t* image, std::ptrdiff_t imageStride);

}  // namespace zorvi
