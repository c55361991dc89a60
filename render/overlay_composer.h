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
#include "subtitle/subtitle_entry.h"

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
// only changed rectangles need clearing; and the images as last converted
// to frame pixels, since the same images go into some twenty frames a
// second at the same opacity.
class CBufferRectCache {
 public:
  // The rectangles last stored for the buffer; null for a buffer not seen yet.
  const std::vector<PlacementRect>* FindRects(const void* buffer) const;
  void StoreRects(const void* buffer, const std::vector<PlacementRect>& rects);
  void Clear();
  std::size_t Size() const { return rects_.size(); }

  // What converted pixels were made from.
  struct ConvertedKey {
    const std::uint8_t* bits = nullptr;
    std::uint64_t generation = 0;
    int columns = 0;
    int rows = 0;
    int level = 0;
    bool isAyuv = false;
    friend bool operator==(const ConvertedKey&, const ConvertedKey&) = default;
  };
  // A frame begins: conversions not used in it may make room for new ones.
  void BeginFrame() { ++frame_; }
  // Converted rows (`columns` pixels each) for `key`, or null when there are
  // none; Reserve makes room for new ones in a place this frame has not used.
  const std::uint8_t* Converted(const ConvertedKey& key);
  std::uint8_t* Reserve(const ConvertedKey& key);

 private:
  struct Conversion {
    ConvertedKey key;
    std::vector<std::uint8_t> pixels;
    std::uint64_t frame = 0;  // the last frame that used it
  };
  std::unordered_map<const void*, std::vector<PlacementRect>> rects_;
  std::vector<Conversion> conversions_;
  std::uint64_t frame_ = 1;
};

// Where an entry's image goes: a numeric-keypad alignment (1 bottom left to 9
// top right) and a margin per mille of the picture height, each
// kAlignmentFromSettings / kMarginFromSettings for the settings' own.
struct LayerPlace {
  std::uint8_t alignment = kAlignmentFromSettings;
  std::int16_t marginV = kMarginFromSettings;
  friend bool operator==(const LayerPlace&, const LayerPlace&) = default;
};

// Where the entry's file puts it.
inline LayerPlace PlaceOf(const SubtitleEntry& entry) {
  return LayerPlace{static_cast<std::uint8_t>(entry.alignment),
                    static_cast<std::int16_t>(entry.marginV)};
}

// One entry's image in a frame, with its opacity (0..255, in 16 levels).
struct OverlayLayer {
  SubtitleImageView image;
  int opacity = 0;
  LayerPlace place;
};

// The rectangle of each layer in a W x H frame, in the layers' order (empty
// for a layer without image or off the frame). At its place (alignment and
// margin) a layer sits `Margin` from the edge, centred, left or right; layers
// at the same place stack away from the edge in their order, the first
// nearest it (in the middle, the stack is centred). Cut to the frame.
void PlaceLayers(int width, int height, const OverlayLayer* layers, std::size_t count,
                 std::vector<PlacementRect>& rects);

// Makes one overlay frame of the layers in a sample buffer and returns the
// sample's data length: the buffer size, or 0 when nothing is shown and
// nothing changed. A buffer that cannot hold `height` rows of 4 x `width`
// bytes is not touched (0). Layers whose rectangles meet are merged, the
// more opaque pixel winning; others are written as they are.
long ComposeLayers(std::uint8_t* buffer, long bufferSize, int width, int height, bool isAyuv,
                   const OverlayLayer* layers, std::size_t count, bool selectionChanged,
                   CBufferRectCache& cache);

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

// ComposeLayers into a sample buffer laid out by `layout`; returns the
// sample's data length, the surface's bytes; 0, touching nothing, when the
// buffer cannot hold the surface or the picture does not fit in it. The cache
// knows the buffer by its address.
long ComposeLayersIn(std::uint8_t* buffer, long bufferSize, const FrameLayout& layout, int width,
                     int height, bool isAyuv, const OverlayLayer* layers, std::size_t count,
                     bool selectionChanged, CBufferRectCache& cache);

// ComposeLayersIn of the one image at the settings' place.
long ComposeFrameIn(std::uint8_t* buffer, long bufferSize, const FrameLayout& layout, int width,
                    int height, bool isAyuv, int opacity, bool selectionChanged,
                    const SubtitleImageView& image, CBufferRectCache& cache);

// ComposeLayers of the one image at the settings' place.
long ComposeFrame(std::uint8_t* buffer, long bufferSize, int width, int height, bool isAyuv,
                  int opacity, bool selectionChanged, const SubtitleImageView& image,
                  CBufferRectCache& cache);

// The opacity of an entry while it fades in (rising to `alpha` at its start)
// or out (falling from `alpha` at its end); `alpha` when not fading.
int FadeOpacity(FadeState fade, std::int64_t now, std::uint32_t entryStart, std::uint32_t entryEnd,
                int alpha);

}  // namespace zorvi
