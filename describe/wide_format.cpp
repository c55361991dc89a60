/*
 * Builds UTF-16 text from numbers and bytes for the describer. The integer conversions produce
 * digits from the lowest up, inserting each at the front, and then pad with zeros. Floats are
 * formatted in a narrow buffer and passed through Widen, which maps each byte to one unit. The
 * functions share no state and can be called in any order.
 */
#include "describe/wide_format.h"

#include <charconv>
#include <cmath>

namespace zorvi::describe {

Text Decimal(std::int64_t value, int width) {
  const bool negative = value < 0;
  // In unsigned arithmetic, so that the most negative value has a magnitude.
  std::uint64_t magnitude =
      negative ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
  Text digits;
  // The body runs at least once, so zero yields "0" and not an empty text.
  do {
    digits.insert(digits.begin(), static_cast<TextUnit>(ZT('0') + magnitude % 10));
    magnitude /= 10;
  } while (magnitude != 0);
  const std::size_t wanted = width > 0 ? static_cast<std::size_t>(width) : 0;
  // The sign counts towards the width but is inserted after the zeros: -5 at width 3 pads "5" to
  // "05" and becomes "-05".
  const std::size_t used = digits.size() + (negative ? 1 : 0);
  if (used < wanted) digits.insert(0, wanted - used, ZT('0'));
  if (negative) digits.insert(digits.begin(), ZT('-'));
  return digits;
}

Text Hex(std::uint64_t value, int digits) {
  static constexpr char kDigits[] = "0123456789abcdef";
  Text text;
  do {
    text.insert(text.begin(), static_cast<TextUnit>(kDigits[value & 0xF]));
    value >>= 4;
  } while (value != 0);
  // Pads but never cuts: 0x1f with 4 digits gives "001f", while a longer value keeps all its
  // digits.
  if (text.size() < static_cast<std::size_t>(digits))
    text.insert(0, static_cast<std::size_t>(digits) - text.size(), ZT('0'));
  return text;
}

Text Fixed3(float value) {
  if (std::isnan(value)) return Widen(std::signbit(value) ? "-nan" : "nan");
  if (std::isinf(value)) return Widen(value < 0 ? "-inf" : "inf");
  // The largest float has 39 digits before the point.
  char buffer[64];
  // A sign, 39 digits, the point and three decimals make 44 characters, so the buffer of 64 cannot
  // run out.
  const std::to_chars_result result = std::to_chars(
      buffer, buffer + sizeof buffer, static_cast<double>(value), std::chars_format::fixed, 3);
  return Widen(std::string_view(buffer, static_cast<std::size_t>(result.ptr - buffer)));
}

Text Widen(std::string_view bytes) {
  Text text;
  text.reserve(bytes.size());
  // Without the step through unsigned char, a byte such as 0xE9 would be sign-extended to 0xFFE9
  // where char is signed.
  for (const char byte : bytes) text += static_cast<TextUnit>(static_cast<unsigned char>(byte));
  return text;
}

Text FourBytes(const std::uint8_t bytes[4]) {
  std::size_t length = 0;
  while (length < 4 && bytes[length] != 0) ++length;
  // The padding goes in first: 'a', 'b', 0, 'x' gives two spaces and "ab", and the 'x' after the
  // zero is ignored.
  Text text(4 - length, ZT(' '));
  for (std::size_t i = 0; i < length; ++i) text += static_cast<TextUnit>(bytes[i]);
  return text;
}

}  // namespace zorvi::describe
