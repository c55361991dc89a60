// Points the settings store at a fresh key of this process for the scope, so
// that tests start from the defaults, save nothing into the user's real
// settings, and leave alone the keys of test processes running beside them.
#pragma once

#include <windows.h>

#include <string>

#include "render/settings_store.h"

namespace zorvi::test {

class CScopedSettingsKey {
 public:
  explicit CScopedSettingsKey(const wchar_t* name)
      : base_(std::wstring(L"Software\\ZorviTests\\") + name +
              std::to_wstring(GetCurrentProcessId())) {
    RegDeleteTreeW(HKEY_CURRENT_USER, base_.c_str());
    SetSettingsKeyBase(base_);
  }
  ~CScopedSettingsKey() {
    RegDeleteTreeW(HKEY_CURRENT_USER, base_.c_str());
    SetSettingsKeyBase(kDefaultSettingsKeyBase);
  }
  CScopedSettingsKey(const CScopedSettingsKey&) = delete;
  CScopedSettingsKey& operator=(const CScopedSettingsKey&) = delete;

  const std::wstring& Base() const { return base_; }

 private:
  std::wstring base_;
};

}  // namespace zorvi::test
