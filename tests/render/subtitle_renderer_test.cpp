// The text rasteriser with real GDI+ and real fonts under the test prefix.
// Wine's GDI+ fills paths without anti-aliasing, so these check geometry,
// colours and layers rather than exact glyph pixels.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "render/win32/settings_store.h"
#include "render/win32/subtitle_renderer.h"
#include "render/layer_doubling.h"
#include "render/win32/text_layout.h"
#include "tests/support/scoped_settings_key.h"
#include "tests/support/test_files.h"
#include "tests/support/trace_capture.h"

namespace zorvi {
namespace {

using test::T;

struct Pixel {
  std::uint8_t b, g, r, a;
};

Pixel PixelAt(const SubtitleImageView& view, int x, int y) {
  const std::uint8_t* p = view.Row(y) + 4 * x;
  return {p[0], p[1], p[2], p[3]};
}

// The smallest rectangle (right and bottom exclusive) holding every pixel that
// matches; empty when none does.
struct Extent {
  int left = 0, top = 0, right = 0, bottom = 0;
  bool Empty() const { return right <= left; }
};

Extent FindExtent(const SubtitleImageView& view, const std::function<bool(Pixel)>& match,
                  int firstRow = 0, int endRow = -1) {
  Extent e{view.width, view.height, 0, 0};
  if (endRow < 0) endRow = view.height;
  for (int y = firstRow; y < endRow; ++y)
    for (int x = 0; x < view.width; ++x)
      if (match(PixelAt(view, x, y))) {
        e.left = std::min(e.left, x);
        e.top = std::min(e.top, y);
        e.right = std::max(e.right, x + 1);
        e.bottom = std::max(e.bottom, y + 1);
      }
  if (e.right == 0) return {};
  return e;
}

bool IsInk(Pixel p) { return p.a > 0; }
bool IsWhiteText(Pixel p) { return p.a > 128 && p.r > 200 && p.g > 200 && p.b > 200; }
bool IsDarkEffect(Pixel p) { return p.a > 32 && p.r < 40 && p.g < 40 && p.b < 40; }

SubtitleEntry Entry(const std::string& text, std::int32_t colour = kNoColour, bool bold = false,
                    bool italic = false) {
  SubtitleEntry entry;
  entry.start = 1000;
  entry.end = 2000;
  entry.text = T(text);
  entry.colour = colour;
  entry.bold = bold;
  entry.italic = italic;
  return entry;
}

std::vector<std::uint8_t> ImageBytes(const SubtitleImageView& view) {
  std::vector<std::uint8_t> bytes;
  for (int y = 0; y < view.height; ++y)
    bytes.insert(bytes.end(), view.Row(y), view.Row(y) + 4 * view.width);
  return bytes;
}

SubtitleSettings Defaults() {
  SubtitleSettings settings;
  InitSettings(settings);
  return settings;
}

class SubtitleRendererTest : public ::testing::Test {
 protected:
  // The stored settings of the prefix must not leak in: an empty key of our own.
  test::CScopedSettingsKey key_{L"Renderer"};

