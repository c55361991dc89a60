// The viewer's subtitle delay: every entry of the timeline shown that much
// later (or, negative, earlier) than its own times, for subtitles from
// another release of a film.
#pragma once

#include <cstdint>

#include "platform/text.h"

namespace zorvi {

// A step of the tray menu, and how far the delay may go either way.
inline constexpr std::int32_t kSubtitleDelayStepMs = 500;
inline constexpr std::int32_t kMaxSubtitleDelayMs = 10 * 60 * 1000;

// `delayMs` held within the bounds.
std::int32_t ClampSubtitleDelay(std::int64_t delayMs);

// The time on the timeline's own clock at media time `mediaMs`: with a delay,
// the entry due is the one whose times hold mediaMs - delay. Below 0 while a
// positive delay has not yet passed (every entry is then still to come, as if
// shifted later); held at the top of the unsigned millisecond range.
std::int64_t SubtitleClockMs(std::uint32_t mediaMs, std::int32_t delayMs);

// "+1.5", "-0.5", "0.0": seconds with one decimal, signed unless zero.
Text FormatDelaySeconds(std::int32_t delayMs);

}  // namespace zorvi
