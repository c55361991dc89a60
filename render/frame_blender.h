// Burns the subtitle image into decoded video frames, in place, for renderers
// that cannot mix a second stream: every uncompressed layout a decoder hands
// a renderer (planar and packed YUV, RGB32, RGB24). The image sits where the
// overlay stream puts it (ComputePlacement), at the same 16 opacity levels,
// and is blended over the picture as a renderer's mixer blends the overlay:
// colour x alpha + picture x (1 - alpha). Pixels the image leaves transparent
// are not written. Portable, so it is tested, fuzzed and measured natively.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "render/overlay_composer.h"
#include "render/subtitle_image.h"
#include "render/video_frame.h"

namespace zorvi {

// How the frame's YUV bytes span their range: studio range (Y 16..235, chroma
// 16..240), the default of YUV video, or the full 0..255.
enum class YuvRange { kLimited, kFull };

// One decoded frame in its sample buffer.
struct BurnInFrame {
  std::uint8_t* data = nullptr;
  std::size_t size = 0;  // bytes the buffer holds
  // The stored surface: `layout.width` pixels a row as the format header
  // says, which may be wider than the picture.
  VideoFrameLayout layout;
  // The picture in it, from its top left corner; at most the surface.
  int pictureWidth = 0;
  int pictureHeight = 0;
  YuvRange range = YuvRange::kLimited;
};

// True when the frame's numbers describe a surface its buffer holds, with a
// picture inside it: what Blend needs before it writes a byte.
bool IsBlendableFrame(const BurnInFrame& frame);

// Blends images into frames. Keeps each layer's pixels converted into the
// frame's colour space while the same drawing is blended frame after frame.
// One thread at a time.
class CFrameBlender {
 public:
  // Blends `image` at `opacity` (0..255, in 16 levels as the overlay frames
  // have it) into the frame, where the settings place it. False, the frame
  // untouched, when nothing would show (no image, or a level of 0) or the
  // frame is not blendable.
  bool Blend(const BurnInFrame& frame, const SubtitleImageView& image, int opacity);

  // Blends every layer where the overlay stream puts it (PlaceLayers: each at
  // its own place, those at one place stacked), in order, a later one over an
  // earlier one where they meet. True when any of them showed.
  bool BlendLayers(const BurnInFrame& frame, const OverlayLayer* layers, std::size_t count);

  // One pixel of the image in the frame's colour space: its own opacity and
  // the colour as Y, U, V (YUV frames) or B, G, R (RGB frames).
  struct Pixel {
    std::uint8_t alpha;
    std::uint8_t c0, c1, c2;
  };

 private:
  enum class Space { kRgb, kYuvLimited, kYuvFull };
  struct Key {
    const std::uint8_t* bits = nullptr;
    std::uint64_t generation = 0;
    int width = 0;
    int height = 0;
    Space space = Space::kRgb;
    friend bool operator==(const Key&, const Key&) = default;
  };
  struct Conversion {
    Key key;
    std::vector<Pixel> pixels;
  };
  // The image's pixels in `space`, converted once per drawing; `slot` is the
  // layer's, so that stacked lines do not convert each other away.
  const std::vector<Pixel>& Prepared(Conversion& slot, const SubtitleImageView& image,
                                     Space space);
  bool BlendAt(const BurnInFrame& frame, const OverlayLayer& layer, const PlacementRect& rect,
               Conversion& slot);

  std::vector<Conversion> conversions_;
  std::vector<PlacementRect> rects_;
};

}  // namespace zorvi
