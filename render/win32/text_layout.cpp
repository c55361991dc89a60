/*
 * Finds a font face GDI+ can draw, then measures, fills or outlines text with it. The three
 * operations share one font and one centred format, which keeps their line breaks and positions in
 * step for the same area. Construction does not report failure: whatever could not be made stays
 * null, and each operation checks for what it needs.
 */
#include "render/win32/text_layout.h"

#include <algorithm>
#include <climits>
#include <string>

#include "platform/platform.h"

namespace zorvi {

namespace {

// GDI+ takes a signed length and reads -1 as text ending in a null, so a huge size is capped and
// not allowed to turn negative.
INT UnitCount(TextView text) {
  return static_cast<INT>(std::min<std::size_t>(text.size(), INT_MAX));
}

bool IsDrawableFamily(const Text& face) {
  if (face.empty()) return false;
  Gdiplus::GpFontFamily* family = nullptr;
  if (gdip::GdipCreateFontFamilyFromName(face.c_str(), nullptr, &family) != Gdiplus::Ok)
    return false;
  const GdiplusFontFamily owned(family);
  return true;
}

}  // namespace

// Tries the face itself, then its substitute, then the status bar's face. An empty result means
// none can be drawn, and a layout made from it has no font.
Text DrawableFace(TextView face) {
  const Text asked(face);
  if (IsDrawableFamily(asked)) return asked;
  for (const Text& other : {platform::SubstitutedFace(asked), platform::StatusBarFace()})
    if (IsDrawableFamily(other)) return other;
  return {};
}

CTextLayout::CTextLayout(TextView face, float emSize, int style) {
  const std::wstring name(face);  // the family wants a terminated name
  Gdiplus::GpFontFamily* family = nullptr;
  if (gdip::GdipCreateFontFamilyFromName(name.c_str(), nullptr, &family) == Gdiplus::Ok)
    family_.reset(family);

  Gdiplus::GpStringFormat* format = nullptr;
  if (gdip::GdipCreateStringFormat(0, LANG_NEUTRAL, &format) == Gdiplus::Ok) {
    format_.reset(format);
    // Centres each line within the layout area, which TextArea relies on to place text in the
    // middle of the image.
    gdip::GdipSetStringFormatAlign(format, Gdiplus::StringAlignmentCenter);
  }

  Gdiplus::GpFont* font = nullptr;
  // The font can fail even with a family, for instance one that lacks the asked style; HasFont
  // then tells the renderer to leave the image empty.
  if (family_ &&
      gdip::GdipCreateFont(family_.get(), emSize, style, Gdiplus::UnitPixel, &font) == Gdiplus::Ok)
    font_.reset(font);
}

// Any failure gives a 0 x 0 box, to which the renderer still adds its margins.
Gdiplus::SizeF CTextLayout::Measure(Gdiplus::GpGraphics* graphics, TextView text,
                                    const Gdiplus::RectF& area) const {
  Gdiplus::RectF box(0, 0, 0, 0);
  if (!graphics || !font_ ||
      gdip::GdipMeasureString(graphics, text.data(), UnitCount(text), font_.get(), &area,
                              format_.get(), &box, nullptr, nullptr) != Gdiplus::Ok)
    return Gdiplus::SizeF(0, 0);
  return Gdiplus::SizeF(box.Width, box.Height);
}

void CTextLayout::Fill(Gdiplus::GpGraphics* graphics, TextView text, const Gdiplus::RectF& area,
                       Gdiplus::GpBrush* brush) const {
  if (!graphics || !font_ || !brush) return;
  gdip::GdipDrawString(graphics, text.data(), UnitCount(text), font_.get(), &area, format_.get(),
                       brush);
}

// Style and size are read back from the font so that the contours match what Fill draws. The
// family needs no test, since a font exists only where the family does. The caller owns the path
// and may alter it, as the outline drawing does.
GdiplusPath CTextLayout::Outline(TextView text, const Gdiplus::RectF& area) const {
  if (!font_ || !format_) return nullptr;  // Wine cannot lay out a path without a format
  INT style = 0;
  Gdiplus::REAL emSize = 0;
  gdip::GdipGetFontStyle(font_.get(), &style);
  gdip::GdipGetFontSize(font_.get(), &emSize);
  Gdiplus::GpPath* path = nullptr;
  if (gdip::GdipCreatePath(Gdiplus::FillModeAlternate, &path) != Gdiplus::Ok) return nullptr;
  // Owned from here on, so the failing return below frees the path.
  GdiplusPath outline(path);
  if (gdip::GdipAddPathString(path, text.data(), UnitCount(text), family_.get(), style, emSize,
                              &area, format_.get()) != Gdiplus::Ok)
    return nullptr;
  return outline;
}

}  // namespace zorvi
