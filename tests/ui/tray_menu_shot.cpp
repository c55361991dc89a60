// Opens the tray menu over a graph with video, audio and subtitle streams, as a
// player would show it, for screenshots: run inside a Wine desktop with a
// taskbar. With the subtitle submenu open it creates <markers>\subtitle, waits
// for <markers>\subtitle-done, then opens the adjust submenu and does the same
// with "adjust". Exit code 0 when both submenus were seen.
#include <windows.h>
#include <shellapi.h>
#include <uuids.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <thread>

#include "tools/graph_support/graph_util.h"
#include "tests/ui/stream_selector_filter.h"
#include "filter/subtitle_control.h"
#include "filter/subtitle_media_types.h"
#include "framework/module_strings.h"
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

struct Overlap {
  RECT menu;
  bool found;
};

BOOL CALLBACK FindCoveringTip(HWND window, LPARAM data) {
  auto* overlap = reinterpret_cast<Overlap*>(data);
  wchar_t name[32] = {};
  GetClassNameW(window, name, 32);
  RECT tip = {};
  RECT both = {};
  if (_wcsicmp(name, L"tooltips_class32") == 0 && IsWindowVisible(window) &&
      GetWindowRect(window, &tip) && IntersectRect(&both, &tip, &overlap->menu)) {
    std::printf("a tooltip at %ld,%ld-%ld,%ld covers the menu at %ld,%ld-%ld,%ld\n", tip.left,
                tip.top, tip.right, tip.bottom, overlap->menu.left, overlap->menu.top,
                overlap->menu.right, overlap->menu.bottom);
    overlap->found = true;
  }
  return TRUE;
}

// True when a shown tooltip of any process lies over a shown menu.
bool TooltipCoversMenu() {
  bool covered = false;
  for (HWND menu = FindWindowExW(nullptr, nullptr, L"#32768", nullptr); menu != nullptr;
       menu = FindWindowExW(nullptr, menu, L"#32768", nullptr)) {
    Overlap overlap = {{}, false};
    if (!IsWindowVisible(menu) || !GetWindowRect(menu, &overlap.menu)) continue;
    EnumWindows(&FindCoveringTip, reinterpret_cast<LPARAM>(&overlap));
    covered = covered || overlap.found;
  }
  return covered;
}

std::atomic<bool> tipCovered{false};

bool Drive(HWND window, const Text& markers) {
  if (!WaitFor(1)) return false;
  Sleep(1500);  // long enough for the icon's tooltip to come up over it
  if (TooltipCoversMenu()) tipCovered = true;
  Char(window, L's');
  if (!WaitFor(2)) return false;
  Sleep(300);
  if (TooltipCoversMenu()) tipCovered = true;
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

// The running filter as the menu asks it: a file loaded, the subtitle at the
// bottom and shown 1.5 seconds late.
class CShotControl : public ISubtitleControl, public ISubtitleDelay {
 public:
  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    if (riid == IID_IUnknown || riid == IID_ISubtitleControl) {
      *ppv = static_cast<ISubtitleControl*>(this);
    } else if (riid == IID_ISubtitleDelay) {
      *ppv = static_cast<ISubtitleDelay*>(this);
    } else {
      *ppv = nullptr;
      return E_NOINTERFACE;
    }
    return S_OK;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return 2; }
  STDMETHODIMP_(ULONG) Release() override { return 1; }
  STDMETHODIMP LoadSubtitle(LPCWSTR) override { return S_OK; }
  STDMETHODIMP GetSubtitleFile(LPWSTR* path) override {
    static const wchar_t kFile[] = L"D:\\Films\\Film.chs.srt";
    *path = static_cast<LPWSTR>(CoTaskMemAlloc(sizeof(kFile)));
    if (*path == nullptr) return E_OUTOFMEMORY;
    std::memcpy(*path, kFile, sizeof(kFile));
    return S_OK;
  }
  STDMETHODIMP GetSettings(zorvi::SubtitleSettings* settings) override {
    zorvi::InitSettings(*settings);
    settings->Position = 1;
    return S_OK;
  }
  STDMETHODIMP SetSettings(const zorvi::SubtitleSettings*) override { return S_OK; }
  STDMETHODIMP GetSubtitleDelay(LONG* milliseconds) override {
    *milliseconds = 1500;
    return S_OK;
  }
  STDMETHODIMP SetSubtitleDelay(LONG) override { return S_OK; }
};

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
  CShotControl control;
  if (!tray.CreateTrayWindow(graph.Get(), &control)) return 1;
  // A user clicks the icon: the cursor rests on it, long enough for its
  // tooltip, and the menu opens there.
  // Wine's shell cannot say where the icon is (Shell_NotifyIconGetRect is not
  // implemented): it is the only one, at the right end of the taskbar.
  RECT bar = {};
  GetWindowRect(FindWindowW(L"Shell_TrayWnd", nullptr), &bar);
  std::printf("taskbar at %ld,%ld-%ld,%ld\n", bar.left, bar.top, bar.right, bar.bottom);
  SetCursorPos(bar.right - GetSystemMetrics(SM_CXSMICON) / 2 - 4, (bar.top + bar.bottom) / 2);
  const HWND window = tray.Window();
  bool driven = false;
  std::thread driver([&] { driven = Drive(window, markers); });
  SendMessageW(window, zorvi::WM_TRAYNOTIFY, 0, WM_RBUTTONUP);
  driver.join();
  DestroyWindow(window);
  std::printf("menu %s\n", driven ? "shown" : "not shown");
  if (tipCovered) {
    std::printf("the icon's tooltip covered the menu\n");
    Touch(markers + L"\\covered");
  }
  return driven && !tipCovered ? 0 : 1;
}
