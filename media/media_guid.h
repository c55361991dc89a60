// A media type's major type, subtype or format type, laid out as Windows'
// GUID but free of its headers: the subtitle readers and the media type
// describer name types with it in the portable build.
#pragma once

#include <cstdint>

namespace zorvi {

struct MediaGuid {
  std::uint32_t data1;
  std::uint16_t data2;
  std::uint16_t data3;
  std::uint8_t data4[8];
  friend constexpr bool operator==(const MediaGuid&, const MediaGuid&) = default;
};

}  // namespace zorvi
