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

// The columns and rows of the image its rectangle shows within the usable
// width of the frame; both 0 when it shows none (or the image is narrower
// than the rectangle, which a placement never makes).
struct ImageSpan {
  int columns = 0;
  int rows = 0;
};
ImageSpan ShownSpan(const PlacementRect& rect, int usableWidth, const SubtitleImageView& image) {
  const int columns = std::min(rect.right, usableWidth) - rect.left;
  const int rows = std::min(rect.bottom - rect.top, image.height);
  if (columns <= 0 || rows <= 0 || columns > image.width) return {};
  return {columns, rows};
}

// Rows go from the rectangle's bottom upward, starting with the image's last
// row, so an image taller than its rectangle loses its top rows.
void ComposeImageAt(std::uint8_t* buffer, std::ptrdiff_t stride, int usableWidth,
                    const PlacementRect& rect, const SubtitleImageView& image, int opacity,
                    bool isAyuv) {
  const auto [columns, rows] = ShownSpan(rect, usableWidth, image);
  if (columns == 0) return;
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
  const auto [columns, rows] = ShownSpan(rect, usableWidth, image);
  if (columns == 0) return;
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

constexpr std::size_t kMaxConversions = 16;

// A place resolved: which edge (or the middle), which side, and the margins
// in frame pixels.
struct Anchor {
  int row = 0;     // 0 bottom, 1 middle, 2 top
  int column = 1;  // 0 left, 1 centre, 2 right
  std::int64_t margin = 0;
  std::int64_t sideMargin = 0;
  friend bool operator==(const Anchor&, const Anchor&) = default;
};

Anchor AnchorOf(const OverlayLayer& layer, int height) {
  const SubtitleSettings* settings = layer.image.settings;
  const std::int32_t marginSetting = settings ? settings->Margin : kDefaultMargin;
  const std::int32_t position = settings ? settings->Position : kPositionBottom;
  int alignment = layer.place.alignment;
  if (alignment < 1 || alignment > 9) alignment = position == kPositionBottom ? 2 : 8;
  const std::int32_t perMille = layer.place.marginV >= 0 ? layer.place.marginV : marginSetting;
  Anchor anchor;
  anchor.row = (alignment - 1) / 3;
  anchor.column = (alignment - 1) % 3;
  anchor.margin = MulDiv(height, perMille, 1000);
  anchor.sideMargin = std::max(0, MulDiv(height, marginSetting, 1000));
  return anchor;
}

// One image at its anchor, `before` pixels of the stack between it and the
// edge, the whole stack `total` high. 64-bit sums: neither the margins nor the
// sizes come validated.
PlacementRect PlaceOne(int width, int height, const SubtitleImageView& image, const Anchor& anchor,
                       std::int64_t before, std::int64_t total) {
  const std::int64_t m = anchor.margin;
  const std::int64_t w = image.width;
  const std::int64_t h = image.height;
  std::int64_t left = (std::int64_t{width} - w) / 2;
  if (anchor.column == 0) left = std::min(anchor.sideMargin, std::int64_t{width} - w);
  if (anchor.column == 2) left = std::int64_t{width} - anchor.sideMargin - w;
  left = std::max<std::int64_t>(left, 0);
  const std::int64_t right = std::min<std::int64_t>(width, left + w);
  std::int64_t top;
  std::int64_t bottom;
  if (anchor.row == 0) {
    // One row above the margin line: with no margin the last row stays unpainted.
    bottom = (m > 0 ? height - m : height) - 1 - before;
    top = bottom - h > 0 ? bottom - h : 0;
  } else {
    top = anchor.row == 2 ? (m > 0 ? m : 0) : std::max<std::int64_t>((height - total) / 2, 0);
    top += before;
    bottom = std::min<std::int64_t>(top + h, height);
  }
  if (right <= left || bottom <= top) return PlacementRect{};
  return PlacementRect{static_cast<int>(left), static_cast<int>(top), static_cast<int>(right),
                       static_cast<int>(bottom)};
}

bool Meet(const PlacementRect& a, const PlacementRect& b) {
  return !a.IsEmpty() && !b.IsEmpty() && a.left < b.right && b.left < a.right && a.top < b.bottom &&
         b.top < a.bottom;
}

bool AnyMeet(const std::vector<PlacementRect>& rects) {
  for (std::size_t i = 0; i < rects.size(); ++i)
    for (std::size_t k = i + 1; k < rects.size(); ++k)
      if (Meet(rects[i], rects[k])) return true;
  return false;
}

// ComposeImageAt that keeps, pixel by pixel, whichever is more opaque: what
// the frame holds or the image.
void MergeImageAt(std::uint8_t* buffer, std::ptrdiff_t stride, int usableWidth,
                  const PlacementRect& rect, const SubtitleImageView& image, int opacity,
                  bool isAyuv) {
  const auto [columns, rows] = ShownSpan(rect, usableWidth, image);
  if (columns == 0) return;
  std::vector<std::uint8_t> row(std::size_t{4} * static_cast<std::size_t>(columns));
  CRowConverter converter(isAyuv, OpacityLevel(opacity));
  for (int k = 0; k < rows; ++k) {
    converter.ConvertRow(image.Row(image.height - 1 - k), row.data(), columns);
    std::uint8_t* target = buffer + (rect.bottom - 1 - k) * stride + std::ptrdiff_t{4} * rect.left;
    for (int x = 0; x < columns; ++x)
      if (row[4 * x + 3] > target[4 * x + 3]) std::memcpy(target + 4 * x, &row[4 * x], 4);
  }
}
}  // namespace

