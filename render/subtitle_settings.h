// The 100-byte record of everything the user chooses about a subtitle's look.
// It crosses the control interface whole, so its layout is fixed.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/text.h"
#include "subtitle/fade_state.h"

namespace zorvi {

inline constexpr int kFontNameUnits = 32;  // including the terminating NUL

struct SubtitleSettings {
  std::uint32_t cbSize;               // always 100; the record's version check
  TextUnit FontName[kFontNameUnits];  // face name, NUL-terminated
  std::int32_t FontStyle;             // 1 bold, 2 italic
  std::int32_t FontHeight;            // per mille of the picture height
  std::uint32_t TextColor;            // 0x00BBGGRR
  std::int32_t TextStyle;             // 0 plain, 1 outline, 2 shadow
  std::int32_t Alpha;                 // 0 invisible .. 255 opaque
  std::int32_t FadeMode;              // FadeState bits: 1 fade in, 2 fade out
  std::int32_t Position;              // 1 bottom, anything else top
  std::int32_t Margin;                // per mille of the picture height
};

inline constexpr std::uint32_t kSubtitleSettingsSize = 100;

static_assert(sizeof(TextUnit) == 2);
static_assert(sizeof(SubtitleSettings) == kSubtitleSettingsSize);
static_assert(offsetof(SubtitleSettings, cbSize) == 0);
static_assert(offsetof(SubtitleSettings, FontName) == 4);
static_assert(offsetof(SubtitleSettings, FontStyle) == 68);
static_assert(offsetof(SubtitleSettings, FontHeight) == 72);
static_assert(offsetof(SubtitleSettings, TextColor) == 76);
static_assert(offsetof(SubtitleSettings, TextStyle) == 80);
static_assert(offsetof(SubtitleSettings, Alpha) == 84);
static_assert(offsetof(SubtitleSettings, FadeMode) == 88);
static_assert(offsetof(SubtitleSettings, Position) == 92);
static_assert(offsetof(SubtitleSettings, Margin) == 96);

// FontStyle bits, as GDI+ takes them.
inline constexpr std::int32_t kFontStyleBold = 1;
inline constexpr std::int32_t kFontStyleItalic = 2;

inline constexpr std::int32_t kTextStyleOutline = 1;
inline constexpr std::int32_t kTextStyleShadow = 2;
inline constexpr std::int32_t kPositionTop = 0;
inline constexpr std::int32_t kPositionBottom = 1;

// Sets cbSize to 100, then the defaults of every other field.
void InitSettings(SubtitleSettings& settings);

// The defaults of every field except cbSize, which is left alone. The face is
// the one of the system's status-bar font; empty where there is none to ask.
void ResetSettings(SubtitleSettings& settings);

// Copies `face` into FontName, cut to the 31 units the field can hold.
void SetFontName(SubtitleSettings& settings, TextView face);

// FontName up to its NUL and at most 31 units. Records arrive unchecked through
// the control interface, so readers of the name go through this instead of
// trusting the terminator.
TextView FontNameOf(const SubtitleSettings& settings);

}  // namespace zorvi
