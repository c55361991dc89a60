// What a user finds after Zorvi-setup.exe: the guide in place of the
// developers' README, covering every item of the tray menu and every balloon
// the installed DLL can show; the Start-menu entries for the guide, the
// options (the installed DLL of Windows' own bitness, run by the rundll32 of
// that bitness) and the uninstaller; the uninstall entry's icon and size.
// The uninstaller takes all of it away again.
#include <gtest/gtest.h>

#include <objbase.h>
#include <windows.h>
#include <shellapi.h>
#include <shlobj.h>

#include <sstream>
#include <string>
#include <vector>

#include "resources/resource.h"
#include "tests/installer/installer_support.h"
#include "tests/support/installed_server.h"

namespace zorvi::test {
namespace {

constexpr wchar_t kUninstallKey[] =
    L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Zorvi";

std::wstring GuidePage() { return Folder64() + L"\\guide\\guide.html"; }

std::wstring MenuFolder() {
  wchar_t programs[MAX_PATH] = L"";
  SHGetFolderPathW(nullptr, CSIDL_COMMON_PROGRAMS, nullptr, 0, programs);
  return std::wstring(programs) + L"\\Zorvi 字幕插件";
}

std::wstring Widen(const std::string& utf8) {
  std::wstring wide(utf8.size(), L'\0');
  wide.resize(MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()),
                                  wide.data(), static_cast<int>(wide.size())));
  return wide;
}

void Replace(std::wstring& text, const std::wstring& from, const std::wstring& to) {
  for (std::size_t at = 0; (at = text.find(from, at)) != std::wstring::npos; at += to.size())
    text.replace(at, from.size(), to);
}

// The page's text as a browser shows it, markup and all.
std::wstring ReadGuide() {
  std::string bytes;
  HANDLE file = CreateFileW(GuidePage().c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                            OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return L"";
  char buffer[4096];
  for (DWORD got = 0; ReadFile(file, buffer, sizeof(buffer), &got, nullptr) && got > 0;)
    bytes.append(buffer, got);
  CloseHandle(file);
  std::wstring text = Widen(bytes);
  Replace(text, L"&lt;", L"<");
  Replace(text, L"&gt;", L">");
  Replace(text, L"&amp;", L"&");
  return text;
}

// A menu item's text as the guide names it: without its access key and dots.
std::wstring ItemName(std::wstring text) {
  if (const std::size_t key = text.find(L"(&"); key != std::wstring::npos) text.erase(key);
  while (!text.empty() && text.back() == L'.') text.pop_back();
  return text;
}

void CollectItems(HMENU menu, std::vector<std::wstring>& names) {
  for (int position = 0; position < GetMenuItemCount(menu); ++position) {
    wchar_t text[128] = L"";
    if (GetMenuStringW(menu, position, text, 128, MF_BYPOSITION) > 0)
      names.push_back(ItemName(text));
    if (HMENU submenu = GetSubMenu(menu, position)) CollectItems(submenu, names);
  }
}

// The fixed parts of a message of the string table: what stands around its
// %1, without the line breaks and spaces at their ends.
std::vector<std::wstring> FixedParts(std::wstring text) {
  std::vector<std::wstring> parts;
  Replace(text, L"%1", L"\n");
  std::wstringstream lines(text);
  for (std::wstring line; std::getline(lines, line);) {
    const std::size_t first = line.find_first_not_of(L" \u3000");
    const std::size_t last = line.find_last_not_of(L" \u3000");
    if (first != std::wstring::npos) parts.push_back(line.substr(first, last - first + 1));
  }
  return parts;
}

struct Shortcut {
  std::wstring target;
  std::wstring arguments;
};

Shortcut ReadShortcut(const std::wstring& path) {
  Shortcut shortcut;
  IShellLinkW* link = nullptr;
  if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                              reinterpret_cast<void**>(&link))))
    return shortcut;
  IPersistFile* file = nullptr;
  if (SUCCEEDED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file)))) {
    if (SUCCEEDED(file->Load(path.c_str(), STGM_READ))) {
      wchar_t text[MAX_PATH] = L"";
      if (SUCCEEDED(link->GetPath(text, MAX_PATH, nullptr, SLGP_RAWPATH))) shortcut.target = text;
      text[0] = L'\0';
      if (SUCCEEDED(link->GetArguments(text, MAX_PATH))) shortcut.arguments = text;
    }
    file->Release();
  }
  link->Release();
  return shortcut;
}

