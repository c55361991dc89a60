/*
 * Starts GDI+ once on demand and supplies the small pieces its users share: solid brushes, smooth
 * drawing modes and a screen context that doubles as the test of whether the library is running.
 */
#include "render/win32/gdiplus_objects.h"

#include <mutex>

namespace zorvi {

void EnsureGdiplusRunning() {
  static std::mutex mutex;
  std::lock_guard lock(mutex);
  // The probe makes a real graphics object, so it also notices a start made elsewhere in the
  // process. The lock makes test and start one step among callers.
  const CScreenGraphics probe;
  if (probe.Status() != Gdiplus::GdiplusNotInitialized) return;
  ULONG_PTR token = 0;  // never shut down, so never needed again
  const Gdiplus::GdiplusStartupInput input;
  Gdiplus::GdiplusStartup(&token, &input, nullptr);
}

GdiplusBrush MakeSolidBrush(Gdiplus::ARGB colour) {
  Gdiplus::GpSolidFill* brush = nullptr;
  if (gdip::GdipCreateSolidFill(colour, &brush) != Gdiplus::Ok) return nullptr;
  return GdiplusBrush(brush);
}

void SetSmoothDrawing(Gdiplus::GpGraphics* graphics) {
  gdip::GdipSetSmoothingMode(graphics, Gdiplus::SmoothingModeAntiAlias);
  gdip::GdipSetTextRenderingHint(graphics, Gdiplus::TextRenderingHintAntiAlias);
}

CScreenGraphics::CScreenGraphics() : dc_(GetDC(nullptr)) {
  if (!dc_) return;
  Gdiplus::GpGraphics* graphics = nullptr;
  status_ = gdip::GdipCreateFromHDC(dc_, &graphics);
  if (status_ != Gdiplus::Ok) return;
  graphics_.reset(graphics);
  SetSmoothDrawing(graphics);
}

CScreenGraphics::~CScreenGraphics() {
  // The graphics object draws on the context, so it goes first; left to member destruction it
  // would outlive the release below.
  graphics_.reset();
  if (dc_) ReleaseDC(nullptr, dc_);
}

}  // namespace zorvi
