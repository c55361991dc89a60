// The ranges the editors (options page, tray commands) keep every settings
// field in, and the checks that hold a record to them wherever one comes in:
// from the store and through the control interface. A value outside them can
// only come from a hand-edited store or a foreign caller, and some of them
// (a huge font height) cost seconds and gigabytes on every drawing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/text.h"
#include "render/subtitle_settings.h"

namespace zorvi {

inline constexpr std::int32_t kMinFontHeight = 5;  // per mille; the size box and the tray
inline constexpr std::int32_t kMaxFontHeight = 500;
inline constexpr std::int32_t kMinMargin = 0;  // per mille; the margin box
inline constexpr std::int32_t kMaxMargin = 500;
inline constexpr std::int32_t kMaxAlpha = 255;              // the opacity list's 100 %
inline constexpr std::uint32_t kMaxTextColor = 0x00FFFFFF;  // COLORREF: top byte 0
// What the font dialog sets; then the last text style and the last position.
inline constexpr std::int32_t kFontStyleBits = kFontStyleBold | kFontStyleItalic;
inline constexpr std::int32_t kMaxTextStyle = kTextStyleShadow;
inline constexpr std::int32_t kMaxPosition = kPositionBottom;

// A numeric field as it is stored: its value name, its place in the record and
// the closed range of its 32 bits read as a signed number.
struct NumericSettingsField {
  const TextUnit* name;
  std::size_t offset;
  std::int32_t min;
  std::int32_t max;
};

// The eight numeric fields in the order they are read and written.
std::span<const NumericSettingsField> NumericSettingsFields();

std::int32_t GetNumericField(const SubtitleSettings& settings, const NumericSettingsField& field);
void PutNumericField(SubtitleSettings& settings, const NumericSettingsField& field,
                     std::int32_t value);
bool IsInRange(const NumericSettingsField& field, std::int32_t value);

// A face name of 1 to 31 units whose terminator lies within the field.
bool IsValidFontName(const SubtitleSettings& settings);

// Every field within its range; cbSize is not looked at.
bool HasValidFields(const SubtitleSettings& settings);

// The record as the control interface must take it: cbSize 100 and every
// field within its range.
bool IsValidSettings(const SubtitleSettings& settings);

// Each field outside its range gets the one of `defaults`; the rest and
// cbSize stay as they are.
void ResetInvalidFields(SubtitleSettings& settings, const SubtitleSettings& defaults);

}  // namespace zorvi
