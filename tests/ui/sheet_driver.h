// Drives modal dialogs from inside their own modal loop: a thread timer runs
// a test's steps once the dialog is up, so the real dialog procedures, the
// common dialogs and the sheet's message loop are exercised as a user would.
#pragma once

#include <windows.h>
#include <commctrl.h>

#include <functional>
#include <string>
#include <utility>

namespace zorvi::test {

struct DialogSearch {
  HWND owner;
  HWND found;
};

inline BOOL CALLBACK MatchDialog(HWND window, LPARAM data) {
  auto* search = reinterpret_cast<DialogSearch*>(data);
  wchar_t name[16] = {};
  GetClassNameW(window, name, 16);
  if (std::wstring(name) == L"#32770" && IsWindowVisible(window) &&
      GetWindow(window, GW_OWNER) == search->owner) {
    search->found = window;
    return FALSE;
  }
  return TRUE;
}

// The newest visible dialog of this thread owned by `owner` (null: a
// top-level dialog without owner).
inline HWND FindThreadDialog(HWND owner) {
  DialogSearch search = {owner, nullptr};
  EnumThreadWindows(GetCurrentThreadId(), &MatchDialog, reinterpret_cast<LPARAM>(&search));
  return search.found;
}

struct PendingStep {
  HWND owner;
  std::function<void(HWND)> step;
};

inline PendingStep& Pending() {
  static PendingStep pending;
  return pending;
}

inline void CALLBACK RunPendingStep(HWND, UINT, UINT_PTR id, DWORD) {
  const HWND dialog = FindThreadDialog(Pending().owner);
  if (dialog == nullptr) return;
  KillTimer(nullptr, id);
  std::function<void(HWND)> run = std::move(Pending().step);
  Pending().step = nullptr;
  if (run) run(dialog);
}

// Runs `step` with the dialog owned by `owner` from the calling thread's
// message loop, once that dialog is shown.
inline void RunSoon(HWND owner, std::function<void(HWND dialog)> step) {
  Pending() = {owner, std::move(step)};
  SetTimer(nullptr, 0, 20, &RunPendingStep);
}

// The page window shown in a sheet.
inline HWND CurrentPage(HWND sheet) { return FindWindowExW(sheet, nullptr, L"#32770", nullptr); }

inline std::wstring ItemText(HWND dialog, int id) {
  wchar_t text[256] = {};
  GetDlgItemTextW(dialog, id, text, 256);
  return text;
}

inline RECT ClientRectIn(HWND parent, HWND child) {
  RECT rect = {};
  GetWindowRect(child, &rect);
  MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&rect), 2);
  return rect;
}

inline void Click(HWND dialog, int id) { SendMessageW(GetDlgItem(dialog, id), BM_CLICK, 0, 0); }

// Shows tab `tab` as a click on it would.
inline void SelectTab(HWND sheet, int tab) {
  const HWND tabs = GetDlgItem(sheet, 1001);
  TabCtrl_SetCurSel(tabs, tab);
  NMHDR header = {tabs, 1001, static_cast<UINT>(TCN_SELCHANGE)};
  SendMessageW(sheet, WM_NOTIFY, 1001, reinterpret_cast<LPARAM>(&header));
}

}  // namespace zorvi::test