std::wstring SystemFolder() {
  wchar_t folder[MAX_PATH] = L"";
  GetSystemDirectoryW(folder, MAX_PATH);
  return folder;
}

// A value of the uninstall entry, which lives in the 64-bit registry view;
// false when it is missing or of another type.
bool ReadUninstallValue(const wchar_t* name, DWORD flags, void* data, DWORD size) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kUninstallKey, 0, KEY_READ | KEY_WOW64_64KEY, &key) !=
      ERROR_SUCCESS)
    return false;
  const LONG read = RegGetValueW(key, nullptr, name, flags, nullptr, data, &size);
  RegCloseKey(key);
  return read == ERROR_SUCCESS;
}

ULONGLONG FolderBytes(const std::wstring& folder) {
  ULONGLONG bytes = 0;
  WIN32_FIND_DATAW found;
  HANDLE listing = FindFirstFileW((folder + L"\\*").c_str(), &found);
  if (listing == INVALID_HANDLE_VALUE) return 0;
  do {
    const std::wstring name = found.cFileName;
    if (name == L"." || name == L"..") continue;
    if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
      bytes += FolderBytes(folder + L"\\" + name);
    else
      bytes += (static_cast<ULONGLONG>(found.nFileSizeHigh) << 32) | found.nFileSizeLow;
  } while (FindNextFileW(listing, &found));
  FindClose(listing);
  return bytes;
}

// The top-level window of `process` with the caption `caption`, if any.
HWND WindowOf(DWORD process, const std::wstring& caption) {
  for (HWND window = nullptr; (window = FindWindowExW(nullptr, window, nullptr, nullptr));) {
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    wchar_t text[128] = L"";
    GetWindowTextW(window, text, 128);
    if (owner == process && caption == text && IsWindowVisible(window)) return window;
  }
  return nullptr;
}

