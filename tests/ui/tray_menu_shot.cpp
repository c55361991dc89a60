// Opens the tray menu over a graph with video, audio and subtitle streams, as a
// player would show it, for screenshots: run inside a Wine desktop with a
// taskbar. With the subtitle submenu open it creates <markers>\subtitle, waits
// for <markers>\subtitle-done, then opens the adjust submenu and does the same
// with "adjust". Exit code 0 when both submenus were seen.
#include <windows.h>
#include <uuids.h>

#include <cstdio>
#include <thread>

#include "tests/support/filters/graph_util.h"
#include "tests/ui/stream_selector_filter.h"
#include "filter/subtitle_media_types.h"
#include "ui/module_strings.h"
#include "ui/tray_controller.h"

namespace {

using zorvi::Text;

bool FileExists(const Text& path) {
  return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

void Touch(const Text& path) {
  CloseHandle(CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                          FILE_ATTRIBUTE_NORMAL, nullptr));
}

int VisibleMenus() {
  int count = 0;
  for (HWND menu = FindWindowExW(nullptr, nullptr, L"#32768", nullptr); menu != nullptr;
       menu = FindWindowExW(nullptr, menu, L"#32768", nullptr))
    if (IsWindowVisible(menu)) ++count;
  return count;
}

bool WaitFor(int menus, int rounds = 300) {
  for (int i = 0; i < rounds; ++i) {
    if (VisibleMenus() == menus) return true;
    Sleep(20);
  }
  return false;
}

bool WaitForFile(const Text& path) {
  for (int i = 0; i < 3000 && !FileExists(path); ++i) Sleep(20);
  return FileExists(path);
}

// Keys for the menu loop that runs on the window's thread.
void Key(HWND window, UINT key) { PostMessageW(window, WM_KEYDOWN, key, 0); }
void Char(HWND window, wchar_t letter) { PostMessageW(window, WM_CHAR, letter, 0); }

bool Drive(HWND window, const Text& markers) {
  if (!WaitFor(1)) return false;
  Char(window, L's');
  if (!WaitFor(2)) return false;
  Sleep(300);
  Touch(markers + L"\\subtitle");
  if (!WaitForFile(markers + L"\\subtitle-done")) return false;
  Key(window, VK_ESCAPE);
  if (!WaitFor(1)) return false;
  Char(window, L'p');
  if (!WaitFor(2)) return false;
  Sleep(300);
  Touch(markers + L"\\adjust");
  const bool done = WaitForFile(markers + L"\\adjust-done");
  Key(window, VK_ESCAPE);
  Key(window, VK_ESCAPE);
  return done;
}

zorvi::test::CStreamSelectorFilter* AddSplitter(IGraphBuilder* graph) {
  using zorvi::test::SelectorStream;
  auto* splitter = new zorvi::test::CStreamSelectorFilter({
      {MEDIATYPE_Video, MEDIASUBTYPE_RGB32, L"Video: H.264 1920x1080", true},
      {MEDIATYPE_Audio, MEDIASUBTYPE_PCM, L"音频: 国语 AAC 2.0", true},
      {MEDIATYPE_Audio, MEDIASUBTYPE_PCM, L"Audio: English AC3 5.1"},
      {zorvi::MEDIATYPE_Subtitle, zorvi::MEDIASUBTYPE_UTF8, L"字幕: 简体中文"},
      {zorvi::MEDIATYPE_Subtitle, zorvi::MEDIASUBTYPE_ASS, L"Subtitle: English (ASS)"},
      {GUID_NULL, GUID_NULL, L"无字幕", true},
  });
  IBaseFilter* base = nullptr;
  splitter->NonDelegatingQueryInterface(IID_IBaseFilter, reinterpret_cast<void**>(&base));
  graph->AddFilter(base, L"Matroska Splitter");
  base->Release();
  return splitter;
}

}  // namespace

int main() {
  int argc = 0;
  wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  if (argc < 2) {
    std::fprintf(stderr, "usage: tray_menu_shot <marker directory>\n");
    return 2;
  }
  const Text markers = argv[1];
  zorvi::test::CComScope com;
  zorvi::LoadTrayTitle(zorvi::ModuleInstance());
  zorvi::TaskbarCreatedMessage();
  zorvi::test::ComPtr<IGraphBuilder> graph;
  if (FAILED(zorvi::test::CreateFilterGraph(&graph))) return 1;
  AddSplitter(graph.Get());
  zorvi::CTrayController tray;
  if (!tray.CreateTrayWindow(graph.Get(), nullptr)) return 1;
  // The menu opens with its bottom-left corner at the cursor, above the taskbar.
  SetCursorPos(700, 720);
  const HWND window = tray.Window();
  bool driven = false;
  std::thread driver([&] { driven = Drive(window, markers); });
  SendMessageW(window, zorvi::WM_TRAYNOTIFY, 0, WM_RBUTTONUP);
  driver.join();
  DestroyWindow(window);
  std::printf("menu %s\n", driven ? "shown" : "not shown");
  return driven ? 0 : 1;
}
