// The few printf conversions the describer's text uses, written out for UTF-16
// text so that they do not depend on the platform's wide printf or the size of
// its wchar_t.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/text.h"

namespace zorvi::describe {

// "%d" (and "%0<width>d"): decimal with a minus sign; zero padding goes after
// the sign, as printf pads. A 32-bit field printed with "%d" is passed as
// std::int32_t, so an unsigned field above 0x7FFFFFFF shows negative.
Text Decimal(std::int64_t value, int width = 0);

// "%0<digits>x": lower-case hexadecimal, at least `digits` digits.
Text Hex(std::uint64_t value, int digits);

// "%.3f" of a float: three decimals, correctly rounded; "nan" and "inf" for
// those values.
Text Fixed3(float value);

// ASCII or 8-bit text, each byte the unit of its own value ("%hs" in the C
// locale, "%c").
Text Widen(std::string_view bytes);

// "%4.4hs" of four bytes: up to the first zero byte, right-aligned in four
// columns.
Text FourBytes(const std::uint8_t bytes[4]);

}  // namespace zorvi::describe
