// Where the video info format types keep their headers: shared by the
// summary, the dump and the dimensions.
#pragma once

#include <cstddef>

#include "media/media_guid.h"

namespace zorvi::describe {

inline constexpr std::size_t kBitmapInfoHeaderSize = 40;
inline constexpr std::size_t kVideoInfoBitmapOffset = 48;   // VIDEOINFOHEADER
inline constexpr std::size_t kVideoInfo2BitmapOffset = 72;  // VIDEOINFOHEADER2

// The offset of the bitmap header in a block of this format type, or 0 for a
// format type without one.
std::size_t BitmapInfoHeaderOffset(const MediaGuid& formattype);

}  // namespace zorvi::describe
