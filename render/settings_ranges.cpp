/*
 * Holds a settings record to the editors' ranges through one table that ties a numeric field's
 * stored name to its offset and closed range. The checks and the repair walk that table and reach
 * the fields by offset, while the font name has a check of its own. Code that decodes or writes
 * stored values shares the table through the span.
 */
#include "render/settings_ranges.h"

#include <algorithm>
#include <cstring>
#include <iterator>

namespace zorvi {

namespace {

// An entry must point at a 32-bit field, as the accessors copy four bytes. TextColor is unsigned
// in the record but compared as signed: 0x01000000 is one above its maximum, and 0xFF000000 reads
// as -16777216 and fails the minimum of 0.
constexpr NumericSettingsField kNumericFields[] = {
    {ZT("FontStyle"), offsetof(SubtitleSettings, FontStyle), 0, kFontStyleBits},
    {ZT("FontHeight"), offsetof(SubtitleSettings, FontHeight), kMinFontHeight, kMaxFontHeight},
    {ZT("TextColor"), offsetof(SubtitleSettings, TextColor), 0,
     static_cast<std::int32_t>(kMaxTextColor)},
    {ZT("TextStyle"), offsetof(SubtitleSettings, TextStyle), 0, kMaxTextStyle},
    {ZT("Alpha"), offsetof(SubtitleSettings, Alpha), 0, kMaxAlpha},
    {ZT("FadeMode"), offsetof(SubtitleSettings, FadeMode), 0, kFadeBoth},
    {ZT("Position"), offsetof(SubtitleSettings, Position), 0, kMaxPosition},
    {ZT("Margin"), offsetof(SubtitleSettings, Margin), kMinMargin, kMaxMargin},
};

bool HasValidNumbers(const SubtitleSettings& settings) {
  return std::all_of(std::begin(kNumericFields), std::end(kNumericFields),
                     [&](const NumericSettingsField& field) {
                       return IsInRange(field, GetNumericField(settings, field));
                     });
}

}  // namespace

std::span<const NumericSettingsField> NumericSettingsFields() { return kNumericFields; }

std::int32_t GetNumericField(const SubtitleSettings& settings, const NumericSettingsField& field) {
  std::int32_t value;
  std::memcpy(&value, reinterpret_cast<const char*>(&settings) + field.offset, sizeof(value));
  return value;
}

void PutNumericField(SubtitleSettings& settings, const NumericSettingsField& field,
                     std::int32_t value) {
  std::memcpy(reinterpret_cast<char*>(&settings) + field.offset, &value, sizeof(value));
}

bool IsInRange(const NumericSettingsField& field, std::int32_t value) {
  return value >= field.min && value <= field.max;
}

bool IsValidFontName(const SubtitleSettings& settings) {
  const TextUnit* name = settings.FontName;
  // The search ends after 32 units, so a name without a terminator fails here instead of running
  // on into FontStyle.
  return name[0] != 0 &&
         std::find(name, name + kFontNameUnits, TextUnit{0}) != name + kFontNameUnits;
}

bool HasValidFields(const SubtitleSettings& settings) {
  return IsValidFontName(settings) && HasValidNumbers(settings);
}

bool IsValidSettings(const SubtitleSettings& settings) {
  return settings.cbSize == kSubtitleSettingsSize && HasValidFields(settings);
}

// The defaults are copied unchecked, so an invalid one, such as an empty face, goes into the
// record as it is.
void ResetInvalidFields(SubtitleSettings& settings, const SubtitleSettings& defaults) {
  if (!IsValidFontName(settings))
    std::copy(std::begin(defaults.FontName), std::end(defaults.FontName), settings.FontName);
  for (const NumericSettingsField& field : kNumericFields)
    if (!IsInRange(field, GetNumericField(settings, field)))
      PutNumericField(settings, field, GetNumericField(defaults, field));
}

}  // namespace zorvi