  // The defaults in a known face.
  static SubtitleSettings InFace(const char* face) {
    SubtitleSettings settings = Defaults();
    SetFontName(settings, T(face));
    return settings;
  }
};

TEST_F(SubtitleRendererTest, StartsWithoutImageAndWithTheDefaults) {
  CSubtitleRenderer renderer(Defaults());
  EXPECT_FALSE(renderer.HasImage());
  EXPECT_FALSE(renderer.View().HasImage());
  EXPECT_EQ(renderer.View().settings, &renderer.Settings());
  EXPECT_EQ(renderer.Settings().cbSize, 100u);
  EXPECT_EQ(renderer.Settings().FontHeight, 50);
  EXPECT_EQ(renderer.Settings().TextStyle, 1);
}

// The default face must be one GDI+ can draw with, also when the system
// names the status-bar font by a logical alias.
TEST_F(SubtitleRendererTest, DefaultFaceIsAnInstalledFamily) {
  CSubtitleRenderer renderer(Defaults());
  EXPECT_TRUE(CTextLayout(FontNameOf(renderer.Settings()), 24.0f, 0).HasFont())
      << test::Utf8(FontNameOf(renderer.Settings()));
  // What the alias stands for changes while a process of another locale sets
  // up Wine's fonts (SimSun, not installed, for a Chinese one): the default
  // above must be drawable all the same, the alias itself only substituted.
  const Text alias = T("MS Shell Dlg");
  EXPECT_NE(platform::SubstitutedFace(alias), alias);
  EXPECT_EQ(platform::SubstitutedFace(T("WenQuanYi Micro Hei")), T("WenQuanYi Micro Hei"));
  EXPECT_EQ(platform::SubstitutedFace(Text()), Text());
}

TEST_F(SubtitleRendererTest, DrawsWithTheSettingsItIsGiven) {
  SubtitleSettings given;
  InitSettings(given);
  given.Margin = 123;
  given.TextStyle = 2;
  SaveSettings(Defaults());  // the store has no say
  CSubtitleRenderer renderer(given);
  EXPECT_EQ(std::memcmp(&renderer.Settings(), &given, sizeof(given)), 0);
}

// New settings take over from the next drawing on; the image drawn before
// stays as it was until then.
TEST_F(SubtitleRendererTest, NewSettingsDrawFromTheNextDrawingOn) {
  CSubtitleRenderer renderer(InFace("Tahoma"));
  ASSERT_TRUE(renderer.DrawEntry(720, 480, Entry("resized")));
  const int before = renderer.View().height;
  SubtitleSettings larger = InFace("Tahoma");
  larger.FontHeight = 150;
  renderer.SetSettings(larger);
  EXPECT_EQ(std::memcmp(&renderer.Settings(), &larger, sizeof(larger)), 0);
  EXPECT_EQ(renderer.View().height, before);
  ASSERT_TRUE(renderer.DrawEntry(720, 480, Entry("resized")));
  EXPECT_GT(renderer.View().height, 2 * before);
}

// A FontHeight of 100000 in the store once made a two-line entry a
// 10802 x 10800 image; it now draws at the default size.
TEST_F(SubtitleRendererTest, AStoredFontHeightOutOfRangeDrawsAtTheDefault) {
  SubtitleSettings stored;
  InitSettings(stored);
  SetFontName(stored, T("Tahoma"));
  stored.FontHeight = 100000;
  SaveSettings(stored);
  CSubtitleRenderer renderer(StoredSettings());
  EXPECT_EQ(renderer.Settings().FontHeight, 50);
  ASSERT_TRUE(renderer.DrawEntry(720, 480, Entry("first line\nsecond line")));
  EXPECT_LT(renderer.View().height, 80);  // two lines of a 24-pixel font
  EXPECT_LE(renderer.View().width, 720);
}

// The text boxes below are GDI+'s MeasureString of "Subtitle, gently" in Wine's
// own Tahoma (/usr/share/wine/fonts, linked into the test prefix), measured once and
// written down: the image is the box with the effect's room, 2p + 2 wide and
// 2p + 0.5 high, rounded up to even sizes.
TEST_F(SubtitleRendererTest, ImageSizeFollowsTheMeasuredText) {
  struct Case {
    int width, height, fontHeight;
    int expectedPixels;
    float boxWidth, boxHeight;
    int imageWidth, imageHeight;
  };
  const Case cases[] = {
      {720, 480, 50, 24, 173.0f, 29.0f, 178, 32},          // p = 1.2
      {1920, 1080, 200, 216, 1500.0f, 261.0f, 1524, 284},  // p = 10.8
      {720, 480, 5, 5, 37.667f, 6.0f, 42, 8},  // MulDiv gives 2: raised to the 5-pixel floor
      {720, 480, 1, 5, 37.667f, 6.0f, 42, 8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.height << " lines at " << c.fontHeight);
    EXPECT_EQ(FontPixelSize(c.height, c.fontHeight), c.expectedPixels);
    SubtitleSettings settings = InFace("Tahoma");
    settings.FontHeight = c.fontHeight;
    CSubtitleRenderer renderer(settings);
    ASSERT_TRUE(renderer.DrawEntry(c.width, c.height, Entry("Subtitle, gently")));

    const float p = std::max(1.0f, c.expectedPixels / 20.0f);
    const SubtitleImageView view = renderer.View();
    ASSERT_TRUE(view.HasImage());
    EXPECT_EQ(view.width, c.imageWidth);
    EXPECT_EQ(view.height, c.imageHeight);
    const float widthSlack = view.width - (c.boxWidth + 2 * p + 2);
    const float heightSlack = view.height - (c.boxHeight + 2 * p + 0.5f);
    EXPECT_GT(widthSlack, -1.0f);
    EXPECT_LE(widthSlack, 1.0f);
    EXPECT_GT(heightSlack, -1.0f);
    EXPECT_LE(heightSlack, 1.0f);
    EXPECT_EQ(view.stride, 4 * view.width);
  }
}

TEST_F(SubtitleRendererTest, TinyFontHeightsDrawAtTheFloorSize) {
  std::vector<std::uint8_t> images[2];
  const int fontHeights[2] = {1, 5};
  for (int i = 0; i < 2; ++i) {
    SubtitleSettings settings = InFace("Tahoma");
    settings.FontHeight = fontHeights[i];
    CSubtitleRenderer renderer(settings);
    ASSERT_TRUE(renderer.DrawEntry(720, 480, Entry("tiny")));
    images[i] = ImageBytes(renderer.View());
  }
  EXPECT_FALSE(images[0].empty());
  EXPECT_EQ(images[0], images[1]);
}

// Dark pixels against the text's own extent, at a size where the effect is
// several pixels wide: 108-pixel font, p = 5.4.
TEST_F(SubtitleRendererTest, EffectsPutDarkPixelsWhereTheyBelong) {
  enum class Expect { kNone, kAround, kBelowRight };
  struct Case {
    std::int32_t textStyle;
    Expect expect;
  };
  const Case cases[] = {
      {0, Expect::kNone}, {1, Expect::kAround}, {2, Expect::kBelowRight}, {3, Expect::kNone}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "TextStyle " << c.textStyle);
    SubtitleSettings settings = InFace("Tahoma");
    settings.FontHeight = 100;
    settings.TextStyle = c.textStyle;
    CSubtitleRenderer renderer(settings);
    ASSERT_TRUE(renderer.DrawEntry(1920, 1080, Entry("HI")));
    const SubtitleImageView view = renderer.View();
    const Extent text = FindExtent(view, IsWhiteText);
    const Extent dark = FindExtent(view, IsDarkEffect);
    ASSERT_FALSE(text.Empty());
    switch (c.expect) {
      case Expect::kNone:
        EXPECT_TRUE(dark.Empty());
        EXPECT_TRUE(FindExtent(view, [](Pixel p) { return p.a > 0 && p.r < 200; }).Empty());
        break;
      case Expect::kAround:
        ASSERT_FALSE(dark.Empty());
        EXPECT_LT(dark.left, text.left);
        EXPECT_LT(dark.top, text.top);
        EXPECT_GT(dark.right, text.right);
        EXPECT_GT(dark.bottom, text.bottom);
        break;
      case Expect::kBelowRight:
        ASSERT_FALSE(dark.Empty());
        EXPECT_GT(dark.left, text.left);
        EXPECT_GT(dark.top, text.top);
        EXPECT_GT(dark.right, text.right);
        EXPECT_GT(dark.bottom, text.bottom);
        break;
    }
    if (!dark.Empty()) {
      // The effect colour is the near-black 2, 2, 2 wherever it is solid.
      bool foundSolid = false;
      for (int y = dark.top; y < dark.bottom && !foundSolid; ++y)
        for (int x = dark.left; x < dark.right && !foundSolid; ++x) {
          const Pixel p = PixelAt(view, x, y);
          if (p.a == 255 && IsDarkEffect(p)) {
            foundSolid = true;
            EXPECT_EQ(p.r, 2);
            EXPECT_EQ(p.g, 2);
            EXPECT_EQ(p.b, 2);
          }
        }
      EXPECT_TRUE(foundSolid);
    }
  }
}

TEST_F(SubtitleRendererTest, EntryColourOverridesTextColor) {
  struct Case {
    const char* label;
    std::int32_t entryColour;
    std::uint32_t textColor;
    Pixel expected;  // b, g, r, a
  };
  const Case cases[] = {
      {"no colour of its own", kNoColour, 0x0000FF00, {0, 255, 0, 255}},
      {"red", 0x000000FF, 0x00FFFFFF, {0, 0, 255, 255}},
      {"top byte ignored", 0x7F0000FF, 0x00FFFFFF, {0, 0, 255, 255}},
      {"blue over green", 0x00FF0000, 0x0000FF00, {255, 0, 0, 255}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    SubtitleSettings settings = InFace("Tahoma");
    settings.TextStyle = 0;
    settings.TextColor = c.textColor;
    settings.FontHeight = 100;
    CSubtitleRenderer renderer(settings);
    ASSERT_TRUE(renderer.DrawEntry(1280, 720, Entry("Colour", c.entryColour)));
    const SubtitleImageView view = renderer.View();
    int opaque = 0, expected = 0;
    for (int y = 0; y < view.height; ++y)
      for (int x = 0; x < view.width; ++x) {
        const Pixel p = PixelAt(view, x, y);
        if (p.a != 255) continue;
        ++opaque;
        if (p.b == c.expected.b && p.g == c.expected.g && p.r == c.expected.r) ++expected;
      }
    EXPECT_GT(opaque, 0);
    EXPECT_EQ(expected, opaque);
  }
}

TEST_F(SubtitleRendererTest, EntryFlagsAddToTheConfiguredStyle) {
  struct Case {
    const char* label;
    std::int32_t fontStyle;
    bool bold, italic;
  };
  const Case boldItalic[] = {
      {"configured bold italic", 3, false, false},
      {"entry bold over configured italic", 2, true, false},
      {"entry italic over configured bold", 1, false, true},
      {"entry bold italic", 0, true, true},
  };
  auto draw = [](std::int32_t fontStyle, bool bold, bool italic) {
    SubtitleSettings settings = InFace("Tahoma");
    settings.FontStyle = fontStyle;
    CSubtitleRenderer renderer(settings);
    renderer.DrawEntry(720, 480, Entry("Styled words", kNoColour, bold, italic));
    return ImageBytes(renderer.View());
  };
  const std::vector<std::uint8_t> plain = draw(0, false, false);
  const std::vector<std::uint8_t> reference = draw(3, false, false);
  EXPECT_NE(plain, reference);
  for (const Case& c : boldItalic) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(draw(c.fontStyle, c.bold, c.italic), reference);
  }
}

// Rows of ink separated by empty rows.
std::vector<std::pair<int, int>> InkBands(const SubtitleImageView& view) {
  std::vector<std::pair<int, int>> bands;
  int start = -1;
  for (int y = 0; y <= view.height; ++y) {
    bool ink = false;
    for (int x = 0; y < view.height && x < view.width && !ink; ++x)
      ink = IsInk(PixelAt(view, x, y));
    if (ink && start < 0) start = y;
    if (!ink && start >= 0) {
      bands.emplace_back(start, y);
      start = -1;
    }
  }
  return bands;
}

TEST_F(SubtitleRendererTest, TwoLineEntryGivesTwoCentredLines) {
  struct Case {
    const char* face;
    const char* firstLine;
    const char* secondLine;
    int videoWidth, videoHeight, fontHeight;
    // Each line's box alone, as GDI+'s MeasureString gives it for the face
    // installed in the test prefix (measured once): padding besides the ink.
    float firstWidth, secondWidth, lineHeight;
  };
  const Case cases[] = {
      {"WenQuanYi Micro Hei", "这是第一行字幕", "第二行", 720, 480, 50, 176.0f, 80.0f, 28.0f},
      // Words on the first line: it must not break at a space when drawn.
      {"Tahoma", "Hello, Wg!", "And the end", 1920, 1080, 100, 533.0f, 619.0f, 130.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.face);
    SubtitleSettings settings = InFace(c.face);
    settings.TextStyle = 0;
    settings.FontHeight = c.fontHeight;
    CSubtitleRenderer renderer(settings);
    const SubtitleEntry twoLines = Entry(std::string(c.firstLine) + "\n" + c.secondLine);
    ASSERT_TRUE(renderer.DrawEntry(c.videoWidth, c.videoHeight, twoLines));
    const SubtitleImageView view = renderer.View();

    // Side bearings move the ink a little off the layout's centre.
    const double px = FontPixelSize(c.videoHeight, c.fontHeight);
    const std::vector<std::pair<int, int>> bands = InkBands(view);
    ASSERT_EQ(bands.size(), 2u);
    int lineWidths[2];
    for (int i = 0; i < 2; ++i) {
      const Extent line = FindExtent(view, IsInk, bands[i].first, bands[i].second);
      lineWidths[i] = line.right - line.left;
      const double centre = (line.left + line.right) / 2.0;
      EXPECT_NEAR(centre, view.width / 2.0, std::max(3.0, 0.06 * px)) << "line " << i;
    }
    EXPECT_NEAR(lineWidths[0], c.firstWidth, 0.6 * px);
    EXPECT_NEAR(lineWidths[1], c.secondWidth, 0.6 * px);
    EXPECT_NEAR(view.height, 2 * c.lineHeight, c.lineHeight * 0.25);
  }
}

TEST_F(SubtitleRendererTest, LongLineWrapsAtThePictureWidth) {
  SubtitleSettings settings = InFace("Tahoma");
  settings.TextStyle = 0;
  CSubtitleRenderer renderer(settings);
  const int width = 320;
  ASSERT_TRUE(renderer.DrawEntry(
      width, 480, Entry("a line of subtitle text much too long for a narrow picture")));
  const SubtitleImageView view = renderer.View();
  EXPECT_LE(view.width, width + 6);
  EXPECT_GE(InkBands(view).size(), 2u);
}

// The soft effect's layer is doubled in our own code, not by a stretched GDI+
// draw: the pixels must come out as GDI+'s bilinear stretch makes them, within
// two levels a channel (compared premultiplied: the colour of a pixel that is
// all but transparent shows nowhere).
TEST_F(SubtitleRendererTest, EffectLayerDoublesAsGdiplusStretchesIt) {
  EnsureGdiplusRunning();
  constexpr int kLayerWidth = 300, kLayerHeight = 40;
  std::vector<std::uint32_t> layer(kLayerWidth * kLayerHeight, 0);
  {
    Gdiplus::GpBitmap* bitmap = nullptr;
    ASSERT_EQ(gdip::GdipCreateBitmapFromScan0(kLayerWidth, kLayerHeight, kLayerWidth * 4,
                                              PixelFormat32bppARGB,
                                              reinterpret_cast<BYTE*>(layer.data()), &bitmap),
              Gdiplus::Ok);
    const GdiplusImage owner(bitmap);
    Gdiplus::GpGraphics* graphics = nullptr;
    ASSERT_EQ(gdip::GdipGetImageGraphicsContext(bitmap, &graphics), Gdiplus::Ok);
    const GdiplusGraphics graphicsOwner(graphics);
    SetSmoothDrawing(graphics);
    const CTextLayout layout(T("Tahoma"), 30.0f, 0);
    const GdiplusBrush dark = MakeSolidBrush(kEffectArgb);
    const GdiplusBrush grey = MakeSolidBrush(0x80C08040);
    layout.Fill(graphics, T("Outline of a line"), Gdiplus::RectF(0, 0, kLayerWidth, kLayerHeight),
                dark.get());
    gdip::GdipFillRectangleI(graphics, grey.get(), 250, 5, 30, 20);  // another colour, half opaque
  }
  const int width = 2 * kLayerWidth, height = 2 * kLayerHeight;
  std::vector<std::uint32_t> ours(width * height, 0), stretched(width * height, 0);
  DoubleLayer(reinterpret_cast<const std::uint8_t*>(layer.data()), kLayerWidth, kLayerHeight,
              kLayerWidth * 4, reinterpret_cast<std::uint8_t*>(ours.data()), width * 4);
  {
    Gdiplus::GpBitmap* source = nullptr;
    Gdiplus::GpBitmap* target = nullptr;
    ASSERT_EQ(gdip::GdipCreateBitmapFromScan0(kLayerWidth, kLayerHeight, kLayerWidth * 4,
                                              PixelFormat32bppARGB,
                                              reinterpret_cast<BYTE*>(layer.data()), &source),
              Gdiplus::Ok);
    const GdiplusImage sourceOwner(source);
    ASSERT_EQ(gdip::GdipCreateBitmapFromScan0(width, height, width * 4, PixelFormat32bppARGB,
                                              reinterpret_cast<BYTE*>(stretched.data()), &target),
              Gdiplus::Ok);
    const GdiplusImage targetOwner(target);
    Gdiplus::GpGraphics* graphics = nullptr;
    ASSERT_EQ(gdip::GdipGetImageGraphicsContext(target, &graphics), Gdiplus::Ok);
    const GdiplusGraphics graphicsOwner(graphics);
    SetSmoothDrawing(graphics);
    gdip::GdipSetInterpolationMode(graphics, Gdiplus::InterpolationModeBilinear);
    ASSERT_EQ(
        gdip::GdipDrawImageRectRectI(graphics, source, 0, 0, width, height, 0, 0, kLayerWidth,
                                     kLayerHeight, Gdiplus::UnitPixel, nullptr, nullptr, nullptr),
        Gdiplus::Ok);
  }
  int worst = 0, inked = 0;
  for (int i = 0; i < width * height; ++i) {
    const auto channel = [](std::uint32_t pixel, int c) {
      const int alpha = static_cast<int>(pixel >> 24);
      const int value = static_cast<int>((pixel >> (8 * c)) & 0xFF);
      return c == 3 ? alpha : (value * alpha + 127) / 255;
    };
    for (int c = 0; c < 4; ++c)
      worst = std::max(worst, std::abs(channel(ours[i], c) - channel(stretched[i], c)));
    inked += (ours[i] >> 24) != 0 ? 1 : 0;
  }
  EXPECT_GT(inked, width * height / 20) << "the layer has something to double";
  EXPECT_LE(worst, 2);
}

// A face chosen on another machine, uninstalled since, or set by a caller
// that names no font at all, still shows the subtitle: drawn exactly as the
// fallback face draws it, and the trace says which face stood in.
TEST_F(SubtitleRendererTest, MissingFaceIsDrawnWithTheFallbackFace) {
  const Text fallback = platform::StatusBarFace();
  ASSERT_TRUE(CTextLayout(fallback, 24.0f, 0).HasFont()) << test::Utf8(fallback);
  SubtitleSettings withFallback = Defaults();
  SetFontName(withFallback, fallback);
  CSubtitleRenderer reference(withFallback);
  ASSERT_TRUE(reference.DrawEntry(720, 480, Entry("shown all the same")));
  const std::vector<std::uint8_t> expected = ImageBytes(reference.View());
  ASSERT_FALSE(FindExtent(reference.View(), IsWhiteText).Empty());

  for (const char* face : {"", "No Such Face Anywhere"}) {
    SCOPED_TRACE(face);
    EXPECT_EQ(DrawableFace(T(face)), fallback);
    test::CTraceCapture trace;
    CSubtitleRenderer renderer(InFace(face));
    ASSERT_TRUE(renderer.DrawEntry(720, 480, Entry("shown all the same")));
    EXPECT_EQ(ImageBytes(renderer.View()), expected);
    ASSERT_TRUE(renderer.DrawEntry(720, 480, Entry("shown all the same")));
    const std::vector<std::wstring> lines = trace.LinesStartingWith(L"Zorvi: font:");
    ASSERT_EQ(lines.size(), 1u) << "once per face, not per entry";
    EXPECT_NE(lines[0].find(fallback), std::wstring::npos) << test::Utf8(lines[0]);
  }
}

TEST_F(SubtitleRendererTest, UnterminatedFaceNameIsReadWithinTheField) {
  SubtitleSettings unterminated = Defaults();
  for (TextUnit& unit : unterminated.FontName) unit = L'x';
  unterminated.FontStyle = 0x41;  // what a runaway read would run into
  CSubtitleRenderer renderer(unterminated);
  test::CTraceCapture trace;
  EXPECT_TRUE(renderer.DrawEntry(720, 480, Entry("no such face")));
  const std::vector<std::wstring> lines = trace.LinesStartingWith(L"Zorvi: font:");
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find(std::wstring(kFontNameUnits - 1, L'x') + L" ->"), std::wstring::npos)
      << "the name within its field, then the fallback";
}

