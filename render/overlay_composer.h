// Turns the rasteriser's subtitle image into video-sized overlay frames
// (AYUV or ARGB32 with per-pixel opacity) for the renderer's mixer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "render/pixel_converter.h"  // BuildColourTables
#include "render/subtitle_image.h"
#include "subtitle/fade_state.h"

namespace zorvi {

// Frame pixels; right and bottom are exclusive. All zero stands for nothing placed.
struct PlacementRect {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;

  bool IsEmpty() const { return right <= left || bottom <= top; }
  friend bool operator==(const PlacementRect&, const PlacementRect&) = default;
};

// What was last painted into each sample buffer the allocator handed out, so
// only a changed rectangle needs clearing; and the image as last converted
// to frame pixels, since the same image goes into some twenty frames a
// second at the same opacity.
class CBufferRectCache {
 public:
  // The rectangle last stored for the buffer; `whole` for a buffer not seen yet.
  PlacementRect FindRect(const void* buffer, const PlacementRect& whole) const;
  void StoreRect(const void* buffer, const PlacementRect& rect);
  void Clear();
  std::size_t Size() const { return rects_.size(); }

  // What the converted pixels were made from.
  struct ConvertedKey {
    const std::uint8_t* bits = nullptr;
    std::uint64_t generation = 0;
    int columns = 0;
    int rows = 0;
    int level = 0;
    bool isAyuv = false;
    friend bool operator==(const ConvertedKey&, const ConvertedKey&) = default;
  };
  // Converted rows (`columns` pixels each) for `key`, or null when there are
  // none; Reserve makes room for new ones and forgets the old.
  const std::uint8_t* Converted(const ConvertedKey& key) const;
  std::uint8_t* Reserve(const ConvertedKey& key);

 private:
  std::unordered_map<const void*, PlacementRect> rects_;
  ConvertedKey convertedKey_;
  std::vector<std::uint8_t> converted_;
};

// Where the image sits in a W x H frame: centred, at the bottom (Position 1) or
// the top, `Margin` per mille of H from that edge; cut to the frame. False, with
// an empty rectangle, when there is no image. A placement that covers no pixel
// (a margin beyond the frame) is the empty rectangle.
bool ComputePlacement(int width, int height, const SubtitleImageView& image, PlacementRect& rect);

// Zeroes the rectangle's pixels. A stride of 0 means 4 x width. Columns beyond
// the frame width or the stride and rows above the frame are left alone.
void ClearRect(std::uint8_t* buffer, std::ptrdiff_t stride, int width, const PlacementRect& rect);

// Writes the image into its placement rectangle with `opacity` (0..255, in 16
// levels). The buffer holds `height` rows of `stride` bytes (0: 4 x width).
void ComposeImage(std::uint8_t* buffer, std::ptrdiff_t stride, int width, int height,
                  const SubtitleImageView& image, int opacity, bool isAyuv);

// Where the picture of an overlay frame lies in a sample buffer: rows of
// `rowBytes` (at least 4 x the picture width), `surfaceRows` of them, the
// picture's top-left pixel at (`left`, `top`) counted from the surface's top,
// and the rows in memory from the bottom of the picture up when `bottomUp`
// (an RGB frame with a positive biHeight).
struct FrameLayout {
  std::ptrdiff_t rowBytes = 0;
  int surfaceRows = 0;
  int left = 0;
  int top = 0;
  bool bottomUp = false;

  // The bytes the surface spans, which a sample carries.
  std::size_t SurfaceBytes() const {
    return static_cast<std::size_t>(rowBytes) * static_cast<std::size_t>(surfaceRows);
  }
  friend bool operator==(const FrameLayout&, const FrameLayout&) = default;
};

// The layout of a packed top-down frame of `width` x `height`.
FrameLayout PackedLayout(int width, int height);

// Makes one overlay frame of `width` x `height` in a sample buffer laid out
// by `layout` and returns the sample's data length, the surface's bytes; 0,
// touching nothing, when the buffer cannot hold the surface or the picture
// does not fit in it. The cache knows the buffer by its address.
long ComposeFrameIn(std::uint8_t* buffer, long bufferSize, const FrameLayout& layout, int width,
                    int height, bool isAyuv, int opacity, bool selectionChanged,
                    const SubtitleImageView& image, CBufferRectCache& cache);

// Makes one overlay frame in a sample buffer of packed rows (a stride of
// the buffer size / `height`) and returns the sample's data length: the
// buffer size, or 0 when nothing is shown and nothing changed.
// A buffer that cannot hold `height` rows of 4 x `width` bytes is not touched (0).
long ComposeFrame(std::uint8_t* buffer, long bufferSize, int width, int height, bool isAyuv,
                  int opacity, bool selectionChanged, const SubtitleImageView& image,
                  CBufferRectCache& cache);

inline constexpr std::uint32_t kFadeLengthMs = 300;

// The opacity of an entry while it fades in (rising to `alpha` at its start)
// or out (falling from `alpha` at its end); `alpha` when not fading.
int FadeOpacity(FadeState fade, std::int64_t now, std::uint32_t entryStart, std::uint32_t entryEnd,
                int alpha);

}  // namespace zorvi
