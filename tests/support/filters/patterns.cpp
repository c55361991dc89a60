/*
 * Computes each pattern byte from its position alone, with no state, so the fill functions and
 * FirstPcmMismatch agree for a block that starts at any offset.
 */
#include "tests/support/filters/patterns.h"

namespace zorvi::test {

std::uint8_t PcmPatternByte(std::uint64_t offset) {
  // A 64-bit mix of the offset: neighbouring and distant bytes differ.
  std::uint64_t x = offset + 0x9E3779B97F4A7C15ull;
  x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
  x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
  return static_cast<std::uint8_t>(x ^ (x >> 31));
}

void FillPcmPattern(std::uint64_t offset, std::uint8_t* data, std::size_t size) {
  for (std::size_t i = 0; i < size; ++i) data[i] = PcmPatternByte(offset + i);
}

std::size_t FirstPcmMismatch(std::uint64_t offset, const std::uint8_t* data, std::size_t size) {
  for (std::size_t i = 0; i < size; ++i) {
    if (data[i] != PcmPatternByte(offset + i)) return i;
  }
  return size;
}

std::uint8_t VideoPatternByte(std::uint64_t frame, std::size_t offset) {
  // Lowest byte first: for frame 0x0102, offset 0 holds 0x02, offset 1 holds 0x01 and offsets 2 to
  // 7 hold 0. Buffers under eight bytes get a cut-off index.
  if (offset < 8) return static_cast<std::uint8_t>(frame >> (8 * offset));
  return static_cast<std::uint8_t>(frame * 31 + offset * 7);
}

void FillVideoPattern(std::uint64_t frame, std::uint8_t* data, std::size_t size) {
  for (std::size_t i = 0; i < size; ++i) data[i] = VideoPatternByte(frame, i);
}

}  // namespace zorvi::test