const std::vector<PlacementRect>* CBufferRectCache::FindRects(const void* buffer) const {
  const auto it = rects_.find(buffer);
  return it != rects_.end() ? &it->second : nullptr;
}

void CBufferRectCache::Clear() {
  rects_.clear();
  std::vector<Conversion>().swap(conversions_);
}

const std::uint8_t* CBufferRectCache::Converted(const ConvertedKey& key) {
  if (key.generation == 0) return nullptr;
  for (Conversion& conversion : conversions_) {
    if (conversion.key == key) {
      conversion.frame = frame_;
      return conversion.pixels.data();
    }
  }
  return nullptr;
}

std::uint8_t* CBufferRectCache::Reserve(const ConvertedKey& key) {
  if (key.generation == 0) return nullptr;  // an image of unknown history is not kept
  Conversion* place = nullptr;
  for (Conversion& conversion : conversions_)
    if (conversion.frame != frame_) place = &conversion;
  try {
    if (place == nullptr) {
      if (conversions_.size() >= kMaxConversions) return nullptr;
      place = &conversions_.emplace_back();
    }
    place->key = ConvertedKey{};
    place->pixels.resize(std::size_t{4} * static_cast<std::size_t>(key.columns) *
                         static_cast<std::size_t>(key.rows));
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
  place->key = key;
  place->frame = frame_;
  return place->pixels.data();
}

void CBufferRectCache::StoreRects(const void* buffer, const std::vector<PlacementRect>& rects) {
  try {
    rects_[buffer] = rects;
  } catch (const std::bad_alloc&) {
    // Unrecorded, the buffer counts as wholly painted and is cleared next time.
    rects_.erase(buffer);
  }
}

void PlaceLayers(int width, int height, const OverlayLayer* layers, std::size_t count,
                 std::vector<PlacementRect>& rects) {
  rects.assign(count, PlacementRect{});
  std::vector<Anchor> anchors(count);
  for (std::size_t i = 0; i < count; ++i) anchors[i] = AnchorOf(layers[i], height);
  for (std::size_t i = 0; i < count; ++i) {
    if (!layers[i].image.HasImage()) continue;
    // What stands before it at its place, and (for the middle) the whole stack.
    std::int64_t before = 0;
    std::int64_t total = 0;
    for (std::size_t k = 0; k < count; ++k) {
      if (!layers[k].image.HasImage() || !(anchors[k] == anchors[i])) continue;
      if (k < i) before += layers[k].image.height;
      total += layers[k].image.height;
    }
    rects[i] = PlaceOne(width, height, layers[i].image, anchors[i], before, total);
  }
}

bool ComputePlacement(int width, int height, const SubtitleImageView& image, PlacementRect& rect) {
  rect = PlacementRect{};
  if (!image.HasImage()) return false;
  const OverlayLayer layer{image, 0, LayerPlace{}};
  std::vector<PlacementRect> rects;
  PlaceLayers(width, height, &layer, 1, rects);
  rect = rects[0];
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

// The layers into the frame's picture from its top row, `stride` bytes from
// one picture row to the next one down (negative for bottom-up rows); `key`
// is the buffer as the cache knows it. True when the frame shows something or
// something changed.
bool ComposeLayersAt(std::uint8_t* buffer, std::ptrdiff_t stride, const void* key, int width,
                     int height, bool isAyuv, const OverlayLayer* layers, std::size_t count,
                     bool selectionChanged, CBufferRectCache& cache) {
  std::vector<PlacementRect> next;
  PlaceLayers(width, height, layers, count, next);
  bool hasImage = false;
  for (std::size_t i = 0; i < count; ++i) hasImage = hasImage || layers[i].image.HasImage();
  // A buffer not seen yet counts as painted all over.
  const std::vector<PlacementRect> whole{PlacementRect{0, 0, width, height}};
  const std::vector<PlacementRect>* found = cache.FindRects(key);
  const std::vector<PlacementRect>& last = found != nullptr ? *found : whole;
  bool changed = selectionChanged;
  if (last != next) {
    // The cached rectangles may stem from another frame size in the same buffer.
    for (const PlacementRect& rect : last)
      ClearRect(buffer, stride, width, ClipToFrame(rect, width, height));
    cache.StoreRects(key, next);
    changed = true;
  }
  cache.BeginFrame();
  const bool merge = AnyMeet(next);
  if (merge) {
    // Merged pixel by pixel, so the rectangles start transparent.
    for (const PlacementRect& rect : next) ClearRect(buffer, stride, width, rect);
  }
  for (std::size_t i = 0; i < count; ++i) {
    const OverlayLayer& layer = layers[i];
    if (!layer.image.HasImage() || layer.opacity <= 0 || next[i].IsEmpty()) continue;
    if (merge) {
      MergeImageAt(buffer, stride, width, next[i], layer.image, layer.opacity, isAyuv);
    } else {
      ComposeCachedImageAt(buffer, stride, width, next[i], layer.image, layer.opacity, isAyuv,
                           cache);
    }
  }
  return hasImage || changed;
}

}  // namespace

long ComposeLayers(std::uint8_t* buffer, long bufferSize, int width, int height, bool isAyuv,
                   const OverlayLayer* layers, std::size_t count, bool selectionChanged,
                   CBufferRectCache& cache) {
  if (buffer == nullptr || bufferSize <= 0 || width <= 0 || height <= 0) return 0;
  const std::ptrdiff_t stride = bufferSize / height;
  if (stride < std::int64_t{4} * width) return 0;
  return ComposeLayersAt(buffer, stride, buffer, width, height, isAyuv, layers, count,
                         selectionChanged, cache)
             ? bufferSize
             : 0;
}

FrameLayout PackedLayout(int width, int height) {
  FrameLayout layout;
  layout.rowBytes = std::ptrdiff_t{4} * width;
  layout.surfaceRows = height;
  return layout;
}

long ComposeLayersIn(std::uint8_t* buffer, long bufferSize, const FrameLayout& layout, int width,
                     int height, bool isAyuv, const OverlayLayer* layers, std::size_t count,
                     bool selectionChanged, CBufferRectCache& cache) {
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
  ComposeLayersAt(origin, stride, buffer, width, height, isAyuv, layers, count, selectionChanged,
                  cache);
  return static_cast<long>(layout.SurfaceBytes());
}

long ComposeFrame(std::uint8_t* buffer, long bufferSize, int width, int height, bool isAyuv,
                  int opacity, bool selectionChanged, const SubtitleImageView& image,
                  CBufferRectCache& cache) {
  const OverlayLayer layer{image, opacity, LayerPlace{}};
  // Nothing to show is no layer at all: the frame keeps nothing of it.
  return ComposeLayers(buffer, bufferSize, width, height, isAyuv, &layer, image.HasImage() ? 1 : 0,
                       selectionChanged, cache);
}

long ComposeFrameIn(std::uint8_t* buffer, long bufferSize, const FrameLayout& layout, int width,
                    int height, bool isAyuv, int opacity, bool selectionChanged,
                    const SubtitleImageView& image, CBufferRectCache& cache) {
  const OverlayLayer layer{image, opacity, LayerPlace{}};
  return ComposeLayersIn(buffer, bufferSize, layout, width, height, isAyuv, &layer,
                         image.HasImage() ? 1 : 0, selectionChanged, cache);
}

int FadeOpacity(FadeState fade, std::int64_t now, std::uint32_t entryStart, std::uint32_t entryEnd,
                int alpha) {
  return FadeRampOpacity(fade, now, entryStart, entryEnd, alpha);
}

}  // namespace zorvi
