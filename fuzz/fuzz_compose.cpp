// Overlay frames from arbitrary geometry: the input's first bytes choose the
// frame and buffer sizes, the image's size, margin and position, the opacity
// and the format of a few frames made in one buffer with one cache; the rest
// are the image's pixels. Each buffer is allocated at exactly its size, so any
// write outside it is caught.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "fuzz/fuzz_input.h"
#include "render/overlay_composer.h"

using zorvi::fuzz::CFuzzInput;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  CFuzzInput input(data, size);
  zorvi::SubtitleSettings settings{};
  settings.Position = input.Take(0, 2);
  settings.Margin = input.Take(-1200, 1200);
  const int imageWidth = input.Take(0, 300);
  const int imageHeight = input.Take(0, 80);
  const std::ptrdiff_t imageStride = std::ptrdiff_t{4} * imageWidth;
  std::vector<std::uint8_t> bits(static_cast<std::size_t>(imageStride) * imageHeight);
  const int frames = input.Take(1, 4);
  struct Frame {
    int width, height, opacity;
    long bufferSize;
    bool isAyuv, changed, hasImage;
    bool inSurface;  // a renderer's surface layout instead of packed rows
    zorvi::FrameLayout layout;
  } plan[4];
  for (int i = 0; i < frames; ++i) {
    plan[i].width = input.Take(-2, 160);
    plan[i].height = input.Take(-2, 100);
    plan[i].bufferSize = input.Take(-8, 4 * 160 * 100);
    plan[i].opacity = input.Take(-20, 300);
    plan[i].isAyuv = input.Take(0, 1) == 1;
    plan[i].changed = input.Take(0, 1) == 1;
    plan[i].hasImage = input.Take(0, 3) != 0;
    plan[i].inSurface = input.Take(0, 1) == 1;
    plan[i].layout.rowBytes = input.Take(-8, 4 * 200);
    plan[i].layout.surfaceRows = input.Take(-2, 120);
    plan[i].layout.left = input.Take(-4, 60);
    plan[i].layout.top = input.Take(-4, 40);
    plan[i].layout.bottomUp = input.Take(0, 1) == 1;
  }
  if (!bits.empty() && input.RestSize() > 0) {
    std::memcpy(bits.data(), input.Rest(), std::min(bits.size(), input.RestSize()));
  }
  const zorvi::SubtitleImageView image{
      imageWidth, imageHeight, bits.empty() ? nullptr : bits.data(), imageStride, &settings};

  // One buffer, big enough for the largest request, so the cache sees one
  // address; each frame's own size is enforced by a guard copy below.
  long largest = 1;
  for (int i = 0; i < frames; ++i) largest = std::max(largest, plan[i].bufferSize);
  std::vector<std::uint8_t> buffer(static_cast<std::size_t>(largest), 0xAB);
  zorvi::CBufferRectCache cache;
  for (int i = 0; i < frames; ++i) {
    const Frame& f = plan[i];
    const std::vector<std::uint8_t> before = buffer;
    const zorvi::SubtitleImageView shown = f.hasImage ? image : zorvi::SubtitleImageView{};
    if (f.inSurface) {
      const long length =
          zorvi::ComposeFrameIn(buffer.data(), f.bufferSize, f.layout, f.width, f.height, f.isAyuv,
                                f.opacity, f.changed, shown, cache);
      if (length != 0 && static_cast<std::size_t>(length) != f.layout.SurfaceBytes())
        __builtin_trap();
    } else {
      const long length = zorvi::ComposeFrame(buffer.data(), f.bufferSize, f.width, f.height,
                                              f.isAyuv, f.opacity, f.changed, shown, cache);
      if (length != 0 && length != f.bufferSize) __builtin_trap();
    }
    const std::size_t owned = f.bufferSize > 0 ? static_cast<std::size_t>(f.bufferSize) : 0;
    if (std::memcmp(buffer.data() + owned, before.data() + owned, buffer.size() - owned) != 0)
      __builtin_trap();  // written past the size it was given
  }

  // Layers at fuzzed places in a fresh packed frame: every rectangle inside
  // the frame, and after the first frame nothing outside them painted.
  {
    const int width = input.Take(1, 120);
    const int height = input.Take(1, 90);
    const int count = input.Take(0, 5);
    std::vector<zorvi::OverlayLayer> layers;
    for (int i = 0; i < count; ++i) {
      zorvi::LayerPlace place{static_cast<std::uint8_t>(input.Take(0, 12)),
                              static_cast<std::int16_t>(input.Take(-2, 1100))};
      layers.push_back({input.Take(0, 3) != 0 ? image : zorvi::SubtitleImageView{},
                        input.Take(-20, 300), place});
    }
    const long frameSize = 4L * width * height;
    std::vector<std::uint8_t> frame(static_cast<std::size_t>(frameSize), 0xAB);
    zorvi::CBufferRectCache layerCache;
    for (int round = 0; round < 2; ++round) {
      const long length =
          zorvi::ComposeLayers(frame.data(), frameSize, width, height, round == 0, layers.data(),
                               layers.size(), round == 0, layerCache);
      if (length != 0 && length != frameSize) __builtin_trap();
      std::vector<zorvi::PlacementRect> rects;
      zorvi::PlaceLayers(width, height, layers.data(), layers.size(), rects);
      if (rects.size() != layers.size()) __builtin_trap();
      for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
          bool inside = false;
          for (const zorvi::PlacementRect& r : rects) {
            if (r.left < 0 || r.top < 0 || r.right > width || r.bottom > height) __builtin_trap();
            inside = inside || (x >= r.left && x < r.right && y >= r.top && y < r.bottom);
          }
          const std::uint8_t* pixel = &frame[static_cast<std::size_t>(4 * (y * width + x))];
          if (!inside && (pixel[0] | pixel[1] | pixel[2] | pixel[3]) != 0) __builtin_trap();
        }
      }
      if (!layers.empty()) layers.pop_back();  // a layer goes: its rectangle is cleared
    }
  }

  // The low-level calls on an exactly sized packed frame.
  const int width = input.Take(0, 64);
  const int height = input.Take(0, 64);
  std::vector<std::uint8_t> packed(std::size_t{4} * width * height);
  if (!packed.empty()) {
    zorvi::ComposeImage(packed.data(), 0, width, height, image, 255, true);
    zorvi::PlacementRect rect;
    zorvi::ComputePlacement(width, height, image, rect);
    zorvi::ClearRect(packed.data(), 0, width, rect);
  }
  return 0;
}
