/*
 * Turns subtitle entries into small 32-bit images, text over an optional outline or shadow. For
 * each entry the font size follows from the video height, the text is measured on a screen
 * context, the image is sized from the measured box, and the text is then laid out again inside
 * it. The effect is drawn first, in a half-size layer that is enlarged into the image, and the
 * text goes on top in the same pixels. The drawings share one set of settings and one cached font
 * face, and each takes a fresh generation number. The constructor gets GDI+ running, on which all
 * the drawing depends.
 */
#include "render/win32/subtitle_renderer.h"

#include <algorithm>
#include <vector>

#include "render/layer_doubling.h"
#include "render/mul_div.h"
#include "render/overlay_composer.h"
#include "render/win32/settings_store.h"
#include "platform/trace.h"
#include "render/win32/text_layout.h"

namespace zorvi {

namespace {

// Larger boxes come only from absurd input; they are refused before the
// float-to-int conversion rather than handed to the system.
constexpr float kMaxImageSide = 65536.0f;

// A GDI+ drawing context on pixels we own, drawn in place: 32-bit ARGB with
// straight alpha, as the composer reads them.
class CBitmapCanvas {
 public:
  // The bitmap uses the caller's memory without copying it, so `bits` must outlive the canvas. If
  // either step fails, Graphics() stays null, which is what callers test.
  CBitmapCanvas(int width, int height, std::ptrdiff_t stride, std::uint8_t* bits) {
    Gdiplus::GpBitmap* bitmap = nullptr;
    if (gdip::GdipCreateBitmapFromScan0(width, height, static_cast<INT>(stride),
                                        PixelFormat32bppARGB, bits, &bitmap) != Gdiplus::Ok)
      return;
    bitmap_.reset(bitmap);
    Gdiplus::GpGraphics* graphics = nullptr;
    if (gdip::GdipGetImageGraphicsContext(bitmap, &graphics) != Gdiplus::Ok) return;
    graphics_.reset(graphics);
    SetSmoothDrawing(graphics);
  }

  Gdiplus::GpGraphics* Graphics() const { return graphics_.get(); }
  Gdiplus::GpImage* Image() const { return bitmap_.get(); }

  // Ends drawing, so that everything drawn is in the pixels.
  void Finish() { graphics_.reset(); }

