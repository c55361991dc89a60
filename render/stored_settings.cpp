/*
 * Translates between the settings record and raw stored values, with the actual store reached
 * through a reader or writer callback. Loading decodes the font name and then the numbers, where a
 * refused value leaves its field alone, and ends with a repair pass against the defaults. Saving
 * runs the other way and hands the writer little-endian bytes.
 */
#include "render/stored_settings.h"

#include <algorithm>
#include <array>
#include <iterator>

#include "render/settings_ranges.h"

namespace zorvi {

namespace {

constexpr std::size_t kUnitBytes = 2;  // stored strings are UTF-16LE
constexpr std::size_t kDwordBytes = 4;

TextUnit UnitAt(const std::uint8_t* data, std::size_t index) {
  // Built from single bytes, low one first, so neither the alignment of the data nor the host's
  // byte order matters: 41 00 gives 0x0041.
  return static_cast<TextUnit>(data[index * kUnitBytes] | data[index * kUnitBytes + 1] << 8);
}

std::int32_t DwordOf(const std::uint8_t* data) {
  // Each byte is widened to unsigned before its shift; as a plain int, a top byte of 0x80 or more
  // would be shifted into the sign bit.
  const std::uint32_t bits = std::uint32_t{data[0]} | std::uint32_t{data[1]} << 8 |
                             std::uint32_t{data[2]} << 16 | std::uint32_t{data[3]} << 24;
  return static_cast<std::int32_t>(bits);
}

}  // namespace

bool DecodeStoredFontName(const StoredValue& value, SubtitleSettings& settings) {
  if (value.type != kStoredString && value.type != kStoredExpandString) return false;
  if (value.size == 0 || value.size % kUnitBytes != 0) return false;
  const std::size_t units = value.size / kUnitBytes;
  // The size is known to be nonzero by now, so units - 1 cannot wrap.
  if (units > kFontNameUnits || value.data == nullptr || UnitAt(value.data, units - 1) != 0)
    return false;
  TextUnit name[kFontNameUnits] = {};
  for (std::size_t i = 0; i < units; ++i) {
    name[i] = UnitAt(value.data, i);
    if (name[i] == 0) break;  // what follows a NUL is no part of the name
  }
  // A string may be well terminated and still name nothing; refusing it keeps the face the record
  // had.
  if (name[0] == 0) return false;
  std::copy(std::begin(name), std::end(name), settings.FontName);
  return true;
}

bool DecodeStoredNumber(const StoredValue& value, std::size_t fieldIndex,
                        SubtitleSettings& settings) {
  const std::span<const NumericSettingsField> fields = NumericSettingsFields();
  if (fieldIndex >= fields.size()) return false;
  if (value.type != kStoredDword || value.size != kDwordBytes || value.data == nullptr)
    return false;
  const std::int32_t number = DwordOf(value.data);
  if (!IsInRange(fields[fieldIndex], number)) return false;
  PutNumericField(settings, fields[fieldIndex], number);
  return true;
}

void OverlayStoredSettings(SubtitleSettings& settings, const SubtitleSettings& defaults,
                           const StoredValueReader& read) {
  StoredValue value;
  if (read(kFontNameValue, value)) DecodeStoredFontName(value, settings);
  const std::span<const NumericSettingsField> fields = NumericSettingsFields();
  for (std::size_t i = 0; i < fields.size(); ++i) {
    // Cleared each time so that a reader which sets only some members cannot pass on the previous
    // value's type, data or size.
    value = StoredValue();
    if (read(fields[i].name, value)) DecodeStoredNumber(value, i, settings);
  }
  // Has to come last: it mends fields that were out of range on entry and got no usable stored
  // value.
  ResetInvalidFields(settings, defaults);
}

void ForEachStoredValue(const SubtitleSettings& settings, const StoredValueWriter& write) {
  const TextView name = FontNameOf(settings);
  // Zeroed, and exactly large enough: 31 units plus the terminator are 64 bytes. The terminator is
  // never written, it is the zeros after the name.
  std::array<std::uint8_t, kFontNameUnits* kUnitBytes> nameBytes = {};
  for (std::size_t i = 0; i < name.size(); ++i) {
    nameBytes[i * kUnitBytes] = static_cast<std::uint8_t>(name[i] & 0xFF);
    nameBytes[i * kUnitBytes + 1] = static_cast<std::uint8_t>(name[i] >> 8);
  }
  write(kFontNameValue,
        StoredValue{kStoredString, nameBytes.data(), (name.size() + 1) * kUnitBytes});
  for (const NumericSettingsField& field : NumericSettingsFields()) {
    const auto bits = static_cast<std::uint32_t>(GetNumericField(settings, field));
    const std::uint8_t bytes[kDwordBytes] = {
        static_cast<std::uint8_t>(bits), static_cast<std::uint8_t>(bits >> 8),
        static_cast<std::uint8_t>(bits >> 16), static_cast<std::uint8_t>(bits >> 24)};
    // The bytes are a local of this pass, so the writer must use or copy them before it returns.
    write(field.name, StoredValue{kStoredDword, bytes, kDwordBytes});
  }
}

}  // namespace zorvi
