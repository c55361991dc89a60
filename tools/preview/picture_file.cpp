/*
 * Reads a background picture into a pixel vector and writes such a vector as a PNG, with GDI+
 * decoding, scaling and encoding. Loading goes through the header check first, so a file with an
 * oversized claim never reaches the decoder. Both directions wrap a plain pixel buffer as a GDI+
 * bitmap, and that buffer has to stay in place for as long as the wrapper is used.
 */
#include "tools/preview/picture_file.h"

#include "platform/platform.h"
#include "render/win32/gdiplus_objects.h"

namespace zorvi {

namespace {

// The file is read whole to find its header; larger files are not taken.
constexpr std::uint64_t kMaxPictureFileSize = std::uint64_t{1} << 30;

// The size GDI+ reports also covers the strings the entries point to, so `buffer` must live until
// the MIME types are compared.
bool FindPngEncoder(CLSID& encoder) {
  UINT count = 0, size = 0;
  if (gdip::GdipGetImageEncodersSize(&count, &size) != Gdiplus::Ok || size == 0) return false;
  std::vector<std::uint8_t> buffer(size);
  auto* codecs = reinterpret_cast<Gdiplus::ImageCodecInfo*>(buffer.data());
  if (gdip::GdipGetImageEncoders(count, size, codecs) != Gdiplus::Ok) return false;
  for (UINT i = 0; i < count; ++i)
    if (codecs[i].MimeType && std::wcscmp(codecs[i].MimeType, L"image/png") == 0) {
      encoder = codecs[i].Clsid;
      return true;
    }
  return false;
}

// A GDI+ bitmap over our own pixels, so that what is drawn lands in them.
GdiplusImage WrapPixels(int width, int height, std::uint8_t* pixels) {
  // GDI+ works directly on `pixels` without copying, and the stride of width * 4 means packed
  // rows, top first.
  Gdiplus::GpBitmap* bitmap = nullptr;
  if (gdip::GdipCreateBitmapFromScan0(width, height, width * 4, PixelFormat32bppARGB, pixels,
                                      &bitmap) != Gdiplus::Ok)
    return nullptr;
  return GdiplusImage(bitmap);
}

}  // namespace

// `claimed` is also filled for kTooLarge, so the caller can name the size; for kUnreadable it
// stays as it was.
PictureCheck CheckPictureFile(const Text& path, PictureSize& claimed) {
  bool known = false;
  if (!platform::ReadWholeFile(path, kMaxPictureFileSize,
                               [&](const std::uint8_t* data, std::size_t size) {
                                 known = ReadClaimedPictureSize(data, size, claimed);
                               }) ||
      !known)
    return PictureCheck::kUnreadable;
  return IsPictureSizeAccepted(claimed) ? PictureCheck::kAccepted : PictureCheck::kTooLarge;
}

bool LoadPicture(const Text& path, int width, int height, std::vector<std::uint8_t>& pixels) {
  PictureSize claimed;
  if (CheckPictureFile(path, claimed) != PictureCheck::kAccepted) return false;
  EnsureGdiplusRunning();
  Gdiplus::GpBitmap* source = nullptr;
  if (gdip::GdipCreateBitmapFromFile(path.c_str(), &source) != Gdiplus::Ok) return false;
  const GdiplusImage sourceOwner(source);
  UINT sourceWidth = 0, sourceHeight = 0;
  gdip::GdipGetImageWidth(source, &sourceWidth);
  gdip::GdipGetImageHeight(source, &sourceHeight);
  if (sourceWidth == 0 || sourceHeight == 0) return false;

  // The vector gets its final size before its address is handed over; growing it later could move
  // the pixels away from the bitmap.
  pixels.assign(static_cast<std::size_t>(width) * height * 4, 0);
  const GdiplusImage target = WrapPixels(width, height, pixels.data());
  if (!target) return false;
  Gdiplus::GpGraphics* graphics = nullptr;
  if (gdip::GdipGetImageGraphicsContext(target.get(), &graphics) != Gdiplus::Ok) return false;
  // Declared after `target`, so the graphics object is released before the bitmap it draws on.
  const GdiplusGraphics graphicsOwner(graphics);
  // Opaque black lies beneath the image, so transparent parts of the source come out black.
  gdip::GdipGraphicsClear(graphics, 0xFF000000);
  gdip::GdipSetInterpolationMode(graphics, Gdiplus::InterpolationModeBilinear);
  // The whole source goes onto the whole target, so proportions are not kept: 1000 x 1000 drawn to
  // 1280 x 720 is widened.
  return gdip::GdipDrawImageRectRectI(graphics, source, 0, 0, width, height, 0, 0,
                                      static_cast<INT>(sourceWidth), static_cast<INT>(sourceHeight),
                                      Gdiplus::UnitPixel, nullptr, nullptr, nullptr) == Gdiplus::Ok;
}

bool SavePng(const Text& path, int width, int height, const std::vector<std::uint8_t>& pixels) {
  // The wrapper reads width * 4 bytes for each row, so a vector shorter than that is refused.
  if (width <= 0 || height <= 0 || pixels.size() < static_cast<std::size_t>(width) * height * 4)
    return false;
  EnsureGdiplusRunning();
  CLSID encoder;
  if (!FindPngEncoder(encoder)) return false;
  // GDI+ reads the pixels only; the copy keeps the caller's vector const.
  std::vector<std::uint8_t> copy(pixels);
  const GdiplusImage image = WrapPixels(width, height, copy.data());
  return image &&
         gdip::GdipSaveImageToFile(image.get(), path.c_str(), &encoder, nullptr) == Gdiplus::Ok;
}

}  // namespace zorvi
