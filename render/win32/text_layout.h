// The font, family and string format one entry is drawn with, and the three
// things the rasteriser does with laid-out text: measure it, fill it, and
// turn it into glyph outlines.
#pragma once

#include "platform/text.h"
#include "render/win32/gdiplus_objects.h"

namespace zorvi {

// The face to draw `face` with: `face` itself when GDI+ knows a family of that
// name; else the face GDI substitutes for it, else the system's status-bar
// face (an installed common face where that is not installed), so that a face
// chosen on another machine or uninstalled since still shows the text. Empty
// when none of them can be drawn.
Text DrawableFace(TextView face);

class CTextLayout {
 public:
  // An em size in pixels and font style bits (1 bold, 2 italic, 4 underline,
  // 8 strikeout). An empty face, or one not installed, gives a layout that
  // measures nothing and draws nothing.
  CTextLayout(TextView face, float emSize, int style);

  bool HasFont() const { return font_ != nullptr; }

  // The bounding box of the text laid out in `area`: lines centred, wrapped at
  // its width. Zero when nothing can be measured.
  Gdiplus::SizeF Measure(Gdiplus::GpGraphics* graphics, TextView text,
                         const Gdiplus::RectF& area) const;

  void Fill(Gdiplus::GpGraphics* graphics, TextView text, const Gdiplus::RectF& area,
            Gdiplus::GpBrush* brush) const;

  // The glyph outlines of the text laid out as Fill would, with the font's own
  // style and size; null when they cannot be made.
  GdiplusPath Outline(TextView text, const Gdiplus::RectF& area) const;

 private:
  GdiplusFontFamily family_;
  GdiplusStringFormat format_;
  GdiplusFont font_;
};

}  // namespace zorvi
