#include "render/win32/settings_store.h"

#include <windows.h>

#include <mutex>

#include "platform/trace.h"
#include "render/settings_ranges.h"
#include "render/stored_settings.h"

namespace zorvi {

namespace {

static_assert(kStoredString == REG_SZ && kStoredExpandString == REG_EXPAND_SZ &&
              kStoredDword == REG_DWORD);

std::mutex& KeyBaseMutex() {
  static std::mutex mutex;
  return mutex;
}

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
  CRegistryKey(const CRegistryKey&) = delete;
  CRegistryKey& operator=(const CRegistryKey&) = delete;

  HKEY* Receive() { return &key_; }
  HKEY Get() const { return key_; }

 private:
  HKEY key_ = nullptr;
};

// Reads one value into a buffer larger than any field takes; a value that
// does not fit is of no use and is not read at all.
class CStoredValueReader {
 public:
  explicit CStoredValueReader(HKEY key) : key_(key) {}

  bool Read(const wchar_t* name, StoredValue& value) {
    DWORD type = 0;
    DWORD size = sizeof(buffer_);
    if (RegQueryValueExW(key_, name, nullptr, &type, buffer_, &size) != ERROR_SUCCESS ||
        size > sizeof(buffer_))
      return false;
    value = StoredValue{type, buffer_, size};
    return true;
  }

 private:
  HKEY key_;
  BYTE buffer_[256];
};

}  // namespace

void SetSettingsKeyBase(TextView base) {
  std::lock_guard lock(KeyBaseMutex());
  KeyBaseValue() = Text(base);
}

Text SettingsKeyBase() {
  std::lock_guard lock(KeyBaseMutex());
  return KeyBaseValue();
}

SubtitleSettings StoredSettings() {
  SubtitleSettings settings;
  InitSettings(settings);
  LoadSettings(settings);
  return settings;
}

// Out-of-range stored values fall back like missing ones, and a record that
// held out-of-range values gets the defaults for them, so that what is drawn
// is always what the editors could have chosen.
void LoadSettings(SubtitleSettings& settings) {
  SubtitleSettings defaults;
  InitSettings(defaults);
  CRegistryKey key;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, OptionsKeyPath().c_str(), 0, KEY_READ, key.Receive()) !=
      ERROR_SUCCESS) {
    ResetInvalidFields(settings, defaults);
    return;
  }
  CStoredValueReader reader(key.Get());
  OverlayStoredSettings(settings, defaults, [&reader](const TextUnit* name, StoredValue& value) {
    return reader.Read(name, value);
  });
}

void SaveSettings(const SubtitleSettings& settings) {
  CRegistryKey key;
  const LSTATUS opened = RegCreateKeyExW(HKEY_CURRENT_USER, OptionsKeyPath().c_str(), 0, nullptr,
                                         REG_OPTION_NON_VOLATILE, KEY_READ | KEY_WRITE, nullptr,
                                         key.Receive(), nullptr);
  if (opened != ERROR_SUCCESS) {
    platform::TraceResult(ZT("settings not saved: the store key cannot be opened"), opened);
    return;
  }
  // Failures of single writes are not reported to the caller, the store being
  // a convenience; the trace names the first.
  const TextUnit* unsaved = nullptr;
  ForEachStoredValue(settings, [&key, &unsaved](const TextUnit* name, const StoredValue& value) {
    const LSTATUS written =
        RegSetValueExW(key.Get(), name, 0, value.type, value.data, static_cast<DWORD>(value.size));
    if (written != ERROR_SUCCESS && unsaved == nullptr) unsaved = name;
  });
  if (unsaved != nullptr)
    platform::Trace(ZT("settings not saved whole; the first value refused"), unsaved);
}

}  // namespace zorvi