class StartMenuTest : public InstallerTest {
 protected:
  void SetUp() override {
    ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
    ASSERT_EQ(InstallSilently(), 0u);
    module_ = LoadLibraryExW((sizeof(void*) == 8 ? InstalledDlls()[0] : InstalledDlls()[1]).c_str(),
                             nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(module_, nullptr);
  }
  void TearDown() override {
    if (module_ != nullptr) FreeLibrary(module_);
    InstallerTest::TearDown();
    CoUninitialize();
  }
  std::wstring String(UINT id) const {
    wchar_t text[512] = L"";
    LoadStringW(module_, id, text, 512);
    return text;
  }

  HMODULE module_ = nullptr;
};

TEST_F(StartMenuTest, TheGuideReplacesTheReadmeAndNamesEveryMenuItemAndBalloon) {
  EXPECT_FALSE(FileExists(Folder64() + L"\\README.md")) << "the developers' README stays home";
  const std::wstring guide = ReadGuide();
  ASSERT_FALSE(guide.empty()) << "the guide is installed";

  std::vector<std::wstring> items;
  HMENU menu = LoadMenuW(module_, MAKEINTRESOURCEW(IDR_TRAY_MENU));
  ASSERT_NE(menu, nullptr);
  CollectItems(menu, items);
  DestroyMenu(menu);
  ASSERT_GT(items.size(), 10u);
  for (const std::wstring& item : items) EXPECT_NE(guide.find(item), std::wstring::npos) << item;

  for (UINT balloon : {IDS_LOAD_SUBTITLE_FAILED, IDS_RENDERER_INIT_FAILED,
                       IDS_RENDERER_CONNECT_FAILED, IDS_CHECK_RENDERER, IDS_SUBTITLE_DELAY}) {
    SCOPED_TRACE(balloon);
    const std::vector<std::wstring> parts = FixedParts(String(balloon));
    ASSERT_FALSE(parts.empty());
    for (const std::wstring& part : parts) EXPECT_NE(guide.find(part), std::wstring::npos) << part;
  }

  // Every picture the page shows lies beside it.
  for (std::size_t at = 0; (at = guide.find(L"<img src=\"", at)) != std::wstring::npos;) {
    at += 10;
    const std::wstring picture = guide.substr(at, guide.find(L'"', at) - at);
    EXPECT_TRUE(FileExists(Folder64() + L"\\guide\\" + picture)) << picture;
  }
}

TEST_F(StartMenuTest, EntriesOpenTheGuideTheOptionsAndTheUninstaller) {
  struct Entry {
    const wchar_t* name;
    std::wstring target;
    std::wstring arguments;
  };
  const Entry entries[] = {
      {L"使用说明", GuidePage(), L""},
      {L"字幕选项", SystemFolder() + L"\\rundll32.exe",
       L"\"" + InstalledDlls()[0] + L"\",ShowSubtitleOption"},
      {L"卸载 Zorvi 字幕插件", Uninstaller(), L""},
  };
  for (const Entry& entry : entries) {
    SCOPED_TRACE(entry.name);
    const Shortcut shortcut = ReadShortcut(MenuFolder() + L"\\" + entry.name + L".lnk");
    EXPECT_EQ(lstrcmpiW(shortcut.target.c_str(), entry.target.c_str()), 0) << shortcut.target;
    EXPECT_EQ(shortcut.arguments, entry.arguments);
    EXPECT_TRUE(FileExists(shortcut.target));
  }
}

// The options entry started as the shell starts it: the native rundll32
// (System32 of a 64-bit Windows is Sysnative to this process when it is a
// 32-bit one) loads the installed x64 DLL and shows the options sheet.
TEST_F(StartMenuTest, TheOptionsEntryShowsTheSheetOfTheInstalledDll) {
  const Shortcut shortcut = ReadShortcut(MenuFolder() + L"\\字幕选项.lnk");
  ASSERT_EQ(lstrcmpiW(shortcut.target.c_str(), (SystemFolder() + L"\\rundll32.exe").c_str()), 0);
  std::wstring line = L"\"" + Rundll32(true) + L"\" " + shortcut.arguments;
  STARTUPINFOW startup = {};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION process = {};
  ASSERT_TRUE(CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                             &startup, &process));
  const std::wstring caption = String(IDS_TRAY_TITLE) + L" " + String(IDS_PROPERTIES);
  HWND sheet = nullptr;
  for (int tries = 0; tries < 200 && sheet == nullptr; ++tries) {
    if (WaitForSingleObject(process.hProcess, 100) == WAIT_OBJECT_0) break;
    sheet = WindowOf(process.dwProcessId, caption);
  }
  EXPECT_NE(sheet, nullptr) << "the options sheet appears";
  EXPECT_TRUE(InUse(InstalledDlls()[0])) << "shown by the installed x64 DLL";
  if (sheet != nullptr) PostMessageW(sheet, WM_COMMAND, IDCANCEL, 0);
  EXPECT_EQ(WaitForSingleObject(process.hProcess, 10000), WAIT_OBJECT_0) << "Cancel closes it";
  TerminateProcess(process.hProcess, 1);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
}

TEST_F(StartMenuTest, TheUninstallEntryHasAnIconAndASizeAndEverythingGoesWithIt) {
  wchar_t icon[MAX_PATH] = L"";
  EXPECT_TRUE(ReadUninstallValue(L"DisplayIcon", RRF_RT_REG_SZ, icon, sizeof(icon)));
  EXPECT_EQ(lstrcmpiW(icon, (InstalledDlls()[0] + L",0").c_str()), 0) << icon;
  HICON large = nullptr;
  EXPECT_EQ(ExtractIconExW(InstalledDlls()[0].c_str(), 0, &large, nullptr, 1), 1u);
  if (large != nullptr) DestroyIcon(large);

  DWORD size = 0;
  ASSERT_TRUE(ReadUninstallValue(L"EstimatedSize", RRF_RT_REG_DWORD, &size, sizeof(size)));
  const double kib = static_cast<double>(FolderBytes(Folder64()) + FolderBytes(Folder32())) / 1024;
  EXPECT_NEAR(size, kib, 16) << "both folders, in KiB";

  ASSERT_EQ(RunProgram(L"\"" + Uninstaller() + L"\" /S"), 0u);
  EXPECT_TRUE(WaitUntilGone({MenuFolder(), GuidePage(), Uninstaller()}, 60000))
      << "the Start-menu entries and the guide go with the plug-in";
}

}  // namespace
}  // namespace zorvi::test
