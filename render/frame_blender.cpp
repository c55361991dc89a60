#include "render/frame_blender.h"

#include <new>

#include "render/pixel_converter.h"

namespace zorvi {
namespace {

// Sides beyond this are refused, so that no size computation overflows, even
// in a 32-bit process.
constexpr int kMaxFrameSide = 16384;

using Pixel = CFrameBlender::Pixel;

// The picture-space colour of one image pixel, B, G, R bytes, in full-range
// BT.601 as the overlay composer converts it.
struct FullYuv {
  int y, u, v;
};

FullYuv ToFullYuv(const ColourTables& t, int blue, int green, int red) {
  const int y = ((t.yFromRed[red] + t.yFromGreen[green] + t.yFromBlue[blue]) >> 8) & 0xFF;
  const int u = ((t.uFromRed[red] + t.uFromGreen[green] + 128 * blue + 32768) >> 8) & 0xFF;
  const int v = ((128 * red + t.vFromGreen[green] + t.vFromBlue[blue] + 32768) >> 8) & 0xFF;
  return {y, u, v};
}

std::uint8_t Byte(int value) { return static_cast<std::uint8_t>(value); }

// Studio range: Y to 16..235, chroma to 16..240, rounded.
std::uint8_t LimitedLuma(int full) { return Byte((full * 219 + 127) / 255 + 16); }
std::uint8_t LimitedChroma(int full) { return Byte((full * 224 + 127) / 255 + 16); }

// colour x alpha + below x (1 - alpha), alpha in 0..255.
std::uint8_t Over(int colour, int below, int alpha) {
  return Byte((colour * alpha + below * (255 - alpha) + 127) / 255);
}

// Where the image meets the frame and what it is made of there.
struct BlendJob {
  const BurnInFrame& frame;
  const Pixel* pixels;  // the prepared image, `imageWidth` a row
  int imageWidth;
  int imageHeight;
  PlacementRect rect;            // in picture pixels
  const std::uint16_t* opacity;  // the level's row of the product table

  // The prepared pixel at picture (x, y), which must lie in the rectangle.
  const Pixel& At(int x, int y) const {
    const int row = imageHeight - rect.bottom + y;  // rows count from the image's bottom
    return pixels[static_cast<std::size_t>(row) * imageWidth + (x - rect.left)];
  }
  int AlphaAt(int x, int y) const { return opacity[At(x, y).alpha] >> 4; }
  bool Inside(int x, int y) const {
    return x >= rect.left && x < rect.right && y >= rect.top && y < rect.bottom;
  }
};

// The first byte of picture row `y` of the first plane.
std::uint8_t* RowOf(const BurnInFrame& frame, int y) {
  const VideoFrameLayout& layout = frame.layout;
  const bool flipped = layout.bottomUp && !IsSubsampled(layout.format);
  const int stored = flipped ? layout.height - 1 - y : y;
  return frame.data + RowStride(layout) * static_cast<std::size_t>(stored);
}

// Byte offset of pixel x's first colour byte in a row, and bytes a pixel.
struct PackedPlace {
  int offset;
  int step;
};

PackedPlace FirstPlaneSample(VideoFormat format) {
  switch (format) {
    case VideoFormat::kBgrx32:
      return {0, 4};
    case VideoFormat::kBgr24:
      return {0, 3};
    case VideoFormat::kYuy2:
      return {0, 2};  // Y0 U Y1 V
    case VideoFormat::kUyvy:
      return {1, 2};  // U Y0 V Y1
    default:
      return {0, 1};  // the Y plane
  }
}

// Y of every YUV format, or B, G, R of the RGB ones.
void BlendFirstPlane(const BlendJob& job) {
  const VideoFormat format = job.frame.layout.format;
  const bool rgb = !IsSubsampled(format);
  const PackedPlace place = FirstPlaneSample(format);
  for (int y = job.rect.top; y < job.rect.bottom; ++y) {
    std::uint8_t* row = RowOf(job.frame, y) + place.offset;
    for (int x = job.rect.left; x < job.rect.right; ++x) {
      const Pixel& pixel = job.At(x, y);
      const int alpha = job.opacity[pixel.alpha] >> 4;
      if (alpha == 0) continue;
      std::uint8_t* out = row + static_cast<std::ptrdiff_t>(x) * place.step;
      out[0] = Over(pixel.c0, out[0], alpha);
      if (rgb) {
        out[1] = Over(pixel.c1, out[1], alpha);
        out[2] = Over(pixel.c2, out[2], alpha);
      }
    }
  }
}

// A chroma sample shared by the picture pixels of a block: their opacities
// summed and their U and V weighted by them.
struct ChromaSum {
  int alpha = 0;
  int u = 0;
  int v = 0;

