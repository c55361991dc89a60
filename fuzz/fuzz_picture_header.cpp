// The preview tool's picture header reader on arbitrary bytes: it reads only
// within them, and a claim it makes has two sides of at least 1.
#include <cstddef>
#include <cstdint>

#include "tools/preview/picture_header.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  zorvi::PictureSize claimed;
  if (zorvi::ReadClaimedPictureSize(data, size, claimed)) {
    if (claimed.width == 0 || claimed.height == 0) __builtin_trap();
    (void)zorvi::IsPictureSizeAccepted(claimed);
  }
  return 0;
}
