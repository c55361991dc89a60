// What a loaded module asks the notification area to show. The spy points
// the module's import of Shell_NotifyIconW at a recorder that keeps a copy of
// every call and passes it on to the shell, so the icon and its balloons
// still reach the real tray.
#pragma once

#include <windows.h>
#include <shellapi.h>

#include <string>
#include <vector>

namespace zorvi::test {

struct NotifyIconCall {
  DWORD message;         // NIM_ADD, NIM_MODIFY, NIM_DELETE, ...
  NOTIFYICONDATAW data;  // as much of the record as the caller announced
};

// One spy at a time in a process.
class CNotifyIconSpy {
 public:
  CNotifyIconSpy() = default;
  ~CNotifyIconSpy();
  CNotifyIconSpy(const CNotifyIconSpy&) = delete;
  CNotifyIconSpy& operator=(const CNotifyIconSpy&) = delete;

  // Redirects `module`'s import; false when it imports no Shell_NotifyIconW
  // from shell32 or another spy is attached.
  bool Attach(HMODULE module);

  // Calls recorded so far, oldest first.
  std::vector<NotifyIconCall> Calls() const;
  // Texts of the balloons asked for (calls that carry NIF_INFO), oldest first.
  std::vector<std::wstring> BalloonTexts() const;

 private:
  void** slot_ = nullptr;
  void* original_ = nullptr;
};

}  // namespace zorvi::test
