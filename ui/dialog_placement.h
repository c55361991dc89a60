// Where the tray's dialogs open: over the player's window, found among the
// windows of the process the filter runs in, or over the monitor under the
// cursor when there is none; never at the corner where the tray's hidden
// window sits.
#pragma once

#include <windows.h>

namespace zorvi {

// The player's window: a shown, unowned top-level window of the tray window's
// thread (topmost first), else of the process; null for none.
HWND PlayerWindow(HWND trayWindow);

// The player's window rectangle, else the work area of the cursor's monitor.
RECT OpenDialogArea(HWND player);

// Centres the next dialog the calling thread shows over an area, kept in its
// monitor's work area, for the scope, until the user moves or sizes it: a
// dialog without a placement of its own opens at its owner's corner, or the
// screen's. A thread hook, not a dialog hook, so the dialog's own options stay
// as they are. One per thread.
class CCentreNextDialog {
 public:
  explicit CCentreNextDialog(const RECT& area);
  ~CCentreNextDialog();
  CCentreNextDialog(const CCentreNextDialog&) = delete;
  CCentreNextDialog& operator=(const CCentreNextDialog&) = delete;

 private:
  static RECT& Area();
  static HHOOK& Hook();
  // The dialog being kept centred; null before it shows.
  static HWND& Dialog();
  static bool IsTopLevelDialog(HWND window);
  static void Unhook();
  static LRESULT CALLBACK OnShown(int code, WPARAM wParam, LPARAM lParam);
  static void Place(HWND window, const RECT& area);
};

}  // namespace zorvi
