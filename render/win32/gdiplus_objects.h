// GDI+ through its flat API: owning handles for its objects, the one-time
// start of the library, and a drawing context on the screen.
#pragma once

#include <windows.h>
#include <objidl.h>  // the gdiplus headers need IStream and PROPID
#include <gdiplus.h>

#include <memory>

namespace zorvi {

namespace gdip = Gdiplus::DllExports;

template <auto Delete>
struct CGdiplusDeleter {
  template <typename T>
  void operator()(T* object) const {
    Delete(object);
  }
};

using GdiplusGraphics =
    std::unique_ptr<Gdiplus::GpGraphics, CGdiplusDeleter<&gdip::GdipDeleteGraphics>>;
using GdiplusFontFamily =
    std::unique_ptr<Gdiplus::GpFontFamily, CGdiplusDeleter<&gdip::GdipDeleteFontFamily>>;
using GdiplusFont = std::unique_ptr<Gdiplus::GpFont, CGdiplusDeleter<&gdip::GdipDeleteFont>>;
using GdiplusStringFormat =
    std::unique_ptr<Gdiplus::GpStringFormat, CGdiplusDeleter<&gdip::GdipDeleteStringFormat>>;
using GdiplusBrush = std::unique_ptr<Gdiplus::GpBrush, CGdiplusDeleter<&gdip::GdipDeleteBrush>>;
using GdiplusPen = std::unique_ptr<Gdiplus::GpPen, CGdiplusDeleter<&gdip::GdipDeletePen>>;
using GdiplusPath = std::unique_ptr<Gdiplus::GpPath, CGdiplusDeleter<&gdip::GdipDeletePath>>;
using GdiplusMatrix = std::unique_ptr<Gdiplus::GpMatrix, CGdiplusDeleter<&gdip::GdipDeleteMatrix>>;
using GdiplusImage = std::unique_ptr<Gdiplus::GpImage, CGdiplusDeleter<&gdip::GdipDisposeImage>>;

// Starts GDI+ unless this process already has it running. Once started it
// stays up for good: it must not be shut down from module unload, and any
// rasteriser may still draw until then.
void EnsureGdiplusRunning();

// A solid brush of a 32-bit ARGB colour; null when it cannot be made.
GdiplusBrush MakeSolidBrush(Gdiplus::ARGB colour);

// Anti-aliased shapes and anti-aliased text without grid fitting.
void SetSmoothDrawing(Gdiplus::GpGraphics* graphics);

// A drawing context on the screen, for measuring text.
class CScreenGraphics {
 public:
  CScreenGraphics();
  ~CScreenGraphics();
  CScreenGraphics(const CScreenGraphics&) = delete;
  CScreenGraphics& operator=(const CScreenGraphics&) = delete;

  Gdiplus::GpGraphics* Get() const { return graphics_.get(); }
  // What creating the context reported; GdiplusNotInitialized before startup.
  Gdiplus::GpStatus Status() const { return status_; }

 private:
  HDC dc_ = nullptr;
  GdiplusGraphics graphics_;
  Gdiplus::GpStatus status_ = Gdiplus::GenericError;
};

}  // namespace zorvi
