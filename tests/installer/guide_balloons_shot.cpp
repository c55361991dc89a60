// Shows, one after the other, each balloon the user's guide explains, as the
// filter raises them, for the guide's pictures: run inside a Wine desktop
// with a taskbar. For each it writes the balloon's screen rectangle into
// <markers>\balloon-<name> and goes on when <markers>\balloon-<name>.done
// appears. Exit code 0 when every balloon was shown.
#include <windows.h>
#include <commctrl.h>
#include <shellapi.h>

#include <cstdio>

#include "framework/module_strings.h"
#include "resources/resource.h"
#include "ui/tray_controller.h"

namespace {

struct BalloonSearch {
  HWND found = nullptr;
};

BOOL CALLBACK FindBalloon(HWND window, LPARAM data) {
  wchar_t className[64] = {};
  GetClassNameW(window, className, 64);
  if (lstrcmpiW(className, TOOLTIPS_CLASSW) == 0 && IsWindowVisible(window) &&
      (GetWindowLongW(window, GWL_STYLE) & TTS_BALLOON)) {
    reinterpret_cast<BalloonSearch*>(data)->found = window;
    return FALSE;
  }
  return TRUE;
}

HWND VisibleBalloon() {
  BalloonSearch search;
  EnumWindows(FindBalloon, reinterpret_cast<LPARAM>(&search));
  return search.found;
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

struct Balloon {
  const wchar_t* name;
  DWORD flags;
  zorvi::Text text;
};

bool Show(zorvi::CTrayController& tray, const Balloon& balloon, const zorvi::Text& markers) {
  // An empty text takes the last balloon down first.
  tray.ShowBalloon(NIIF_NONE, L"", L"", 1000);
  PumpUntil([] { return VisibleBalloon() == nullptr; }, 50);
  if (!tray.ShowBalloon(balloon.flags, balloon.text.c_str(), zorvi::TrayTitle().c_str(), 30000))
    return false;
  if (!PumpUntil([] { return VisibleBalloon() != nullptr; }, 300)) return false;
  PumpUntil([] { return false; }, 5);  // the balloon's last paint
  RECT rect = {};
  GetWindowRect(VisibleBalloon(), &rect);
  const zorvi::Text marker = markers + L"\\balloon-" + balloon.name;
  if (FILE* file = _wfopen((marker + L".part").c_str(), L"w")) {
    // With the icon the balloon points at, below it and to the right: the
    // desktop is 640x480.
    std::fprintf(file, "%ldx%ld+%ld+%ld\n", 640 - rect.left, 480 - rect.top, rect.left, rect.top);
    std::fclose(file);
    MoveFileW((marker + L".part").c_str(), marker.c_str());
  }
  return PumpUntil([&] { return FileExists(marker + L".done"); }, 300);
}

}  // namespace

int main() {
  int argc = 0;
  wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  if (argc < 2) {
    std::fprintf(stderr, "usage: guide_balloons_shot <marker directory>\n");
    return 2;
  }
  const zorvi::Text markers = argv[1];
  zorvi::LoadTrayTitle(zorvi::ModuleInstance());
  zorvi::TaskbarCreatedMessage();
  zorvi::CTrayController tray;
  if (!tray.CreateTrayWindow(nullptr, nullptr) || !tray.IsIconAdded()) return 1;
  using zorvi::FormatMessageText;
  using zorvi::LoadModuleString;
  const zorvi::Text check = LoadModuleString(IDS_CHECK_RENDERER);
  const Balloon balloons[] = {
      {L"load-failed", NIIF_ERROR,
       FormatMessageText(LoadModuleString(IDS_LOAD_SUBTITLE_FAILED), {L"D:\\电影\\电影.chs.srt"})},
      {L"renderer-init", NIIF_ERROR, LoadModuleString(IDS_RENDERER_INIT_FAILED) + check},
      {L"renderer-connect", NIIF_ERROR, LoadModuleString(IDS_RENDERER_CONNECT_FAILED) + check},
      {L"delay", NIIF_INFO, FormatMessageText(LoadModuleString(IDS_SUBTITLE_DELAY), {L"+1.5"})},
      {L"about", NIIF_INFO, LoadModuleString(IDS_ABOUT_TEXT)},
  };
  int shown = 0;
  for (const Balloon& balloon : balloons) {
    if (Show(tray, balloon, markers))
      ++shown;
    else
      std::fprintf(stderr, "balloon %ls was not shown\n", balloon.name);
  }
  DestroyWindow(tray.Window());
  return shown == static_cast<int>(std::size(balloons)) ? 0 : 1;
}
