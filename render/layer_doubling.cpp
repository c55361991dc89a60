#include "render/layer_doubling.h"

#include <algorithm>
#include <array>
#include <vector>

namespace zorvi {
namespace {

// A pixel premultiplied by its alpha, one channel in each 16-bit lane (B, G,
// R, A from the low lane up), so that weighed sums of pixels are sums of
// words that never carry into the next lane.
using Lanes = std::uint64_t;

Lanes Premultiplied(const std::uint8_t* pixel) {
  const std::uint32_t a = pixel[3];
  const auto channel = [a](std::uint32_t value) -> Lanes { return (value * a + 127) / 255; };
  return channel(pixel[0]) | channel(pixel[1]) << 16 | channel(pixel[2]) << 32 | Lanes{a} << 48;
}

// Weighed sums here weigh their pixels 4 in all.
constexpr std::uint32_t kWeights = 4;
using ScaleTable = std::array<std::uint32_t, kWeights * 255 + 1>;

// 65536 * 255 / sum for every alpha sum: un-premultiplying by multiplication, rounded.
const ScaleTable& UnpremultiplyScales() {
  static const ScaleTable scales = [] {
    ScaleTable table{};
    for (std::uint32_t sum = 1; sum < table.size(); ++sum)
      table[sum] = (std::uint32_t{255} * 65536 + sum / 2) / sum;
    return table;
  }();
  return scales;
}

// Writes a weighed sum as a straight-alpha pixel.
void Store(Lanes sum, const ScaleTable& scales, std::uint8_t* out) {
  const auto alpha = static_cast<std::uint32_t>(sum >> 48);
  if (alpha == 0) {
    std::fill(out, out + 4, std::uint8_t{0});
    return;
  }
  const std::uint32_t scale = scales[alpha];
  for (int c = 0; c < 3; ++c) {
    const auto premultiplied = static_cast<std::uint32_t>((sum >> (16 * c)) & 0xFFFF);
    out[c] = static_cast<std::uint8_t>(
        std::min<std::uint32_t>((premultiplied * scale + 32768) >> 16, 255));
  }
  out[3] = static_cast<std::uint8_t>((alpha + kWeights / 2) / kWeights);
}

// One image row from its column sums (each weighing 2): an even pixel is its
// layer column, an odd one lies halfway to the next column.
void StoreRow(const std::vector<Lanes>& column, int layerWidth, const ScaleTable& scales,
              std::uint8_t* out) {
  for (int x = 0; x < layerWidth; ++x) {
    const Lanes here = column[static_cast<std::size_t>(x)];
    const Lanes next = column[static_cast<std::size_t>(std::min(x + 1, layerWidth - 1))];
    if ((here | next) == 0) {  // most of a subtitle image: nothing at all
      std::fill(out + 8 * x, out + 8 * x + 8, std::uint8_t{0});
      continue;
    }
    Store(2 * here, scales, out + 8 * x);
    Store(here + next, scales, out + 8 * x + 4);
  }
}

}  // namespace

void DoubleLayer(const std::uint8_t* layer, int layerWidth, int layerHeight,
                 std::ptrdiff_t layerStride, std::uint8_t* image, std::ptrdiff_t imageStride) {
  if (layer == nullptr || image == nullptr || layerWidth <= 0 || layerHeight <= 0) return;
  const ScaleTable& scales = UnpremultiplyScales();
  const auto width = static_cast<std::size_t>(layerWidth);
  // Two premultiplied layer rows at a time: this one and the next.
  std::vector<Lanes> here(width), next(width), column(width);
  const auto premultiplyRow = [&](int y, std::vector<Lanes>& into) {
    const std::uint8_t* row = layer + y * layerStride;
    for (std::size_t x = 0; x < width; ++x) into[x] = Premultiplied(row + 4 * x);
  };
  premultiplyRow(0, here);
  for (int y = 0; y < layerHeight; ++y) {
    if (y + 1 < layerHeight)
      premultiplyRow(y + 1, next);
    else
      next = here;
    for (std::size_t x = 0; x < width; ++x) column[x] = 2 * here[x];
    StoreRow(column, layerWidth, scales, image + (2 * y) * imageStride);
    for (std::size_t x = 0; x < width; ++x) column[x] = here[x] + next[x];
    StoreRow(column, layerWidth, scales, image + (2 * y + 1) * imageStride);
    here.swap(next);
  }
}

}  // namespace zorvi
