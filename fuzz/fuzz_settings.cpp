// The settings record as stored, from arbitrary bytes: the record a load
// starts from, then stored values of any type and size. Whatever is stored,
// loading gives a record within every range; loading again changes nothing;
// what is saved loads back the same over any record.
//
// Input: 100 bytes of the held record (zero-padded), then values, each
//   1 byte name (modulo 10: the nine value names and one no field has),
//   4 bytes type (little-endian), 2 bytes size (little-endian), the bytes;
// the first value of a name counts, as a store holds one per name.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "render/settings_ranges.h"
#include "render/stored_settings.h"

namespace {

using zorvi::StoredValue;
using zorvi::SubtitleSettings;
using zorvi::TextUnit;

using Store = std::map<std::u16string, std::pair<std::uint32_t, std::vector<std::uint8_t>>>;

std::u16string NameOf(const TextUnit* name) {
  std::u16string out;
  while (*name) out += static_cast<char16_t>(*name++);
  return out;
}

std::u16string NameAt(std::uint8_t index) {
  const auto fields = zorvi::NumericSettingsFields();
  index %= fields.size() + 2;
  if (index == 0) return NameOf(zorvi::kFontNameValue);
  if (index <= fields.size()) return NameOf(fields[index - 1].name);
  return u"Unused";
}

Store ParseStore(const std::uint8_t* data, std::size_t size) {
  Store store;
  while (size >= 7) {
    const std::u16string name = NameAt(data[0]);
    std::uint32_t type;
    std::memcpy(&type, data + 1, 4);
    std::size_t length = data[5] | data[6] << 8;
    data += 7, size -= 7;
    if (length > size) length = size;
    store.emplace(name, std::make_pair(type, std::vector<std::uint8_t>(data, data + length)));
    data += length, size -= length;
  }
  return store;
}

zorvi::StoredValueReader ReaderOf(const Store& store) {
  return [&store](const TextUnit* name, StoredValue& value) {
    const auto found = store.find(NameOf(name));
    if (found == store.end()) return false;
    value =
        StoredValue{found->second.first, found->second.second.data(), found->second.second.size()};
    return true;
  };
}

SubtitleSettings Defaults() {
  SubtitleSettings defaults;
  zorvi::InitSettings(defaults);
  zorvi::SetFontName(defaults, std::basic_string<TextUnit>(ZT("Tahoma")));
  return defaults;
}

// The same name and numbers; what follows a name's NUL is no part of it.
bool SameFields(const SubtitleSettings& a, const SubtitleSettings& b) {
  constexpr std::size_t kNumbers = offsetof(SubtitleSettings, FontStyle);
  return zorvi::FontNameOf(a) == zorvi::FontNameOf(b) &&
         std::memcmp(reinterpret_cast<const char*>(&a) + kNumbers,
                     reinterpret_cast<const char*>(&b) + kNumbers, sizeof(a) - kNumbers) == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const SubtitleSettings defaults = Defaults();
  SubtitleSettings held;
  std::memset(&held, 0, sizeof(held));
  const std::size_t heldBytes = size < sizeof(held) ? size : sizeof(held);
  std::memcpy(&held, data, heldBytes);
  const Store store = ParseStore(data + heldBytes, size - heldBytes);

  // Each value decoded on its own, whatever its name: a taken name is valid.
  for (const auto& [name, value] : store) {
    SubtitleSettings one = defaults;
    const StoredValue stored{value.first, value.second.data(), value.second.size()};
    if (zorvi::DecodeStoredFontName(stored, one) && !zorvi::IsValidFontName(one)) __builtin_trap();
  }

  SubtitleSettings loaded = held;
  zorvi::OverlayStoredSettings(loaded, defaults, ReaderOf(store));
  if (!zorvi::HasValidFields(loaded) || loaded.cbSize != held.cbSize) __builtin_trap();

  SubtitleSettings again = loaded;
  zorvi::OverlayStoredSettings(again, defaults, ReaderOf(store));
  if (std::memcmp(&again, &loaded, sizeof(loaded)) != 0) __builtin_trap();

  Store saved;
  zorvi::ForEachStoredValue(loaded, [&saved](const TextUnit* name, const StoredValue& value) {
    saved[NameOf(name)] = {value.type,
                           std::vector<std::uint8_t>(value.data, value.data + value.size)};
  });
  SubtitleSettings reloaded = held;
  zorvi::OverlayStoredSettings(reloaded, defaults, ReaderOf(saved));
  if (!SameFields(reloaded, loaded)) __builtin_trap();
  return 0;
}
