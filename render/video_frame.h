// Decoded video frames as a renderer receives them (packed RGB, packed and
// planar YUV, bottom-up or top-down rows) turned into one picture layout:
// B, G, R, A bytes, rows top first, opaque. Portable, so it is tested natively.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace zorvi {

enum class VideoFormat {
  kBgrx32,  // RGB32 / ARGB32: B, G, R, X
  kBgr24,   // RGB24: B, G, R
  kYuy2,    // Y0, U, Y1, V
  kUyvy,    // U, Y0, V, Y1
  kI420,    // Y plane, then U and V planes of half width and height
  kYv12,    // Y plane, then V and U planes
  kNv12,    // Y plane, then one plane of U, V pairs
};

struct VideoFrameLayout {
  VideoFormat format = VideoFormat::kBgrx32;
  int width = 0;   // pixels of a row as the format header gives them
  int height = 0;  // rows, positive
  // The header says rows are stored bottom first (a positive biHeight).
  // Only the RGB formats follow it: YUV frames are top first whatever it says.
  bool bottomUp = false;
};

// Bytes of one frame of this layout; 0 for an empty one.
std::size_t FrameSize(const VideoFrameLayout& layout);

// Bytes from one row to the next: of the one plane of a packed format, of the
// Y plane of a planar one (whose chroma rows are half of it for I420 and YV12,
// all of it for NV12).
std::size_t RowStride(const VideoFrameLayout& layout);

// Planar formats: Y, then chroma at half the rows (and columns). Subsampled:
// two pixels of a row share their chroma (the planar ones and YUY2, UYVY).
bool IsPlanar(VideoFormat format);
bool IsSubsampled(VideoFormat format);

// The frame as width x height x 4 bytes B, G, R, 255, top row first; YUV read
// as limited-range BT.601. False (and `picture` untouched) when `size` is
// short of FrameSize or the layout is empty or has an odd width for a
// subsampled format.
bool FrameToBgra(const std::uint8_t* data, std::size_t size, const VideoFrameLayout& layout,
                 std::vector<std::uint8_t>& picture);

}  // namespace zorvi
