// The size a picture file claims in its header, read without decoding it: a
// decoder allocates what the header claims (54 bytes of BMP claiming
// 30000 x 30000 took 3.5 GB), so a claim beyond the limits is refused before
// any decoder sees the file. Portable, so that it is tested and fuzzed natively.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zorvi {

struct PictureSize {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

// The most a background may claim: at most this on a side, and at most this
// many pixels (256 MiB at 32 bits a pixel), far above any video frame.
inline constexpr std::uint32_t kMaxPictureSide = 16384;
inline constexpr std::uint64_t kMaxPicturePixels = std::uint64_t{64} << 20;

// The size claimed by a PNG, JPEG, BMP, GIF or TIFF file whose bytes are
// `data`; for a GIF the larger of its screen and its first frame. False for
// any other format, a header cut short, or a side of 0.
bool ReadClaimedPictureSize(const std::uint8_t* data, std::size_t size, PictureSize& claimed);

bool IsPictureSizeAccepted(const PictureSize& claimed);

}  // namespace zorvi
