/*
 * Moves the settings record to and from the current user's registry key, one value per field.
 * Loading and saving both build the key path from a mutex-guarded base, open the key through a
 * handle owner that closes it on return, then treat the font name by itself and the numeric fields
 * by walking a table of names and offsets. Fields are independent of one another, so a load can
 * leave a mix of stored values and what the caller put in the record beforehand.
 */
#include "render/settings_store.h"

#include <windows.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <mutex>

namespace zorvi {

namespace {

// The eight numeric fields in the order they are read and written; each is a
// 32-bit field stored as REG_DWORD with the same bits.
struct NumericField {
  const wchar_t* name;
  std::size_t offset;
};

constexpr NumericField kNumericFields[] = {
    {L"FontStyle", offsetof(SubtitleSettings, FontStyle)},
    {L"FontHeight", offsetof(SubtitleSettings, FontHeight)},
    {L"TextColor", offsetof(SubtitleSettings, TextColor)},
    {L"TextStyle", offsetof(SubtitleSettings, TextStyle)},
    {L"Alpha", offsetof(SubtitleSettings, Alpha)},
    {L"FadeMode", offsetof(SubtitleSettings, FadeMode)},
    {L"Position", offsetof(SubtitleSettings, Position)},
    {L"Margin", offsetof(SubtitleSettings, Margin)},
};

// Copies the bits unchanged, so a signed -1 is stored as 0xFFFFFFFF and PutField brings it back as
// -1.
std::uint32_t GetField(const SubtitleSettings& settings, const NumericField& field) {
  std::uint32_t value;
  std::memcpy(&value, reinterpret_cast<const char*>(&settings) + field.offset, sizeof(value));
  return value;
}

void PutField(SubtitleSettings& settings, const NumericField& field, std::uint32_t value) {
  std::memcpy(reinterpret_cast<char*>(&settings) + field.offset, &value, sizeof(value));
}

// A function-local static is built on first use, even when that comes from another file's static
// initialiser, and its construction is thread-safe.
std::mutex& KeyBaseMutex() {
  static std::mutex mutex;
  return mutex;
}

// Returns a reference to the shared string, so the caller must hold KeyBaseMutex for as long as it
// uses it.
Text& KeyBaseValue() {
  static Text base = kDefaultSettingsKeyBase;
  return base;
}

Text OptionsKeyPath() { return SettingsKeyBase() + L"\\Options"; }

// A handle that is closed on every path.
class CRegistryKey {
 public:
  CRegistryKey() = default;
  ~CRegistryKey() {
    if (key_) RegCloseKey(key_);
  }
  // A copy would make two destructors close the same handle.
  CRegistryKey(const CRegistryKey&) = delete;
  CRegistryKey& operator=(const CRegistryKey&) = delete;

  // Gives out the raw slot without closing a handle already in it, so use it for one open call per
  // object.
  HKEY* Receive() { return &key_; }
  HKEY Get() const { return key_; }

 private:
  HKEY key_ = nullptr;
};

bool ReadDword(HKEY key, const wchar_t* name, std::uint32_t& value) {
  DWORD type = 0;
  DWORD data = 0;
  // In: the room in bytes; out: the bytes stored. A longer value makes the query fail, but a
  // shorter one succeeds, hence the size test as well as the type test.
  DWORD size = sizeof(data);
  if (RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(&data), &size) !=
          ERROR_SUCCESS ||
      type != REG_DWORD || size != sizeof(data))
    return false;
  value = data;
  return true;
}

// Reads into a scratch buffer first: a value that is too long or of the wrong
// shape must leave the field as it was.
void ReadFontName(HKEY key, SubtitleSettings& settings) {
  wchar_t name[kFontNameUnits] = {};
  DWORD type = 0;
  DWORD size = sizeof(name);
  if (RegQueryValueExW(key, L"FontName", nullptr, &type, reinterpret_cast<BYTE*>(name), &size) !=
      ERROR_SUCCESS)
    return;
  if (type != REG_SZ && type != REG_EXPAND_SZ) return;
  if (size % sizeof(wchar_t) != 0) return;
  const DWORD units = size / sizeof(wchar_t);
  // The registry does not guarantee that a stored string ends in a NUL, so the last unit is
  // checked here.
  if (units > 0 && name[units - 1] != L'\0') return;
  // Copies all 32 units, zeros included, so no tail of a longer earlier name remains.
  std::copy(std::begin(name), std::end(name), settings.FontName);
}

void WriteDword(HKEY key, const wchar_t* name, std::uint32_t value) {
  const DWORD data = value;
  RegSetValueExW(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&data), sizeof(data));
}

}  // namespace

void SetSettingsKeyBase(TextView base) {
  std::lock_guard lock(KeyBaseMutex());
  KeyBaseValue() = Text(base);
}

Text SettingsKeyBase() {
  std::lock_guard lock(KeyBaseMutex());
  // Returns a copy made under the lock, so the registry calls that use the path run without
  // holding it.
  return KeyBaseValue();
}

void LoadSettings(SubtitleSettings& settings) {
  CRegistryKey key;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, OptionsKeyPath().c_str(), 0, KEY_READ, key.Receive()) !=
      ERROR_SUCCESS)
    return;
  ReadFontName(key.Get(), settings);
  for (const NumericField& field : kNumericFields) {
    std::uint32_t value = 0;
    if (ReadDword(key.Get(), field.name, value)) PutField(settings, field, value);
  }
}

void SaveSettings(const SubtitleSettings& settings) {
  CRegistryKey key;
  // Opens the key if it exists and otherwise creates it along with any missing parent keys.
  if (RegCreateKeyExW(HKEY_CURRENT_USER, OptionsKeyPath().c_str(), 0, nullptr,
                      REG_OPTION_NON_VOLATILE, KEY_READ | KEY_WRITE, nullptr, key.Receive(),
                      nullptr) != ERROR_SUCCESS)
    return;
  // The name is stored as read back: at most 31 units, always terminated, so
  // it fits the field again when loaded.
  const Text name(FontNameOf(settings));
  // The byte count of a REG_SZ includes its terminator: a 5-unit name is written as 12 bytes.
  RegSetValueExW(key.Get(), L"FontName", 0, REG_SZ, reinterpret_cast<const BYTE*>(name.c_str()),
                 static_cast<DWORD>((name.size() + 1) * sizeof(wchar_t)));
  for (const NumericField& field : kNumericFields)
    WriteDword(key.Get(), field.name, GetField(settings, field));
}

}  // namespace zorvi
