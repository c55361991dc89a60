/*
 * Allocates a block of pixels that GDI reaches through a memory device context and plain code
 * through a pointer, and gives both back in the order GDI demands, a failed creation ending in the
 * same empty state as a release.
 */
#include "render/win32/dib_image.h"

#include <cstring>
#include <limits>

namespace zorvi {

bool CDibImage::Create(int width, int height) {
  Destroy();
  // Worked out in 64 bits: 32768 x 16384 needs 2147483648 bytes, one over the limit, and is
  // refused.
  if (width <= 0 || height <= 0 ||
      std::int64_t{width} * height * 4 > std::numeric_limits<std::int32_t>::max())
    return false;

  BITMAPINFO info = {};
  info.bmiHeader.biSize = sizeof(info.bmiHeader);
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = -height;  // top-down: row 0 is the top row
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  bitmap_ = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  dc_ = CreateCompatibleDC(nullptr);
  if (!bitmap_ || !bits || !dc_) {
    Destroy();
    return false;
  }
  previousBitmap_ = SelectObject(dc_, bitmap_);
  bits_ = static_cast<std::uint8_t*>(bits);
  width_ = width;
  height_ = height;
  std::memset(bits_, 0, static_cast<std::size_t>(Stride()) * height_);
  return true;
}

void CDibImage::Destroy() {
  if (dc_) {
    // GDI does not delete a bitmap while it is selected into a context, so the context's first
    // bitmap goes back in before either is deleted.
    if (previousBitmap_) SelectObject(dc_, previousBitmap_);
    DeleteDC(dc_);
  }
  if (bitmap_) DeleteObject(bitmap_);
  bitmap_ = nullptr;
  dc_ = nullptr;
  previousBitmap_ = nullptr;
  bits_ = nullptr;
  width_ = 0;
  height_ = 0;
}

}  // namespace zorvi
