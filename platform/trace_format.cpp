/*
 * Builds one debug line in the caller's fixed array, without heap memory. Both formatters pass a
 * running count through successive Append calls, then end with Finish, which returns the length.
 */
#include "platform/trace.h"

namespace zorvi::platform {
namespace {

// Appends as much of `part` as fits, leaving room for the line end and the
// terminating zero.
void Append(TextUnit (&line)[kMaxTraceUnits], std::size_t& used, TextView part) noexcept {
  for (const TextUnit unit : part) {
    if (used + 2 >= kMaxTraceUnits) return;
    line[used++] = unit;
  }
}

std::size_t Finish(TextUnit (&line)[kMaxTraceUnits], std::size_t used) noexcept {
  // Append leaves `used` at kMaxTraceUnits - 2 at most, so both writes fit; the returned length
  // counts the newline but not the zero.
  line[used++] = ZT('\n');
  line[used] = 0;
  return used;
}

}  // namespace

std::size_t FormatTrace(TextView what, TextView detail, TextUnit (&line)[kMaxTraceUnits]) noexcept {
  std::size_t used = 0;
  Append(line, used, ZT("Zorvi: "));
  Append(line, used, what);
  if (!detail.empty()) {
    Append(line, used, ZT(": "));
    Append(line, used, detail);
  }
  return Finish(line, used);
}

std::size_t FormatTraceResult(TextView what, std::int32_t result,
                              TextUnit (&line)[kMaxTraceUnits]) noexcept {
  TextUnit hex[] = ZT(" (0x00000000)");
  const auto bits = static_cast<std::uint32_t>(result);
  for (int digit = 0; digit < 8; ++digit) {
    // Highest digit first: for 0x80004005, digit 0 shifts by 28 and yields 8, stored just after
    // "0x".
    const unsigned nibble = (bits >> (28 - 4 * digit)) & 0xF;
    hex[4 + digit] = static_cast<TextUnit>(nibble < 10 ? ZT('0') + nibble : ZT('A') + nibble - 10);
  }
  std::size_t used = 0;
  Append(line, used, ZT("Zorvi: "));
  Append(line, used, what);
  Append(line, used, hex);
  return Finish(line, used);
}

}  // namespace zorvi::platform
