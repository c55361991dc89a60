// Legacy Chinese subtitle files decoded by what they are: a Big5 file (the
// usual .cht) on a GBK system, or a GBK file (.chs) on a Big5 or Western one,
// is told apart by which reading gives the common characters of its script.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zorvi {

inline constexpr unsigned kGbkCodePage = 936;
inline constexpr unsigned kBig5CodePage = 950;

// How one double-byte reading of the bytes fares.
struct ChineseReading {
  std::size_t characters = 0;  // double-byte characters, and bytes that begin none
  std::size_t common = 0;      // of those, the most common characters of the script
};

// The reading as GBK (Simplified) or Big5 (Traditional) of the first thousand
// characters or so of the bytes.
ChineseReading ReadAsGbk(const std::uint8_t* data, std::size_t size);
ChineseReading ReadAsBig5(const std::uint8_t* data, std::size_t size);

// GBK or Big5 when the bytes clearly are text of that script (many common
// characters, or a few words of them and nothing of the other script), else 0;
// always 0 on a system of another double-byte script (see below).
unsigned ClearChineseCodePage(const std::uint8_t* data, std::size_t size, unsigned systemCodePage);

// The code page for bytes that are not Unicode on a system whose legacy code
// page is `systemCodePage`: GBK or Big5 where the text says so clearly and
// the system's code page is not already that one, else `systemCodePage`.
// Systems of another double-byte script (Japanese, Korean) keep theirs:
// their text reads as Chinese characters too.
unsigned ChooseLegacyCodePage(const std::uint8_t* data, std::size_t size, unsigned systemCodePage);

}  // namespace zorvi
