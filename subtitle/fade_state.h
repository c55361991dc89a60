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

}  // namespace zorvi
