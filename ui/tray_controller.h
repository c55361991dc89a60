// The notification-area icon of a running filter: a hidden window on the
// thread that joined the graph, its icon with the tray title as tooltip, and
// the balloons the rest of the program raises. It is where the filter's
// notices go.
#pragma once

#include <windows.h>
#include <shellapi.h>

#include <atomic>
#include <mutex>

#include "filter/filter_notices.h"
#include "framework/com_ptr.h"
#include "platform/text.h"

namespace zorvi {

// Callback message of the icon.
inline constexpr UINT WM_TRAYNOTIFY = WM_APP + 1;

// Size announced to the shell: the record up to and with the item GUID,
// without the balloon icon (952 bytes on x86, 968 on x64).
inline constexpr DWORD kNotifyRecordSize = NOTIFYICONDATAW_V3_SIZE;

// Name of the hidden window's class.
inline constexpr wchar_t kTrayWindowClass[] = L"Zorvititle";

// The process-wide tray title: tooltip, window title and balloon title.
Text TrayTitle();
void SetTrayTitle(const Text& title);
// Loads the tray title from the module's string table; false if it has none.
bool LoadTrayTitle(HINSTANCE module);

// The shell's "TaskbarCreated" broadcast, registered on the first call. The
// module start calls it once so the id is known before any window exists.
UINT TaskbarCreatedMessage();

// True for the WM_COMMAND ids that the tray window runs as its own commands.
bool IsTrayCommand(UINT id);

// Where the tray menu opens for the cursor at `cursor` (null when it cannot be
// read): the cursor, else the primary work area's bottom-right corner, with x
// kept within the nearest monitor's work area when the point is on none.
POINT TrayMenuPoint(const POINT* cursor);

// The Open dialog's first name: the current subtitle file, else the media
// file cut before its last "." (empty without one), at most 259 characters.
Text OpenDialogInitialName(const Text& currentFile, const Text& mediaFile);

class CTrayController : public FilterNotices {
 public:
  CTrayController();
  ~CTrayController() override;
  CTrayController(const CTrayController&) = delete;
  CTrayController& operator=(const CTrayController&) = delete;

  // Creates the hidden window on the calling thread; its creation adds the
  // icon. Both pointers are borrowed: no reference is taken. False when the
  // window could not be created (or one exists already).
  bool CreateTrayWindow(IFilterGraph* graph, ISubtitleControl* control);

  // The filter leaves its graph, on any thread: both pointers are cleared at
  // once, so no later menu or command reaches the graph. On the window's
  // thread the window is destroyed; elsewhere it is detached, its icon
  // deleted, and it is told to close on its own thread.
  void DestroyTrayWindow();

  // Shows a balloon over the icon. Text is cut to 255 characters, the title to
  // 63; null gives an empty one. Without an added icon nothing is shown and
  // the call still succeeds.
  bool ShowBalloon(DWORD infoFlags, const wchar_t* text, const wchar_t* title, UINT timeoutMs);

  // FilterNotices: the window from the filter's joining (unless one exists)
  // to its leaving; a notice is a balloon with the tray title for 3 seconds,
  // an error's with the error icon.
  void FilterJoinedGraph(IFilterGraph* graph, ISubtitleControl* control) override;
  void FilterLeftGraph() override;
  void Notify(NoticeKind kind, const Text& text) override;

  HWND Window() const { return window_; }
  IFilterGraph* Graph() const { return graph_.load(); }
  ISubtitleControl* Control() const { return control_.load(); }
  bool IsIconAdded() const;
  // A copy of the notification record as it stands.
  NOTIFYICONDATAW NotifyRecord() const;

 private:
  static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam);

  void AddIcon();
  void AddIconAgain();
  void DeleteIcon();
  bool NotifyShell(DWORD action, bool resetFlags);
  void ReleaseIconImage();
  // Empties the icon's tooltip while the menu shows: the shell would show it
  // over the menu's last items, the cursor resting on the icon. Then back.
  void ShowTip(bool shown);

  // Tray menu and commands; they run on the window's thread.
  LRESULT ShowTrayMenu();
  LRESULT RunCommand(UINT id);
  // A reference on the control for one command; empty once the filter left.
  CComPtr<ISubtitleControl> AcquireControl();
  LRESULT OpenSubtitle();
  LRESULT CloseSubtitle();
  LRESULT AdjustLook(UINT id);
  // Earlier, later or back to none, and a balloon with the new delay.
  LRESULT ShiftSubtitleDelay(UINT id);
  // Lets the window go to its own thread to be destroyed there.
  void DetachWindow();

  std::atomic<HWND> window_{nullptr};
  // Written by the filter's thread on leaving, read by the window's thread.
  std::atomic<IFilterGraph*> graph_{nullptr};
  std::atomic<ISubtitleControl*> control_{nullptr};
  // Orders taking a reference on the control against the filter leaving.
  std::mutex pointerLock_;

  // The record and the flag are also written by ShowBalloon on the filter's
  // threads; the lock keeps each update whole. Shell calls run on a copy,
  // outside the lock.
  mutable std::mutex recordLock_;
  NOTIFYICONDATAW record_;
  bool iconAdded_ = false;
  HICON ownedIcon_ = nullptr;
};

}  // namespace zorvi