 private:
  // Declared before the graphics object and so destroyed after it, since that object draws on this
  // bitmap.
  GdiplusImage bitmap_;
  GdiplusGraphics graphics_;
};

// Maps x to x * scale + dx, and y likewise with dy. If the matrix cannot be made, the context
// keeps the transform it had.
void SetWorldTransform(Gdiplus::GpGraphics* graphics, float scale, float dx, float dy) {
  Gdiplus::GpMatrix* matrix = nullptr;
  if (gdip::GdipCreateMatrix2(scale, 0, 0, scale, dx, dy, &matrix) != Gdiplus::Ok) return;
  const GdiplusMatrix owner(matrix);
  gdip::GdipSetWorldTransform(graphics, matrix);
}

// A band p + 3 wide along every glyph contour, drawn at half resolution and
// shifted one full-size pixel left and up.
void DrawOutline(Gdiplus::GpGraphics* layer, const CTextLayout& layout, TextView text,
                 const Gdiplus::RectF& area, float inset) {
  // A contour at x = 100 lands at 49.5 in the layer, which stands for 99 in the full-size image.
  SetWorldTransform(layer, 0.5f, -0.5f, -0.5f);
  Gdiplus::GpPen* pen = nullptr;
  // The width is in full-size pixels, because the path is widened before the transform halves it:
  // an inset of 2.5 gives a band 5.5 wide, 2.75 to each side of the contour.
  if (gdip::GdipCreatePen1(kEffectArgb, std::max(3.0f, inset + 3.0f), Gdiplus::UnitWorld, &pen) !=
      Gdiplus::Ok)
    return;
  const GdiplusPen penOwner(pen);
  const GdiplusPath path = layout.Outline(text, area);
  const GdiplusBrush brush = MakeSolidBrush(kEffectArgb);
  if (!path || !brush) return;
  // Widening replaces the glyph contours in the path with the edges of the band, so the fill below
  // paints the band and not the letters.
  if (gdip::GdipWidenPath(path.get(), pen, nullptr, kOutlineFlatness) != Gdiplus::Ok) return;
  gdip::GdipFillPath(layer, brush.get(), path.get());
}

// The text itself in the effect colour, offset by 2p right and down in full-size
// pixels, drawn at half resolution.
void DrawShadow(Gdiplus::GpGraphics* layer, const CTextLayout& layout, TextView text,
                const Gdiplus::RectF& area, float inset) {
  // The offset is in layer pixels and counts twice after the doubling: an inset of 2.5 ends as 5
  // pixels in the image.
  SetWorldTransform(layer, 0.5f, inset, inset);
  const GdiplusBrush brush = MakeSolidBrush(kEffectArgb);
  layout.Fill(layer, text, area, brush.get());
}

// Draws the effect into a half-size layer and doubles it into the image's
// pixels, before anything else is drawn there: the bilinear doubling is what
// makes the effect soft.
void DrawEffect(std::uint8_t* imageBits, std::ptrdiff_t imageStride, const ImageSize& size,
                std::int32_t textStyle, const CTextLayout& layout, TextView text,
                const Gdiplus::RectF& area, float inset) {
  if (textStyle != kTextStyleOutline && textStyle != kTextStyleShadow) return;
  // SubtitleImageSize made both sides even, so halving loses nothing and the doubled layer covers
  // the image exactly.
  const int layerWidth = size.width / 2;
  const int layerHeight = size.height / 2;
  std::vector<std::uint32_t> pixels(static_cast<std::size_t>(layerWidth) * layerHeight, 0);
  const std::ptrdiff_t layerStride = std::ptrdiff_t{layerWidth} * 4;
  auto* const layerBits = reinterpret_cast<std::uint8_t*>(pixels.data());
  CBitmapCanvas layer(layerWidth, layerHeight, layerStride, layerBits);
  if (!layer.Graphics()) return;
  if (textStyle == kTextStyleOutline)
    DrawOutline(layer.Graphics(), layout, text, area, inset);
  else
    DrawShadow(layer.Graphics(), layout, text, area, inset);
  layer.Finish();
  DoubleLayer(layerBits, layerWidth, layerHeight, layerStride, imageBits, imageStride);
}

}  // namespace

// A picture 1080 rows high at 50 per mille gives 54 pixels; one of 72 rows would give less than 4
// and is raised to 5.
int FontPixelSize(int videoHeight, std::int32_t fontHeight) {
  return std::max(5, MulDiv(videoHeight, fontHeight, 1000));
}

// The configured bits go to GDI+ as they are.
static_assert(kFontStyleBold == Gdiplus::FontStyleBold);
static_assert(kFontStyleItalic == Gdiplus::FontStyleItalic);

// Bits are only added, so an entry cannot switch off a configured bold or italic: configured bold
// (1) with an italic entry gives 3.
int EntryFontStyle(std::int32_t fontStyle, const SubtitleEntry& entry) {
  return fontStyle | (entry.bold ? kFontStyleBold : 0) | (entry.italic ? kFontStyleItalic : 0);
}

// 54 pixels give 2.7; 20 pixels or fewer give 1.
float TextInset(int fontPixels) { return std::max(1.0f, static_cast<float>(fontPixels) / 20.0f); }

ImageSize SubtitleImageSize(Gdiplus::SizeF box, float inset) {
  const float width = box.Width + 2 * inset + 2;
  const float height = box.Height + 2 * inset + 0.5f;
  // Written as a negated range test so that a NaN, which fails each comparison, is refused too.
  // The zero size returned makes CDibImage::Create fail.
  if (!(width >= 0 && width < kMaxImageSide && height >= 0 && height < kMaxImageSide)) return {};
  ImageSize size{static_cast<int>(width), static_cast<int>(height)};
  // A box of 200 x 60 with inset 2.7 comes to 207.4 x 65.9, is cut to 207 x 65 and ends as 208 x
  // 66. An empty box still gives 8 x 6, so text that could not be measured does not make the image
  // fail.
  size.width += size.width & 1;
  size.height += size.height & 1;
  return size;
}

// Colours come in with red in the lowest byte, while ARGB has blue there, so the two change
// places: 0x00C08040 becomes 0xFF4080C0. The top byte of the input is dropped.
Gdiplus::ARGB TextArgb(std::int32_t entryColour, std::uint32_t textColor) {
  const std::uint32_t colour =
      entryColour == kNoColour ? textColor : static_cast<std::uint32_t>(entryColour);
  const std::uint32_t red = colour & 0xFF;
  const std::uint32_t green = (colour >> 8) & 0xFF;
  const std::uint32_t blue = (colour >> 16) & 0xFF;
  return 0xFF000000u | red << 16 | green << 8 | blue;
}

Gdiplus::RectF TextArea(const ImageSize& size, float inset, int videoWidth) {
  // For a 208-wide image, inset 2.7 and a 1920-wide picture, the area is 1920 wide and starts at
  // -856. It sticks out equally on both sides, and the centred lines fall in the middle of the
  // image.
  const float width = std::max(size.width - 2 * inset, static_cast<float>(videoWidth));
  return Gdiplus::RectF((size.width - width) / 2, inset, width, size.height - 2 * inset);
}

CSubtitleRenderer::CSubtitleRenderer(const SubtitleSettings& settings) : settings_(settings) {
  EnsureGdiplusRunning();
  BuildColourTables();
}

const Text& CSubtitleRenderer::DrawingFace() {
  const TextView asked = FontNameOf(settings_);
  // The flag is needed because an empty face name would equal the still empty faceAsked_ and pass
  // for one already looked up. Failed lookups are kept as well, so the traces below appear once
  // per change of face and not with each drawing.
  if (faceKnown_ && asked == faceAsked_) return faceDrawn_;
  faceAsked_.assign(asked);
  faceDrawn_ = DrawableFace(asked);
  faceKnown_ = true;
  if (faceDrawn_.empty()) {
    platform::Trace(ZT("font: no face can be drawn, not even a fallback"), asked);
  } else if (faceDrawn_ != faceAsked_) {
    platform::Trace(ZT("font: the face is not installed, drawn with another"),
                    faceAsked_ + ZT(" -> ") + faceDrawn_);
  }
  return faceDrawn_;
}

bool CSubtitleRenderer::DrawEntry(int videoWidth, int videoHeight, const SubtitleEntry& entry) {
  const SubtitleEntry* one = &entry;
  return DrawEntries(videoWidth, videoHeight, &one, 1);
}

// Every entry gets a slot and a generation number even when its image fails, so image indexes
// match entry indexes. The counter is not reset here, so a later drawing does not repeat an
// earlier number.
bool CSubtitleRenderer::DrawEntries(int videoWidth, int videoHeight,
                                    const SubtitleEntry* const* entries, std::size_t count) {
  images_.clear();
  images_.reserve(count);
  bool all = true;
  for (std::size_t i = 0; i < count; ++i) {
    DrawnImage& drawn = images_.emplace_back();
    drawn.image = std::make_unique<CDibImage>();
    drawn.generation = ++generation_;
    // DrawInto stands to the left of `&&` so that it still runs for the remaining entries after
    // one has failed.
    all = DrawInto(*drawn.image, videoWidth, videoHeight, *entries[i]) && all;
  }
  return all;
}

// True means that the image exists, not that text is in it: a missing font, canvas or brush leaves
// out what it would have drawn.
bool CSubtitleRenderer::DrawInto(CDibImage& image, int videoWidth, int videoHeight,
                                 const SubtitleEntry& entry) {
  const int fontPixels = FontPixelSize(videoHeight, settings_.FontHeight);
  const CTextLayout layout(DrawingFace(), static_cast<float>(fontPixels),
                           EntryFontStyle(settings_.FontStyle, entry));
  const TextView text = entry.text;

  Gdiplus::SizeF box(0, 0);
  {
    const CScreenGraphics screen;
    // The picture's width limits the lines, so long text wraps here as it will in TextArea's area
    // below.
    box = layout.Measure(screen.Get(), text,
                         Gdiplus::RectF(0, 0, static_cast<Gdiplus::REAL>(videoWidth),
                                        static_cast<Gdiplus::REAL>(videoHeight)));
  }
  const float inset = TextInset(fontPixels);
  const ImageSize size = SubtitleImageSize(box, inset);

  image.Destroy();
  if (!image.Create(size.width, size.height)) return false;
  if (!layout.HasFont()) return true;  // nothing to draw: a transparent image

  const Gdiplus::RectF area = TextArea(size, inset, videoWidth);
  // The effect must come before the text, since the doubling writes straight into the image's
  // pixels.
  DrawEffect(image.Bits(), image.Stride(), size, settings_.TextStyle, layout, text, area, inset);
  CBitmapCanvas canvas(size.width, size.height, image.Stride(), image.Bits());
  if (!canvas.Graphics()) return true;
  const GdiplusBrush textBrush = MakeSolidBrush(TextArgb(entry.colour, settings_.TextColor));
  layout.Fill(canvas.Graphics(), text, area, textBrush.get());
  canvas.Finish();
  return true;
}

// The settings pointer is filled in even for an absent image, and it follows later SetSettings
// calls. The pixel pointer holds only until the next drawing or ClearImage.
SubtitleImageView CSubtitleRenderer::View(std::size_t index) const {
  SubtitleImageView view;
  view.settings = &settings_;
  if (index >= images_.size() || images_[index].image->IsNull()) return view;
  const CDibImage& image = *images_[index].image;
  view.width = image.Width();
  view.height = image.Height();
  view.bits = image.Bits();
  view.stride = image.Stride();
  view.generation = images_[index].generation;
  return view;
}

}  // namespace zorvi
