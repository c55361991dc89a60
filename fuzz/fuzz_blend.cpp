// The burn-in blender on arbitrary frame numbers: the input's first bytes
// choose the layout (format, surface size, row order, range), the picture in
// it, the buffer size the sample claims, the image's size, margin and
// position, and for a few frames blended with one blender the layers of that
// image each with its place and opacity; the rest are the image's pixels. The buffer is allocated
// at exactly its claimed size, so a write outside it is caught; a frame refused is left untouched.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "fuzz/fuzz_input.h"
#include "render/frame_blender.h"

using zorvi::fuzz::CFuzzInput;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  CFuzzInput input(data, size);
  zorvi::SubtitleSettings settings{};
  settings.Position = input.Take(0, 2);
  settings.Margin = input.Take(-1200, 1200);
  const int imageWidth = input.Take(0, 200);
  const int imageHeight = input.Take(0, 60);
  std::vector<std::uint8_t> bits(std::size_t{4} * imageWidth * imageHeight);
  const int frames = input.Take(1, 3);
  struct Plan {
    zorvi::VideoFrameLayout layout;
    int pictureWidth, pictureHeight, sizeDelta, layerCount;
    int opacity[3];
    zorvi::LayerPlace place[3];
    bool full;
    std::uint64_t generation;
  } plan[3];
  for (int i = 0; i < frames; ++i) {
    plan[i].layout.format = static_cast<zorvi::VideoFormat>(input.Take(0, 6));
    plan[i].layout.width = input.Take(-2, 130);
    plan[i].layout.height = input.Take(-2, 90);
    plan[i].layout.bottomUp = input.Take(0, 1) == 1;
    plan[i].pictureWidth = input.Take(-2, 132);
    plan[i].pictureHeight = input.Take(-2, 92);
    plan[i].sizeDelta = input.Take(-64, 8);
    plan[i].layerCount = input.Take(0, 3);
    for (int j = 0; j < plan[i].layerCount; ++j) {
      plan[i].opacity[j] = input.Take(-20, 300);
      plan[i].place[j] = {static_cast<std::uint8_t>(input.Take(0, 12)),
                          static_cast<std::int16_t>(input.Take(-2, 1100))};
    }
    plan[i].full = input.Take(0, 1) == 1;
    plan[i].generation = static_cast<std::uint64_t>(input.Take(0, 2));
  }
  if (!bits.empty() && input.RestSize() > 0)
    std::memcpy(bits.data(), input.Rest(), std::min(bits.size(), input.RestSize()));

  zorvi::CFrameBlender blender;
  for (int i = 0; i < frames; ++i) {
    const Plan& p = plan[i];
    const zorvi::SubtitleImageView image{imageWidth,
                                         imageHeight,
                                         bits.empty() ? nullptr : bits.data(),
                                         std::ptrdiff_t{4} * imageWidth,
                                         &settings,
                                         p.generation};
    const long claimed = static_cast<long>(zorvi::FrameSize(p.layout)) + p.sizeDelta;
    std::vector<std::uint8_t> buffer(claimed > 0 ? static_cast<std::size_t>(claimed) : 0, 0x5C);
    const std::vector<std::uint8_t> before = buffer;
    const zorvi::BurnInFrame frame{buffer.empty() ? nullptr : buffer.data(),
                                   buffer.size(),
                                   p.layout,
                                   p.pictureWidth,
                                   p.pictureHeight,
                                   p.full ? zorvi::YuvRange::kFull : zorvi::YuvRange::kLimited};
    zorvi::OverlayLayer layers[3];
    for (int j = 0; j < p.layerCount; ++j) layers[j] = {image, p.opacity[j], p.place[j]};
    const bool shown = blender.BlendLayers(frame, layers, static_cast<std::size_t>(p.layerCount));
    if (!shown && buffer != before) __builtin_trap();
  }
  return 0;
}
