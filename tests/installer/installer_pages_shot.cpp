// Runs Zorvi-setup.exe and its uninstaller as a user does, page by page, for
// screenshots: run inside a Wine desktop. On each page it checks the texts a
// user reads, writes the window's screen rectangle into <markers>\<page>
// and goes on when <markers>\<page>.done appears. The uninstall runs while
// this process holds the installed DLL, as a player would, so that its last
// page asks for the restart. Exit code 0 when every page came and read right.
#include <windows.h>
#include <shellapi.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tests/installer/installer_support.h"
#include "tests/support/installed_server.h"

namespace {

using zorvi::test::FileExists;

std::wstring markers;
// What went wrong, for <markers>\result: a program in a Wine desktop hands
// no exit code back to the script.
std::string faults;

void Fault(const char* what, const std::wstring& page) {
  char utf8[512] = "";
  WideCharToMultiByte(CP_UTF8, 0, page.c_str(), -1, utf8, sizeof(utf8), nullptr, nullptr);
  faults += std::string("FAULT on the page with \"") + utf8 + "\": " + what + "\n";
}

void WriteResult() {
  if (FILE* file = _wfopen((markers + L"\\result").c_str(), L"w")) {
    std::fprintf(file, "%s", faults.empty() ? "ok\n" : faults.c_str());
    std::fclose(file);
  }
}

BOOL CALLBACK CollectText(HWND child, LPARAM texts) {
  wchar_t text[1024] = L"";
  if (IsWindowVisible(child) && GetWindowTextW(child, text, 1024) > 0)
    reinterpret_cast<std::wstring*>(texts)->append(text).append(L"\n");
  return TRUE;
}

// The wizard's window: a visible dialog whose caption names the plug-in.
HWND FindWizard() {
  for (HWND window = nullptr; (window = FindWindowExW(nullptr, window, L"#32770", nullptr));) {
    wchar_t caption[128] = L"";
    GetWindowTextW(window, caption, 128);
    if (IsWindowVisible(window) && std::wstring(caption).rfind(L"Zorvi 字幕插件", 0) == 0)
      return window;
  }
  return nullptr;
}

std::wstring TextsOf(HWND wizard) {
  std::wstring texts;
  EnumChildWindows(wizard, &CollectText, reinterpret_cast<LPARAM>(&texts));
  return texts;
}

// Waits up to 60 s for the page that shows `needle`.
HWND WaitForPage(const std::wstring& needle) {
  for (int tries = 0; tries < 600; ++tries) {
    HWND wizard = FindWizard();
    if (wizard != nullptr && TextsOf(wizard).find(needle) != std::wstring::npos) return wizard;
    Sleep(100);
  }
  return nullptr;
}

struct TextSearch {
  const std::wstring* text;
  HWND found;
};

BOOL CALLBACK MatchText(HWND child, LPARAM data) {
  auto* search = reinterpret_cast<TextSearch*>(data);
  wchar_t caption[256] = L"";
  GetWindowTextW(child, caption, 256);
  if (*search->text != caption) return TRUE;
  search->found = child;
  return FALSE;
}

HWND ChildWithText(HWND wizard, const std::wstring& text) {
  TextSearch search = {&text, nullptr};
  EnumChildWindows(wizard, &MatchText, reinterpret_cast<LPARAM>(&search));
  return search.found;
}

// Hands the page to the screenshot and waits until it is taken.
void Shoot(HWND wizard, const std::wstring& page) {
  Sleep(500);  // the page's last paint
  RECT rect = {};
  GetWindowRect(wizard, &rect);
  const std::wstring ready = markers + L"\\" + page;
  if (FILE* file = _wfopen((ready + L".part").c_str(), L"w")) {
    std::fprintf(file, "%ldx%ld+%ld+%ld\n", rect.right - rect.left, rect.bottom - rect.top,
                 rect.left, rect.top);
    std::fclose(file);
    MoveFileW((ready + L".part").c_str(), ready.c_str());
  }
  for (int tries = 0; tries < 300 && !FileExists(ready + L".done"); ++tries) Sleep(100);
}

// One page: it must come, read right, be shot (when named) and be left by
// the button with id `next`.
struct Page {
  const wchar_t* shot;    // the screenshot's name, or null
  const wchar_t* needle;  // a text only this page shows
  const wchar_t* click;   // a check box or radio button to click first, or null
};

bool Walk(const std::vector<Page>& pages) {
  for (const Page& page : pages) {
    HWND wizard = WaitForPage(page.needle);
    if (wizard == nullptr) {
      Fault("never appeared", page.needle);
      return false;
    }
    const std::wstring texts = TextsOf(wizard);
    // Chinese text puts no space before its full stop.
    if (texts.find(L" 。") != std::wstring::npos) Fault("a space before 。", page.needle);
    if (page.shot != nullptr) Shoot(wizard, page.shot);
    if (page.click != nullptr) {
      HWND box = ChildWithText(wizard, page.click);
      if (box == nullptr) Fault("has no such button", page.click);
      if (box != nullptr) SendMessageW(box, BM_CLICK, 0, 0);
    }
    PostMessageW(wizard, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED),
                 reinterpret_cast<LPARAM>(GetDlgItem(wizard, IDOK)));
    for (int tries = 0; tries < 100 && IsWindow(wizard) && TextsOf(wizard) == texts; ++tries)
      Sleep(100);
  }
  return true;
}

bool WaitForNoWizard() {
  for (int tries = 0; tries < 300; ++tries, Sleep(100))
    if (FindWizard() == nullptr) return true;
  return false;
}

}  // namespace

int main() {
  int argc = 0;
  wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  if (argc < 2) {
    std::fprintf(stderr, "usage: installer_pages_shot <marker directory>\n");
    return 2;
  }
  markers = argv[1];
  STARTUPINFOW startup = {};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION setup = {};
  std::wstring line = L"\"" + std::wstring(ZORVI_INSTALLER) + L"\"";
  if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                      &setup)) {
    Fault("cannot be started", L"installer");
    WriteResult();
    return 1;
  }
  Walk({{L"installer-welcome", L"用法：", nullptr},
        {nullptr, L"选择安装位置", nullptr},
        {L"installer-finish", L"Zorvi 字幕插件已经安装。", L"查看使用说明"}});
  WaitForSingleObject(setup.hProcess, 60000);
  CloseHandle(setup.hThread);
  CloseHandle(setup.hProcess);

  // A player holds the DLL of this process's bitness through the uninstall.
  const std::wstring dll = zorvi::test::InstalledDlls()[sizeof(void*) == 8 ? 0 : 1];
  HMODULE held = LoadLibraryW(dll.c_str());
  if (held == nullptr) Fault("the DLL did not load", L"installed");
  zorvi::test::RunProgram(L"\"" + zorvi::test::Uninstaller() + L"\"");
  Walk({{L"uninstall-confirm", L"此向导将从本机卸载", nullptr},
        {L"uninstall-restart", L"仍有播放器在使用 Zorvi.dll", L"否，我会在之后重新启动(&N)"}});
  if (!WaitForNoWizard()) Fault("stayed open", L"uninstall-restart");
  if (held != nullptr) FreeLibrary(held);
  // The restart the last page asked for, as far as files go.
  zorvi::test::RunProgram(L"wineboot.exe -r");
  if (FileExists(dll)) Fault("the held DLL outlived the restart", L"uninstall-restart");
  WriteResult();
  return faults.empty() ? 0 : 1;
}
