// Points the settings store at a fresh key of this process for the scope, so
// that tests start from the defaults, save nothing into the user's real
// settings, and leave alone the keys of test processes running beside them.
#pragma once

#include <windows.h>

#include <string>

#include "render/win32/settings_store.h"

namespace zorvi::test {

class CScopedSettingsKey {
 public:
  // With `fontName`, the key holds that face, so drawing does not depend on
  // the status-bar face: Wine sometimes reports the alias "MS Shell Dlg",
  // which GDI+ cannot draw with, to processes that start together.
  explicit CScopedSettingsKey(const wchar_t* name, const wchar_t* fontName = nullptr)
      : base_(std::wstring(L"Software\\ZorviTests\\") + name +
              std::to_wstring(GetCurrentProcessId())) {
    RegDeleteTreeW(HKEY_CURRENT_USER, base_.c_str());
    SetSettingsKeyBase(base_);
    if (fontName != nullptr) StoreFontName(fontName);
  }
  ~CScopedSettingsKey() {
    RegDeleteTreeW(HKEY_CURRENT_USER, base_.c_str());
    SetSettingsKeyBase(kDefaultSettingsKeyBase);
  }
  CScopedSettingsKey(const CScopedSettingsKey&) = delete;
  CScopedSettingsKey& operator=(const CScopedSettingsKey&) = delete;

  const std::wstring& Base() const { return base_; }

 private:
  void StoreFontName(const wchar_t* fontName) {
    HKEY key = nullptr;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, (base_ + L"\\Options").c_str(), 0, nullptr, 0, KEY_WRITE,
                        nullptr, &key, nullptr) != ERROR_SUCCESS)
      return;
    RegSetValueExW(key, L"FontName", 0, REG_SZ, reinterpret_cast<const BYTE*>(fontName),
                   static_cast<DWORD>((wcslen(fontName) + 1) * sizeof(wchar_t)));
    RegCloseKey(key);
  }

  std::wstring base_;
};

}  // namespace zorvi::test
