// Shows the tray icon with a load-failure balloon, as a player would see it,
// for a screenshot: run inside a Wine desktop with a taskbar. Waits until the
// shell shows the balloon, creates <markers>\ready, and leaves when
// <markers>\done appears. Exit code 0 when the balloon was seen.
#include <windows.h>
#include <commctrl.h>

#include <cstdio>

#include "framework/module_strings.h"
#include "resources/resource.h"
#include "ui/tray_controller.h"

namespace {

BOOL CALLBACK FindBalloon(HWND window, LPARAM found) {
  wchar_t className[64] = {};
  GetClassNameW(window, className, 64);
  if (lstrcmpiW(className, TOOLTIPS_CLASSW) == 0 && IsWindowVisible(window) &&
      (GetWindowLongW(window, GWL_STYLE) & TTS_BALLOON)) {
    *reinterpret_cast<bool*>(found) = true;
    return FALSE;
  }
  return TRUE;
}

bool BalloonVisible() {
  bool found = false;
  EnumWindows(FindBalloon, reinterpret_cast<LPARAM>(&found));
  return found;
}

bool FileExists(const zorvi::Text& path) {
  return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// Serves the window's messages while waiting, for at most `rounds` x 100 ms.
template <typename Done>
bool PumpUntil(Done done, int rounds) {
  for (int i = 0; i < rounds; ++i) {
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
    if (done()) return true;
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 100, QS_ALLINPUT);
  }
  return false;
}

}  // namespace

int main() {
  int argc = 0;
  wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  if (argc < 2) {
    std::fprintf(stderr, "usage: tray_balloon_shot <marker directory>\n");
    return 2;
  }
  const zorvi::Text markers = argv[1];

  zorvi::LoadTrayTitle(zorvi::ModuleInstance());
  zorvi::TaskbarCreatedMessage();
  zorvi::CTrayController tray;
  if (!tray.CreateTrayWindow(nullptr, nullptr) || !tray.IsIconAdded()) {
    std::fprintf(stderr, "the icon was not added\n");
    return 1;
  }
  const zorvi::Text text = zorvi::FormatMessageText(
      zorvi::LoadModuleString(IDS_LOAD_SUBTITLE_FAILED), {L"D:\\Movies\\film.chs.srt"});
  const zorvi::Text title = zorvi::TrayTitle();
  if (!tray.ShowBalloon(NIIF_ERROR, text.c_str(), title.c_str(), 30000)) {
    std::fprintf(stderr, "the shell refused the balloon\n");
    return 1;
  }
  if (!PumpUntil(BalloonVisible, 300)) {
    std::fprintf(stderr, "no balloon appeared\n");
    return 1;
  }
  CloseHandle(CreateFileW((markers + L"\\ready").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                          FILE_ATTRIBUTE_NORMAL, nullptr));
  const bool done = PumpUntil([&] { return FileExists(markers + L"\\done"); }, 600);
  DestroyWindow(tray.Window());
  std::printf("balloon shown%s\n", done ? "" : " (no screenshot taken)");
  return done ? 0 : 1;
}
