// The units that the Win32 character-type query (CT_CTYPE1) marks C1_SPACE.
// Shared by the POSIX seam and the Windows test that checks it against Win32.
#pragma once

namespace zorvi::platform {

constexpr bool IsC1Space(char32_t unit) {
  return (unit >= 0x09 && unit <= 0x0D) || unit == 0x20 || unit == 0x85 || unit == 0xA0 ||
         unit == 0x1680 || (unit >= 0x2000 && unit <= 0x200A) || unit == 0x2028 || unit == 0x2029 ||
         unit == 0x202F || unit == 0x205F || unit == 0x3000;
}

}  // namespace zorvi::platform
