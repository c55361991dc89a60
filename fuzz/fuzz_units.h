// Fuzzed bytes as UTF-16 text that reaches beyond U+0100: ASCII stays itself,
// so the tag and time syntax is still at hand, and the other bytes stand for
// CJK, surrogates, wide white space and units whose low byte looks like
// syntax; 0xFF and the two bytes after it give any unit at all.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/text.h"

namespace zorvi::fuzz {

inline constexpr TextUnit kInterestingUnits[] = {
    0x4E2D, 0x6587, 0x5B57, 0x5E55,  // CJK
    0xD83D, 0xDE00, 0xD800, 0xDBFF,  // surrogates, high and low, paired or lone
    0xDC00, 0xDFFF, 0xD83C, 0xDF89,  //
    0x3000, 0x00A0, 0x2028, 0xFEFF,  // wide, hard and line-separating spaces, a mark
    0xFF1C, 0xFF1E, 0xFF5B, 0xFF5D,  // full-width < > { }
    0x013C, 0x3E3E, 0x7B7B, 0x7D7D,  // low bytes '<', '>', '{', '}'
    0x5C5C, 0x0D0D, 0x0A0A, 0x2C2C,  // low bytes '\', CR, LF, ','
    0xFFFD, 0xFFFF, 0x0085, 0x000B,
};

// Appends the units that `size` bytes stand for to `text`.
inline void AppendFuzzedUnits(const std::uint8_t* data, std::size_t size, Text& text) {
  constexpr std::size_t kCount = sizeof kInterestingUnits / sizeof kInterestingUnits[0];
  for (std::size_t i = 0; i < size; ++i) {
    const std::uint8_t byte = data[i];
    if (byte < 0x80) {
      text += static_cast<TextUnit>(byte);
    } else if (byte == 0xFF && i + 2 < size) {
      text += static_cast<TextUnit>(data[i + 1] | data[i + 2] << 8);
      i += 2;
    } else {
      text += kInterestingUnits[(byte - 0x80) % kCount];
    }
  }
}

}  // namespace zorvi::fuzz
