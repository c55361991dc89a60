/*
 * Turns a raw video frame, packed RGB or 8-bit YUV, into a tightly packed top-down BGRA picture
 * with opaque alpha. FrameToBgra first checks the buffer against FrameSize and the width against
 * the format, and the row readers rely on those checks, having none of their own. Each output row
 * is then made separately: ConvertRow finds the stored row or planes and passes them to the reader
 * for that layout, and the YUV readers share one pixel formula.
 */
#include "render/video_frame.h"

#include <algorithm>

namespace zorvi {
namespace {

std::size_t RgbStride(int width, int bits) {
  // Rows are padded to whole 32-bit words: 5 pixels of 24 bits are 120 bits, which take 4 words or
  // 16 bytes.
  return (static_cast<std::size_t>(width) * bits + 31) / 32 * 4;
}

std::uint8_t Clamped(int value) { return static_cast<std::uint8_t>(std::clamp(value, 0, 255)); }

// Limited-range BT.601 in 8-bit fixed point.
void PutYuv(int y, int u, int v, std::uint8_t* out) {
  // The 128 rounds the later shift by 8 to nearest. With neutral chroma, y = 235 gives 298 * 219 +
  // 128 = 65390, which shifts to 255, and y = 16 gives 0. Values outside the nominal range
  // overshoot, as y = 0 does with -19, so the results are clamped.
  const int c = 298 * (y - 16) + 128;
  const int d = u - 128;
  const int e = v - 128;
  out[0] = Clamped((c + 516 * d) >> 8);
  out[1] = Clamped((c - 100 * d - 208 * e) >> 8);
  out[2] = Clamped((c + 409 * e) >> 8);
  out[3] = 255;
}

// At four bytes per pixel the fourth source byte is skipped; alpha is set to 255 regardless.
void PackedRgbRow(const std::uint8_t* row, int width, int bytesPerPixel, std::uint8_t* out) {
  for (int x = 0; x < width; ++x, row += bytesPerPixel, out += 4) {
    out[0] = row[0];
    out[1] = row[1];
    out[2] = row[2];
    out[3] = 255;
  }
}

// Byte positions of Y0, U, Y1, V in a two-pixel group.
void PackedYuvRow(const std::uint8_t* row, int width, const int (&at)[4], std::uint8_t* out) {
  // Writes two pixels per pass, so an odd width would run past the end of the output row;
  // FrameToBgra refuses one.
  for (int x = 0; x < width; x += 2, row += 4, out += 8) {
    PutYuv(row[at[0]], row[at[1]], row[at[3]], out);
    PutYuv(row[at[2]], row[at[1]], row[at[3]], out + 4);
  }
}

struct PlaneRows {
  const std::uint8_t* y;
  const std::uint8_t* u;
  const std::uint8_t* v;
  int chromaStep;  // 1 for separate planes, 2 for interleaved U, V
};

PlaneRows PlanarRows(const std::uint8_t* data, const VideoFrameLayout& layout, int row) {
  const std::size_t width = static_cast<std::size_t>(layout.width);
  const std::size_t lumaSize = width * layout.height;
  // Rounded up so that the last row of an odd height has chroma too: 5 rows need 3 chroma rows.
  const std::size_t chromaRows = (static_cast<std::size_t>(layout.height) + 1) / 2;
  const std::size_t chromaRow = static_cast<std::size_t>(row / 2);
  const std::uint8_t* y = data + width * row;
  const std::uint8_t* chroma = data + lumaSize;
  if (layout.format == VideoFormat::kNv12) {
    const std::uint8_t* pairs = chroma + width * chromaRow;
    return {y, pairs, pairs + 1, 2};
  }
  const std::uint8_t* first = chroma + width / 2 * chromaRow;
  // The second plane begins after all rows of the first. In a 4 x 4 frame the planes start at
  // bytes 16 and 20, so row 3, using chroma row 1, reads from bytes 18 and 22.
  const std::uint8_t* second = chroma + width / 2 * chromaRows + width / 2 * chromaRow;
  // YV12 stores V before U, so the two planes change places.
  if (layout.format == VideoFormat::kYv12) return {y, second, first, 1};
  return {y, first, second, 1};
}

void PlanarRow(const PlaneRows& rows, int width, std::uint8_t* out) {
  for (int x = 0; x < width; ++x, out += 4) {
    // Two neighbouring pixels share a sample: x = 4 and x = 5 both give 2 for separate planes and
    // 4 for interleaved pairs.
    const int chroma = x / 2 * rows.chromaStep;
    PutYuv(rows.y[x], rows.u[chroma], rows.v[chroma], out);
  }
}

}  // namespace

bool IsPlanar(VideoFormat format) {
  return format == VideoFormat::kI420 || format == VideoFormat::kYv12 ||
         format == VideoFormat::kNv12;
}

bool IsSubsampled(VideoFormat format) {
  return format != VideoFormat::kBgrx32 && format != VideoFormat::kBgr24;
}

std::size_t RowStride(const VideoFrameLayout& layout) {
  switch (layout.format) {
    case VideoFormat::kBgrx32:
      return RgbStride(layout.width, 32);
    case VideoFormat::kBgr24:
      return RgbStride(layout.width, 24);
    case VideoFormat::kYuy2:
    case VideoFormat::kUyvy:
      return RgbStride(layout.width, 16);
    default:
      // For planar formats this is the luma row, which has no padding.
      return static_cast<std::size_t>(layout.width);
  }
}

namespace {

void ConvertRow(const std::uint8_t* data, const VideoFrameLayout& layout, int row,
                std::uint8_t* out) {
  static constexpr int kYuy2[4] = {0, 1, 2, 3};
  static constexpr int kUyvy[4] = {1, 0, 3, 2};
  // Planar formats leave here, so the default case below is left with UYVY.
  if (IsPlanar(layout.format)) return PlanarRow(PlanarRows(data, layout, row), layout.width, out);
  // bottomUp takes effect for the RGB formats alone; YUV rows are read top first whatever it says.
  const bool flipped = layout.bottomUp && !IsSubsampled(layout.format);
  const int stored = flipped ? layout.height - 1 - row : row;
  const std::uint8_t* source = data + RowStride(layout) * stored;
  switch (layout.format) {
    case VideoFormat::kBgrx32:
      return PackedRgbRow(source, layout.width, 4, out);
    case VideoFormat::kBgr24:
      return PackedRgbRow(source, layout.width, 3, out);
    case VideoFormat::kYuy2:
      return PackedYuvRow(source, layout.width, kYuy2, out);
    default:
      return PackedYuvRow(source, layout.width, kUyvy, out);
  }
}

}  // namespace

std::size_t FrameSize(const VideoFrameLayout& layout) {
  // Zero marks a layout without a picture, which FrameToBgra takes as a refusal.
  if (layout.width <= 0 || layout.height <= 0) return 0;
  const std::size_t rows = static_cast<std::size_t>(layout.height);
  if (!IsPlanar(layout.format)) return RowStride(layout) * rows;
  const std::size_t width = static_cast<std::size_t>(layout.width);
  // The chroma is two quarter-size planes or one interleaved plane of the same total: 4 x 5 needs
  // 20 + 4 * 3 = 32 bytes.
  return width * rows + width / 2 * 2 * ((rows + 1) / 2);
}

bool FrameToBgra(const std::uint8_t* data, std::size_t size, const VideoFrameLayout& layout,
                 std::vector<std::uint8_t>& picture) {
  const std::size_t needed = FrameSize(layout);
  // A buffer larger than needed is accepted and its excess ignored. The refusals come before
  // `picture` is resized, so a failed call leaves it unchanged.
  if (data == nullptr || needed == 0 || size < needed) return false;
  if (IsSubsampled(layout.format) && layout.width % 2 != 0) return false;
  const std::size_t outStride = static_cast<std::size_t>(layout.width) * 4;
  picture.assign(outStride * layout.height, 0);
  for (int row = 0; row < layout.height; ++row) {
    ConvertRow(data, layout, row, picture.data() + outStride * row);
  }
  return true;
}

}  // namespace zorvi