  void Add(const BlendJob& job, int x, int y) {
    if (!job.Inside(x, y)) return;
    const Pixel& pixel = job.At(x, y);
    const int a = job.opacity[pixel.alpha] >> 4;
    alpha += a;
    u += a * pixel.c1;
    v += a * pixel.c2;
  }
};

// The block's mean opacity over its chroma: `pixels` picture pixels share it.
std::uint8_t OverChroma(int weighted, int alphaSum, int below, int pixels) {
  const int full = 255 * pixels;
  return Byte((weighted + below * (full - alphaSum) + full / 2) / full);
}

// The U and V of 2 x 2 blocks: separate planes (I420, YV12) or pairs (NV12).
void BlendPlanarChroma(const BlendJob& job) {
  const VideoFrameLayout& layout = job.frame.layout;
  const std::size_t width = static_cast<std::size_t>(layout.width);
  const std::size_t chromaRows = (static_cast<std::size_t>(layout.height) + 1) / 2;
  std::uint8_t* chroma = job.frame.data + width * static_cast<std::size_t>(layout.height);
  const bool pairs = layout.format == VideoFormat::kNv12;
  const std::size_t stride = pairs ? width : width / 2;
  std::uint8_t* first = chroma;
  std::uint8_t* second = chroma + stride * chromaRows;
  std::uint8_t* uPlane = layout.format == VideoFormat::kYv12 ? second : first;
  std::uint8_t* vPlane = layout.format == VideoFormat::kYv12 ? first : second;
  for (int cy = job.rect.top / 2; cy <= (job.rect.bottom - 1) / 2; ++cy) {
    for (int cx = job.rect.left / 2; cx <= (job.rect.right - 1) / 2; ++cx) {
      ChromaSum sum;
      for (int dy = 0; dy < 2; ++dy) {
        sum.Add(job, 2 * cx, 2 * cy + dy);
        sum.Add(job, 2 * cx + 1, 2 * cy + dy);
      }
      if (sum.alpha == 0) continue;
      const std::size_t row = stride * static_cast<std::size_t>(cy);
      std::uint8_t* u = pairs ? chroma + row + 2 * static_cast<std::size_t>(cx)
                              : uPlane + row + static_cast<std::size_t>(cx);
      std::uint8_t* v = pairs ? u + 1 : vPlane + row + static_cast<std::size_t>(cx);
      *u = OverChroma(sum.u, sum.alpha, *u, 4);
      *v = OverChroma(sum.v, sum.alpha, *v, 4);
    }
  }
}

// The U and V of horizontal pairs in YUY2 (Y0 U Y1 V) and UYVY (U Y0 V Y1).
void BlendPackedChroma(const BlendJob& job) {
  const int uAt = job.frame.layout.format == VideoFormat::kYuy2 ? 1 : 0;
  for (int y = job.rect.top; y < job.rect.bottom; ++y) {
    std::uint8_t* row = RowOf(job.frame, y);
    for (int cx = job.rect.left / 2; cx <= (job.rect.right - 1) / 2; ++cx) {
      ChromaSum sum;
      sum.Add(job, 2 * cx, y);
      sum.Add(job, 2 * cx + 1, y);
      if (sum.alpha == 0) continue;
      std::uint8_t* group = row + 4 * static_cast<std::ptrdiff_t>(cx);
      group[uAt] = OverChroma(sum.u, sum.alpha, group[uAt], 2);
      group[uAt + 2] = OverChroma(sum.v, sum.alpha, group[uAt + 2], 2);
    }
  }
}

}  // namespace

bool IsBlendableFrame(const BurnInFrame& frame) {
  const VideoFrameLayout& layout = frame.layout;
  if (frame.data == nullptr || layout.width <= 0 || layout.height <= 0) return false;
  if (layout.width > kMaxFrameSide || layout.height > kMaxFrameSide) return false;
  if (IsSubsampled(layout.format) && layout.width % 2 != 0) return false;
  if (frame.pictureWidth <= 0 || frame.pictureWidth > layout.width) return false;
  if (frame.pictureHeight <= 0 || frame.pictureHeight > layout.height) return false;
  return frame.size >= FrameSize(layout);
}

const std::vector<Pixel>& CFrameBlender::Prepared(Conversion& slot,
                                                  const SubtitleImageView& image, Space space) {
  const Key key{image.bits, image.generation, image.width, image.height, space};
  if (key == slot.key && image.generation != 0) return slot.pixels;
  slot.key = Key{};
  const ColourTables& tables = GetColourTables();
  try {
    slot.pixels.resize(static_cast<std::size_t>(image.width) * image.height);
  } catch (const std::bad_alloc&) {
    slot.pixels.clear();
    return slot.pixels;
  }
  Pixel* out = slot.pixels.data();
  for (int y = 0; y < image.height; ++y) {
    const std::uint8_t* in = image.Row(y);
    for (int x = 0; x < image.width; ++x, in += 4, ++out) {
      if (space == Space::kRgb) {
        *out = {in[3], in[0], in[1], in[2]};
        continue;
      }
      const FullYuv yuv = ToFullYuv(tables, in[0], in[1], in[2]);
      if (space == Space::kYuvFull) {
        *out = {in[3], Byte(yuv.y), Byte(yuv.u), Byte(yuv.v)};
      } else {
        *out = {in[3], LimitedLuma(yuv.y), LimitedChroma(yuv.u), LimitedChroma(yuv.v)};
      }
    }
  }
  slot.key = key;
  return slot.pixels;
}

bool CFrameBlender::BlendAt(const BurnInFrame& frame, const OverlayLayer& layer,
                            const PlacementRect& rect, Conversion& slot) {
  const int opacity = layer.opacity;
  const int level = opacity <= 0 ? 0 : opacity >= 255 ? 15 : opacity * 15 / 255;
  if (level == 0 || !layer.image.HasImage() || rect.IsEmpty()) return false;
  const VideoFormat format = frame.layout.format;
  const Space space = !IsSubsampled(format)            ? Space::kRgb
                      : frame.range == YuvRange::kFull ? Space::kYuvFull
                                                       : Space::kYuvLimited;
  const std::vector<Pixel>& pixels = Prepared(slot, layer.image, space);
  // Out of memory for the converted image: this frame shows no such line.
  if (pixels.empty()) return false;
  const BlendJob job{frame,      pixels.data(), layer.image.width, layer.image.height,
                     rect,       GetColourTables().opacityProduct[level]};
  BlendFirstPlane(job);
  if (IsPlanar(format)) {
    BlendPlanarChroma(job);
  } else if (IsSubsampled(format)) {
    BlendPackedChroma(job);
  }
  return true;
}

bool CFrameBlender::Blend(const BurnInFrame& frame, const SubtitleImageView& image, int opacity) {
  const OverlayLayer layer{image, opacity, LayerPlace{}};
  return BlendLayers(frame, &layer, 1);
}

bool CFrameBlender::BlendLayers(const BurnInFrame& frame, const OverlayLayer* layers,
                                std::size_t count) {
  if (count == 0 || !IsBlendableFrame(frame)) return false;
  try {
    if (conversions_.size() < count) conversions_.resize(count);
    PlaceLayers(frame.pictureWidth, frame.pictureHeight, layers, count, rects_);
  } catch (const std::bad_alloc&) {
    return false;  // this frame passes untouched
  }
  bool shown = false;
  for (std::size_t i = 0; i < count; ++i)
    shown = BlendAt(frame, layers[i], rects_[i], conversions_[i]) || shown;
  return shown;
}

}  // namespace zorvi
