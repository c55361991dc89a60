#include "ui/dialog_placement.h"

#include <algorithm>
#include <string_view>

namespace zorvi {
namespace {

struct PlayerSearch {
  DWORD process;
  HWND except;
  HWND found;
};

// A window a person sees as the player: shown, not minimised, not empty and
// owned by no other window.
BOOL CALLBACK MatchPlayerWindow(HWND window, LPARAM data) {
  auto* search = reinterpret_cast<PlayerSearch*>(data);
  DWORD process = 0;
  GetWindowThreadProcessId(window, &process);
  if (window == search->except || process != search->process || !IsWindowVisible(window) ||
      IsIconic(window) || GetWindow(window, GW_OWNER) != nullptr)
    return TRUE;
  RECT rect = {};
  if (!GetWindowRect(window, &rect) || rect.right <= rect.left || rect.bottom <= rect.top)
    return TRUE;
  search->found = window;
  return FALSE;
}

}  // namespace

HWND PlayerWindow(HWND trayWindow) {
  PlayerSearch search = {GetCurrentProcessId(), trayWindow, nullptr};
  // The tray lives on the player's user-interface thread: its windows first,
  // topmost first; then any of the process.
  const DWORD thread = trayWindow != nullptr ? GetWindowThreadProcessId(trayWindow, nullptr) : 0;
  if (thread != 0) EnumThreadWindows(thread, &MatchPlayerWindow, reinterpret_cast<LPARAM>(&search));
  if (search.found == nullptr) EnumWindows(&MatchPlayerWindow, reinterpret_cast<LPARAM>(&search));
  return search.found;
}

RECT OpenDialogArea(HWND player) {
  RECT area = {};
  if (player != nullptr && GetWindowRect(player, &area)) return area;
  POINT cursor = {};
  GetCursorPos(&cursor);
  MONITORINFO monitor = {};
  monitor.cbSize = sizeof(monitor);
  GetMonitorInfoW(MonitorFromPoint(cursor, MONITOR_DEFAULTTONEAREST), &monitor);
  return monitor.rcWork;
}

CCentreNextDialog::CCentreNextDialog(const RECT& area) {
  Area() = area;
  Dialog() = nullptr;
  Hook() = SetWindowsHookExW(WH_CALLWNDPROCRET, &OnShown, nullptr, GetCurrentThreadId());
}

CCentreNextDialog::~CCentreNextDialog() { Unhook(); }

RECT& CCentreNextDialog::Area() {
  static thread_local RECT area;
  return area;
}

HHOOK& CCentreNextDialog::Hook() {
  static thread_local HHOOK hook;
  return hook;
}

HWND& CCentreNextDialog::Dialog() {
  static thread_local HWND dialog;
  return dialog;
}

void CCentreNextDialog::Unhook() {
  if (Hook() != nullptr) UnhookWindowsHookEx(Hook());
  Hook() = nullptr;
  Dialog() = nullptr;
}

// Placed when the dialog shows itself, and again whenever it takes another
// size until the user moves or sizes it: Wine's Open dialog sets the size it
// last had after it is shown, later under load, and a centre worked out for
// the size before would be off.
LRESULT CALLBACK CCentreNextDialog::OnShown(int code, WPARAM wParam, LPARAM lParam) {
  const LRESULT next = CallNextHookEx(nullptr, code, wParam, lParam);
  const auto* call = reinterpret_cast<const CWPRETSTRUCT*>(lParam);
  if (code != HC_ACTION) return next;
  HWND& dialog = Dialog();
  if (dialog == nullptr && call->message == WM_SHOWWINDOW && call->wParam != FALSE &&
      IsTopLevelDialog(call->hwnd)) {
    dialog = call->hwnd;
    Place(dialog, Area());
  } else if (dialog != nullptr && call->hwnd == dialog) {
    if (call->message == WM_ENTERSIZEMOVE || call->message == WM_NCDESTROY) {
      Unhook();
    } else if (call->message == WM_WINDOWPOSCHANGED &&
               (reinterpret_cast<const WINDOWPOS*>(call->lParam)->flags & SWP_NOSIZE) == 0) {
      Place(dialog, Area());
    }
  }
  return next;
}

bool CCentreNextDialog::IsTopLevelDialog(HWND window) {
  wchar_t name[16] = {};
  return (GetWindowLongW(window, GWL_STYLE) & WS_CHILD) == 0 &&
         GetClassNameW(window, name, 16) != 0 && std::wstring_view(name) == L"#32770";
}

void CCentreNextDialog::Place(HWND window, const RECT& area) {
  RECT self = {};
  GetWindowRect(window, &self);
  MONITORINFO monitor = {};
  monitor.cbSize = sizeof(monitor);
  if (!GetMonitorInfoW(MonitorFromRect(&area, MONITOR_DEFAULTTONEAREST), &monitor)) return;
  const RECT& work = monitor.rcWork;
  const LONG width = self.right - self.left;
  const LONG height = self.bottom - self.top;
  const LONG left =
      std::max(work.left, std::min((area.left + area.right - width) / 2, work.right - width));
  const LONG top =
      std::max(work.top, std::min((area.top + area.bottom - height) / 2, work.bottom - height));
  SetWindowPos(window, nullptr, left, top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

}  // namespace zorvi
