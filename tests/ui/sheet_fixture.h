// What the sheet and options page tests share: COM with the page classes
// served by this process (as the DLL would serve them once registered), a
// settings key of the test's own, and a control that records what it gets.
#pragma once

#include <windows.h>

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "filter/subtitle_control.h"
#include "framework/class_factory.h"
#include "render/win32/settings_store.h"
#include "tests/support/scoped_settings_key.h"
#include "tests/ui/sheet_driver.h"

namespace zorvi::test {

// Serves `row`'s class from this process for the scope.
class CScopedClassRegistration {
 public:
  explicit CScopedClassRegistration(const CFactoryTemplate* row) {
    auto* factory = new CClassFactory(row);
    factory->NonDelegatingAddRef();
    CoRegisterClassObject(*row->m_ClsID, static_cast<IClassFactory*>(factory), CLSCTX_INPROC_SERVER,
                          REGCLS_MULTIPLEUSE, &cookie_);
    factory->NonDelegatingRelease();
  }
  ~CScopedClassRegistration() { CoRevokeClassObject(cookie_); }
  CScopedClassRegistration(const CScopedClassRegistration&) = delete;
  CScopedClassRegistration& operator=(const CScopedClassRegistration&) = delete;

 private:
  DWORD cookie_ = 0;
};

// The filter's control as the page sees it: every SetSettings is recorded,
// and one it does not refuse is stored, as the filter stores it, unless
// `stores` is off.
class CRecordingControl : public ISubtitleControl {
 public:
  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    if (riid == IID_IUnknown || riid == IID_ISubtitleControl) {
      *ppv = static_cast<ISubtitleControl*>(this);
      AddRef();
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return ++references; }
  STDMETHODIMP_(ULONG) Release() override { return --references; }
  STDMETHODIMP LoadSubtitle(LPCWSTR) override { return E_NOTIMPL; }
  STDMETHODIMP GetSubtitleFile(LPWSTR*) override { return E_NOTIMPL; }
  STDMETHODIMP GetSettings(SubtitleSettings*) override { return E_NOTIMPL; }
  STDMETHODIMP SetSettings(const SubtitleSettings* settings) override {
    applied.push_back(*settings);
    if (SUCCEEDED(result) && stores) SaveSettings(*settings);
    return result;
  }

  ULONG references = 1;
  HRESULT result = S_OK;
  bool stores = true;
  std::vector<SubtitleSettings> applied;
};

inline BOOL CALLBACK CloseThreadDialog(HWND window, LPARAM closed) {
  wchar_t name[16] = {};
  GetClassNameW(window, name, 16);
  if (std::wstring(name) != L"#32770" || !IsWindowVisible(window)) return TRUE;
  PostMessageW(window, WM_COMMAND, IDCANCEL, 0);
  ++*reinterpret_cast<int*>(closed);
  return TRUE;
}

inline void CALLBACK EndStuckDialogs(HWND, UINT, UINT_PTR, DWORD) {
  int closed = 0;
  EnumThreadWindows(GetCurrentThreadId(), &CloseThreadDialog, reinterpret_cast<LPARAM>(&closed));
  if (closed > 0)
    ADD_FAILURE() << "a dialog was still up after the watchdog's time; " << closed << " cancelled";
}

// For its scope, cancels every dialog of the thread that is still up after
// `seconds`, and fails the test: a step that failed to end its dialog fails
// at once, instead of hanging the test until the test runner's timeout. Every
// few seconds again, for dialogs that open one another.
class CDialogWatchdog {
 public:
  explicit CDialogWatchdog(UINT seconds = 20)
      : timer_(SetTimer(nullptr, 0, seconds * 1000, &EndStuckDialogs)) {}
  ~CDialogWatchdog() { KillTimer(nullptr, timer_); }
  CDialogWatchdog(const CDialogWatchdog&) = delete;
  CDialogWatchdog& operator=(const CDialogWatchdog&) = delete;

 private:
  UINT_PTR timer_;
};

// A DWORD of the store, or none.
inline std::optional<DWORD> StoredNumber(const CScopedSettingsKey& key, const wchar_t* name) {
  DWORD value = 0;
  DWORD size = sizeof(value);
  if (RegGetValueW(HKEY_CURRENT_USER, (key.Base() + L"\\Options").c_str(), name, RRF_RT_REG_DWORD,
                   nullptr, &value, &size) != ERROR_SUCCESS)
    return std::nullopt;
  return value;
}

inline void StoreNumber(const CScopedSettingsKey& key, const wchar_t* name, DWORD value) {
  RegSetKeyValueW(HKEY_CURRENT_USER, (key.Base() + L"\\Options").c_str(), name, REG_DWORD, &value,
                  sizeof(value));
}

}  // namespace zorvi::test
