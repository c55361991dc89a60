// The text rasteriser: draws subtitle entries, each with its soft dark outline
// or shadow, into small 32-bit images sized to their text. The images and the
// live settings that govern them travel together, read by the overlay composer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "render/win32/dib_image.h"
#include "render/win32/gdiplus_objects.h"
#include "render/subtitle_image.h"
#include "render/subtitle_settings.h"
#include "subtitle/subtitle_entry.h"

namespace zorvi {

class CSubtitleRenderer {
 public:
  // No image yet; drawing with `settings` (the output pin passes the stored
  // ones); GDI+ and the composer's colour tables ready.
  explicit CSubtitleRenderer(const SubtitleSettings& settings);
  CSubtitleRenderer(const CSubtitleRenderer&) = delete;
  CSubtitleRenderer& operator=(const CSubtitleRenderer&) = delete;

  // Replaces the image with a drawing of the entry for a picture of the given
  // size. False, leaving no image, only when the image cannot be created; a
  // missing font still gives true and a transparent image.
  // The images of any other entries are dropped.
  bool DrawEntry(int videoWidth, int videoHeight, const SubtitleEntry& entry);

  // Replaces the images with one drawing of each entry, in their order; an
  // image that cannot be created stays absent. False when any could not be.
  bool DrawEntries(int videoWidth, int videoHeight, const SubtitleEntry* const* entries,
                   std::size_t count);

  // Afterwards there is nothing to show.
  void ClearImage() { images_.clear(); }

  bool HasImage() const { return !images_.empty() && !images_[0].image->IsNull(); }
  // The first image (that of DrawEntry).
  SubtitleImageView View() const { return View(0); }
  // Image `index` of the last drawing, absent beyond its images.
  SubtitleImageView View(std::size_t index) const;

  // What the next drawing is made with; the images already drawn stay as they
  // are until drawn again.
  void SetSettings(const SubtitleSettings& settings) { settings_ = settings; }
  const SubtitleSettings& Settings() const { return settings_; }

 private:
  // The settings' face, or the face drawn in its place when it is not
  // installed; worked out again only when the settings' face changes.
  const Text& DrawingFace();

  struct DrawnImage {
    std::unique_ptr<CDibImage> image;
    std::uint64_t generation = 0;
  };
  bool DrawInto(CDibImage& image, int videoWidth, int videoHeight, const SubtitleEntry& entry);

  std::vector<DrawnImage> images_;
  SubtitleSettings settings_;
  Text faceAsked_;
  Text faceDrawn_;
  bool faceKnown_ = false;
  std::uint64_t generation_ = 0;  // counts drawings, for the composer's reuse
};

// The drawing decisions, apart so that they can be checked on their own.

// Em size in pixels: FontHeight per mille of the picture height, at least 5.
int FontPixelSize(int videoHeight, std::int32_t fontHeight);

// The configured style bits with the entry's own bold (1) and italic (2).
int EntryFontStyle(std::int32_t fontStyle, const SubtitleEntry& entry);

// Room between the text and the image edge: a twentieth of the em size, at
// least one pixel.
float TextInset(int fontPixels);

struct ImageSize {
  int width = 0;
  int height = 0;
};

// The measured box plus the inset, truncated, odd sizes made even; zero for a
// box too large to draw.
ImageSize SubtitleImageSize(Gdiplus::SizeF box, float inset);

// Opaque ARGB of the entry's own colour, or of TextColor for an entry without one.
Gdiplus::ARGB TextArgb(std::int32_t entryColour, std::uint32_t textColor);

// Where the text is laid out in the image: from the inset at the top, centred
// on the image, and as wide as the picture it was measured in, so that lines
// break where they broke when measured. (A box just the image's width, less
// the inset, would do on Windows, but Wine counts a line feed's glyph into
// the line before it and would break such lines at a space.)
Gdiplus::RectF TextArea(const ImageSize& size, float inset, int videoWidth);

inline constexpr Gdiplus::ARGB kEffectArgb = 0xFF020202;  // near-black, opaque
inline constexpr Gdiplus::REAL kOutlineFlatness = 0.25f;

}  // namespace zorvi
