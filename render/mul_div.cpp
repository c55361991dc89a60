#include "render/mul_div.h"

#include <cstdint>
#include <limits>

namespace zorvi {

int MulDiv(int a, int b, int c) {
  if (c == 0) return -1;
  // |a x b| < 2^62 and |c| <= 2^31, so the magnitudes never overflow 64 bits.
  const std::int64_t product = std::int64_t{a} * b;
  const bool negative = (product < 0) != (c < 0);
  const std::uint64_t magnitude =
      product < 0 ? 0 - static_cast<std::uint64_t>(product) : static_cast<std::uint64_t>(product);
  const std::uint64_t divisor =
      c < 0 ? 0 - static_cast<std::uint64_t>(static_cast<std::int64_t>(c)) : std::uint64_t(c);
  // Adding half the divisor (truncated) rounds halves up; odd divisors have no halves.
  const std::uint64_t quotient = (magnitude + divisor / 2) / divisor;
  const std::int64_t result =
      negative ? -static_cast<std::int64_t>(quotient) : static_cast<std::int64_t>(quotient);
  if (result > std::numeric_limits<int>::max() || result < std::numeric_limits<int>::min()) {
    return -1;
  }
  return static_cast<int>(result);
}

}  // namespace zorvi
