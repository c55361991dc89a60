// The settings record as the per-user store holds it: one value per field,
// named after the field, typed and sized as the registry keeps values. What is
// taken from the store and what is written to it is decided here, apart from
// the registry itself, so that any stored bytes can be checked natively.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

#include "platform/text.h"
#include "render/subtitle_settings.h"

namespace zorvi {

// Value types, numbered as the registry numbers them (REG_SZ, REG_EXPAND_SZ,
// REG_DWORD); any other number is some type no field takes.
inline constexpr std::uint32_t kStoredString = 1;
inline constexpr std::uint32_t kStoredExpandString = 2;
inline constexpr std::uint32_t kStoredDword = 4;

inline constexpr const TextUnit* kFontNameValue = ZT("FontName");

// One stored value: its type and its bytes exactly as stored.
struct StoredValue {
  std::uint32_t type = 0;
  const std::uint8_t* data = nullptr;
  std::size_t size = 0;
};

// Looks a value up by name. False when there is none to be had; the bytes must
// stay valid until the next call.
using StoredValueReader = std::function<bool(const TextUnit* name, StoredValue& value)>;

// Receives one value to be stored.
using StoredValueWriter = std::function<void(const TextUnit* name, const StoredValue& value)>;

// The face name a stored value gives: a string (an expandable one is not
// expanded) of whole units that fits the field, ends in a NUL and names a face.
// False, leaving `settings` alone, for anything else. The rest of the field is
// zeroed.
bool DecodeStoredFontName(const StoredValue& value, SubtitleSettings& settings);

// A 4-byte DWORD within the field's range; false, leaving `settings` alone,
// for anything else.
bool DecodeStoredNumber(const StoredValue& value, std::size_t fieldIndex,
                        SubtitleSettings& settings);

// Loading: each field takes its stored value where that is usable; otherwise
// it keeps what it held if that is within its range, or else takes the one of
// `defaults`. So the result is valid whenever `defaults` is. cbSize is neither
// stored nor touched.
void OverlayStoredSettings(SubtitleSettings& settings, const SubtitleSettings& defaults,
                           const StoredValueReader& read);

// Saving: the nine values in the order they are written. The name goes up to
// its NUL, at most 31 units, with a terminator of its own.
void ForEachStoredValue(const SubtitleSettings& settings, const StoredValueWriter& write);

}  // namespace zorvi