TEST_F(SubtitleRendererTest, ClearImageLeavesNothingToShow) {
  CSubtitleRenderer renderer(InFace("Tahoma"));
  ASSERT_TRUE(renderer.DrawEntry(720, 480, Entry("shown")));
  EXPECT_TRUE(renderer.HasImage());
  renderer.ClearImage();
  EXPECT_FALSE(renderer.HasImage());
  EXPECT_FALSE(renderer.View().HasImage());
  EXPECT_EQ(renderer.View().settings, &renderer.Settings());
}

// Picture sizes no renderer offers: the font falls back to its floor size and
// the text is drawn all the same (a picture one pixel wide leaves no room for
// a glyph: an empty image), unless the size makes the font, and so the image,
// too large to create.
TEST_F(SubtitleRendererTest, AbsurdPictureSizesDoNotBreakDrawing) {
  struct Case {
    int width, height;
    bool drawn, inked;
  };
  const Case cases[] = {{0, 0, true, true},
                        {-720, -480, true, true},
                        {1, 1, true, false},
                        {720, 0x7FFFFFFF, false, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << "x" << c.height);
    CSubtitleRenderer renderer(InFace("Tahoma"));
    ASSERT_EQ(renderer.DrawEntry(c.width, c.height, Entry("odd")), c.drawn);
    EXPECT_EQ(renderer.HasImage(), c.drawn);
    if (!c.drawn) continue;
    const SubtitleImageView view = renderer.View();
    EXPECT_EQ(view.width % 2, 0);
    EXPECT_EQ(view.height % 2, 0);
    EXPECT_EQ(!FindExtent(view, IsInk).Empty(), c.inked);
  }
}

}  // namespace
}  // namespace zorvi
