// How a subtitle fades, one set of bits for all who speak of it: the fades the
// user allows (the settings' FadeMode), the fade the list finds an entry in,
// and the ramp the composer gives its opacity.
#pragma once

#include <cstdint>

namespace zorvi {

enum FadeState : std::int32_t { kFadeNone = 0, kFadeIn = 1, kFadeOut = 2 };

// Both fades: the default fade mode and every bit it may hold.
inline constexpr std::int32_t kFadeBoth = kFadeIn | kFadeOut;

// `fade` where the fade mode allows it, else no fade.
constexpr FadeState AllowedFade(FadeState fade, std::int32_t fadeMode) {
  return (fadeMode & fade) != 0 ? fade : kFadeNone;
}

// How long a fade takes, and so how far before its start an entry may show.
inline constexpr std::uint32_t kFadeLengthMs = 300;

// The opacity of an entry at time `now` (ms, on the entry's own clock) while
// it fades in (rising from 0 at start - 300 to `alpha` at its start) or out
// (falling from `alpha` at its end to 0 at end + 300); `alpha` when not fading.
constexpr int FadeRampOpacity(FadeState fade, std::int64_t now, std::uint32_t start,
                              std::uint32_t end, int alpha) {
  std::int64_t ramp = 0;  // position within the ramp, 0 at its transparent end
  if (fade == kFadeIn) {
    ramp = now - start + kFadeLengthMs;
  } else if (fade == kFadeOut) {
    ramp = std::int64_t{end} - now + kFadeLengthMs;
  } else {
    return alpha;
  }
  if (ramp <= 0) return 0;
  if (ramp >= kFadeLengthMs) return alpha;
  return static_cast<int>(ramp * alpha / kFadeLengthMs);
}

}  // namespace zorvi
