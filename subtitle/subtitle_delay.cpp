/*
 * Bounds the viewer's delay, shifts media time by it for looking up entries, and writes it as
 * signed seconds.
 */
#include "subtitle/subtitle_delay.h"

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <string>

namespace zorvi {

std::int32_t ClampSubtitleDelay(std::int64_t delayMs) {
  return static_cast<std::int32_t>(
      std::clamp<std::int64_t>(delayMs, -kMaxSubtitleDelayMs, kMaxSubtitleDelayMs));
}

std::int64_t SubtitleClockMs(std::uint32_t mediaMs, std::int32_t delayMs) {
  // Subtracted in 64 bits, so a delay longer than mediaMs gives a negative time instead of
  // wrapping.
  return std::min<std::int64_t>(std::int64_t{mediaMs} - delayMs,
                                std::numeric_limits<std::uint32_t>::max());
}

Text FormatDelaySeconds(std::int32_t delayMs) {
  // Rounded to tenths, away from zero at the half.
  const std::int64_t magnitude = std::llabs(std::int64_t{delayMs});
  const std::int64_t tenths = (magnitude + 50) / 100;
  Text text;
  // The rounded value decides the sign: -1250 gives 13 tenths, "-1.3", but -49 gives "0.0".
  if (tenths != 0) text += delayMs < 0 ? ZT('-') : ZT('+');
  for (const char c : std::to_string(tenths / 10)) text += static_cast<TextUnit>(c);
  text += ZT('.');
  text += static_cast<TextUnit>(ZT('0') + tenths % 10);
  return text;
}

}  // namespace zorvi
