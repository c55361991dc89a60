#include "render/overlay_composer.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "render/mul_div.h"

namespace zorvi {
namespace {

// Defaults of the settings record, for an image handed over without its settings.
constexpr std::int32_t kDefaultMargin = 30;

constexpr int kFullOpacityLevel = 15;

int OpacityLevel(int opacity) {
  if (opacity <= 0) return 0;
  if (opacity >= 255) return kFullOpacityLevel;
  return opacity * 15 / 255;
}

// Columns of a frame row that lie inside the row's stride: a stride of 0 means
// a packed frame, a narrower one (a short buffer) must not be overrun.
int UsableWidth(std::ptrdiff_t stride, int width) {
  if (width <= 0) return 0;
  if (stride == 0) return width;
  const std::ptrdiff_t span = stride < 0 ? -(stride / 4) : stride / 4;
  return span < width ? static_cast<int>(span) : width;
}

std::ptrdiff_t EffectiveStride(std::ptrdiff_t stride, int width) {
  return stride != 0 ? stride : std::ptrdiff_t{4} * width;
}

// Rows go from the rectangle's bottom upward, starting with the image's last
// row, so an image taller than its rectangle loses its top rows.
void ComposeImageAt(std::uint8_t* buffer, std::ptrdiff_t stride, int usableWidth,
                    const PlacementRect& rect, const SubtitleImageView& image, int opacity,
                    bool isAyuv) {
  const int right = std::min(rect.right, usableWidth);
  const int columns = right - rect.left;
  const int rows = std::min(rect.bottom - rect.top, image.height);
  if (columns <= 0 || rows <= 0 || columns > image.width) return;
  CRowConverter converter(isAyuv, OpacityLevel(opacity));
  for (int k = 0; k < rows; ++k) {
    converter.ConvertRow(image.Row(image.height - 1 - k),
                         buffer + (rect.bottom - 1 - k) * stride + std::ptrdiff_t{4} * rect.left,
                         columns);
  }
}

// The same, from the image converted once for all the frames that show it.
void ComposeCachedImageAt(std::uint8_t* buffer, std::ptrdiff_t stride, int usableWidth,
                          const PlacementRect& rect, const SubtitleImageView& image, int opacity,
                          bool isAyuv, CBufferRectCache& cache) {
  const int right = std::min(rect.right, usableWidth);
  const int columns = right - rect.left;
  const int rows = std::min(rect.bottom - rect.top, image.height);
  if (columns <= 0 || rows <= 0 || columns > image.width) return;
  // Converted once at full opacity, the level of every frame between the fades;
  // a fade's frames take that conversion with their own alphas.
  const int level = OpacityLevel(opacity);
  const CBufferRectCache::ConvertedKey key{image.bits, image.generation,  columns,
                                           rows,       kFullOpacityLevel, isAyuv};
  const std::size_t rowBytes = std::size_t{4} * static_cast<std::size_t>(columns);
  const std::uint8_t* converted = cache.Converted(key);
  if (converted == nullptr) {
    std::uint8_t* fresh = cache.Reserve(key);
    if (fresh == nullptr) {
      ComposeImageAt(buffer, stride, usableWidth, rect, image, opacity, isAyuv);
      return;
    }
    // Row i holds image row (height - rows + i), the ones the rectangle shows.
    CRowConverter converter(isAyuv, key.level);
    for (int i = rows - 1; i >= 0; --i)
      converter.ConvertRow(image.Row(image.height - rows + i), fresh + i * rowBytes, columns);
    converted = fresh;
  }
  for (int i = 0; i < rows; ++i) {
    std::uint8_t* row = buffer + (rect.bottom - rows + i) * stride + std::ptrdiff_t{4} * rect.left;
    if (level == key.level)
      std::memcpy(row, converted + i * rowBytes, rowBytes);
    else
      RelevelRow(converted + i * rowBytes, image.Row(image.height - rows + i), row, columns, level);
  }
}

PlacementRect ClipToFrame(const PlacementRect& rect, int width, int height) {
  PlacementRect clipped{std::max(rect.left, 0), std::max(rect.top, 0), std::min(rect.right, width),
                        std::min(rect.bottom, height)};
  return clipped.IsEmpty() ? PlacementRect{} : clipped;
}

}  // namespace

PlacementRect CBufferRectCache::FindRect(const void* buffer, const PlacementRect& whole) const {
  const auto it = rects_.find(buffer);
  return it != rects_.end() ? it->second : whole;
}

void CBufferRectCache::Clear() {
  rects_.clear();
  convertedKey_ = ConvertedKey{};
  std::vector<std::uint8_t>().swap(converted_);
}

const std::uint8_t* CBufferRectCache::Converted(const ConvertedKey& key) const {
  return key.generation != 0 && key == convertedKey_ ? converted_.data() : nullptr;
}

std::uint8_t* CBufferRectCache::Reserve(const ConvertedKey& key) {
  convertedKey_ = ConvertedKey{};
  if (key.generation == 0) return nullptr;  // an image of unknown history is not kept
  try {
    converted_.resize(std::size_t{4} * static_cast<std::size_t>(key.columns) *
                      static_cast<std::size_t>(key.rows));
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
  convertedKey_ = key;
  return converted_.data();
}

void CBufferRectCache::StoreRect(const void* buffer, const PlacementRect& rect) {
  try {
    rects_[buffer] = rect;
  } catch (const std::bad_alloc&) {
    // Unrecorded, the buffer counts as wholly painted and is cleared next time.
  }
}

bool ComputePlacement(int width, int height, const SubtitleImageView& image, PlacementRect& rect) {
  rect = PlacementRect{};
  if (!image.HasImage()) return false;
  const std::int32_t marginSetting = image.settings ? image.settings->Margin : kDefaultMargin;
  const std::int32_t position = image.settings ? image.settings->Position : kPositionBottom;
  // 64-bit sums: neither the margin nor the sizes come validated.
  const std::int64_t m = MulDiv(height, marginSetting, 1000);
  const std::int64_t w = image.width;
  const std::int64_t h = image.height;
  const std::int64_t left = std::max<std::int64_t>((std::int64_t{width} - w) / 2, 0);
  const std::int64_t right = std::min<std::int64_t>(width, left + w);
  std::int64_t top;
  std::int64_t bottom;
  if (position == kPositionBottom) {
    // One row above the margin line: with no margin the last row stays unpainted.
    bottom = (m > 0 ? height - m : height) - 1;
    top = bottom - h > 0 ? bottom - h : 0;
  } else {
    top = m > 0 ? m : 0;
    bottom = std::min<std::int64_t>(top + h, height);
  }
  if (right > left && bottom > top) {
    rect = PlacementRect{static_cast<int>(left), static_cast<int>(top), static_cast<int>(right),
                         static_cast<int>(bottom)};
  }
  return true;
}

void ClearRect(std::uint8_t* buffer, std::ptrdiff_t stride, int width, const PlacementRect& rect) {
  if (buffer == nullptr) return;
  const int left = std::max(rect.left, 0);
  const int right = std::min(rect.right, UsableWidth(stride, width));
  if (right <= left) return;
  stride = EffectiveStride(stride, width);
  const std::size_t bytes = std::size_t{4} * static_cast<std::size_t>(right - left);
  for (int y = std::max(rect.top, 0); y < rect.bottom; ++y) {
    std::memset(buffer + y * stride + std::ptrdiff_t{4} * left, 0, bytes);
  }
}

void ComposeImage(std::uint8_t* buffer, std::ptrdiff_t stride, int width, int height,
                  const SubtitleImageView& image, int opacity, bool isAyuv) {
  PlacementRect rect;
  if (buffer == nullptr || !ComputePlacement(width, height, image, rect) || rect.IsEmpty()) return;
  ComposeImageAt(buffer, EffectiveStride(stride, width), UsableWidth(stride, width), rect, image,
                 opacity, isAyuv);
}

namespace {

// The frame's picture from its top row, `stride` bytes from one picture row to
// the next one down (negative for bottom-up rows). True when the frame shows
// something or something changed.
bool ComposeOverlay(std::uint8_t* origin, std::ptrdiff_t stride, const void* key, int width,
                    int height, bool isAyuv, int opacity, bool selectionChanged,
                    const SubtitleImageView& image, CBufferRectCache& cache) {
  PlacementRect next;
  const bool hasImage = ComputePlacement(width, height, image, next);
  const PlacementRect whole{0, 0, width, height};
  const PlacementRect last = cache.FindRect(key, whole);
  bool changed = selectionChanged;
  if (last != next) {
    // The cached rectangle may stem from another frame size in the same buffer.
    ClearRect(origin, stride, width, ClipToFrame(last, width, height));
    cache.StoreRect(key, next);
    changed = true;
  }
  if (hasImage) {
    if (opacity > 0 && !next.IsEmpty()) {
      ComposeCachedImageAt(origin, stride, width, next, image, opacity, isAyuv, cache);
    }
    return true;
  }
  return changed;
}

}  // namespace

FrameLayout PackedLayout(int width, int height) {
  FrameLayout layout;
  layout.rowBytes = std::ptrdiff_t{4} * width;
  layout.surfaceRows = height;
  return layout;
}

long ComposeFrameIn(std::uint8_t* buffer, long bufferSize, const FrameLayout& layout, int width,
                    int height, bool isAyuv, int opacity, bool selectionChanged,
                    const SubtitleImageView& image, CBufferRectCache& cache) {
  if (buffer == nullptr || bufferSize <= 0 || width <= 0 || height <= 0) return 0;
  // The layout comes from another component's numbers: the surface must lie
  // in the buffer (checked without overflow) and the picture in the surface.
  if (layout.rowBytes <= 0 || layout.surfaceRows <= 0 || layout.rowBytes > bufferSize ||
      layout.surfaceRows > bufferSize / layout.rowBytes)
    return 0;
  if (layout.left < 0 || layout.top < 0 || layout.surfaceRows - layout.top < height ||
      layout.rowBytes / 4 - layout.left < width)
    return 0;
  const std::ptrdiff_t row = layout.bottomUp ? layout.surfaceRows - 1 - layout.top : layout.top;
  std::uint8_t* origin = buffer + row * layout.rowBytes + std::ptrdiff_t{4} * layout.left;
  const std::ptrdiff_t stride = layout.bottomUp ? -layout.rowBytes : layout.rowBytes;
  ComposeOverlay(origin, stride, buffer, width, height, isAyuv, opacity, selectionChanged, image,
                 cache);
  return static_cast<long>(layout.SurfaceBytes());
}

long ComposeFrame(std::uint8_t* buffer, long bufferSize, int width, int height, bool isAyuv,
                  int opacity, bool selectionChanged, const SubtitleImageView& image,
                  CBufferRectCache& cache) {
  if (buffer == nullptr || bufferSize <= 0 || width <= 0 || height <= 0) return 0;
  const std::ptrdiff_t stride = bufferSize / height;
  if (stride < std::int64_t{4} * width) return 0;
  return ComposeOverlay(buffer, stride, buffer, width, height, isAyuv, opacity, selectionChanged,
                        image, cache)
             ? bufferSize
             : 0;
}

int FadeOpacity(FadeState fade, std::int64_t now, std::uint32_t entryStart, std::uint32_t entryEnd,
                int alpha) {
  // Position within the ramp, 0 at its transparent end; a time outside the
  // ramp clamps to its ends.
  std::int64_t ramp;
  if (fade == kFadeIn) {
    ramp = now - entryStart + kFadeLengthMs;
  } else if (fade == kFadeOut) {
    ramp = std::int64_t{entryEnd} - now + kFadeLengthMs;
  } else {
    return alpha;
  }
  constexpr std::int64_t kLength = kFadeLengthMs;
  if (ramp <= 0) return 0;
  if (ramp >= kLength) return alpha;
  return static_cast<int>(ramp * alpha / kLength);
}

}  // namespace zorvi
