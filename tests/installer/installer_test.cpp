// Zorvi-setup.exe as a user runs it, silently: both DLLs land in their
// Program Files and are registered in the registry view of their own
// bitness, a player's graph builder then puts the filter into a real film's
// graph, and the uninstaller leaves no file and no key behind. An uninstall
// while players hold the DLLs leaves them to the next start of Windows and
// says so; a reinstall before that start must survive it.
#include <gtest/gtest.h>

#include <objbase.h>
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include "filter/subtitle_control.h"
#include "tests/installed/installed_support.h"
#include "tests/installer/installer_support.h"
#include "tools/graph_support/graph_util.h"
#include "tests/support/installed_server.h"

namespace zorvi::test {
namespace {

constexpr wchar_t kUninstallKey[] =
    L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Zorvi";
constexpr wchar_t kSettingsKey[] = L"Software\\Brenwick\\Zorvi";
// The DirectShow filter category, under which the filter is listed.
constexpr wchar_t kFilterCategory[] = L"{083863F1-70DE-11D0-BD40-00A0C911CE86}";

std::wstring GuidText(const GUID& guid) {
  wchar_t text[40] = L"";
  StringFromGUID2(guid, text, 40);
  return text;
}

// A key of HKLM (or HKCU) in the 64-bit or the 32-bit registry view.
bool KeyExists(HKEY root, const std::wstring& path, REGSAM view) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(root, path.c_str(), 0, KEY_READ | view, &key) != ERROR_SUCCESS) return false;
  RegCloseKey(key);
  return true;
}

std::wstring DefaultValue(const std::wstring& path, REGSAM view) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_READ | view, &key) != ERROR_SUCCESS)
    return L"";
  wchar_t value[MAX_PATH] = L"";
  DWORD size = sizeof(value);
  const LONG read = RegGetValueW(key, nullptr, nullptr, RRF_RT_REG_SZ, nullptr, value, &size);
  RegCloseKey(key);
  return read == ERROR_SUCCESS ? value : L"";
}

std::wstring ClassKey(const GUID& clsid) { return L"Software\\Classes\\CLSID\\" + GuidText(clsid); }

std::wstring CategoryEntryKey() {
  return L"Software\\Classes\\CLSID\\" + std::wstring(kFilterCategory) + L"\\Instance\\" +
         GuidText(CLSID_ZorviFilter);
}

struct View {
  const char* name;
  REGSAM flag;
  std::wstring (*folder)();
};
const View kViews[] = {{"64-bit view", KEY_WOW64_64KEY, Folder64},
                       {"32-bit view", KEY_WOW64_32KEY, Folder32}};

// Windows' list of renames and deletions due at its next start: pairs of a
// source and a target ("" to delete, "!" before it to replace), NT paths.
std::vector<std::wstring> PendingFileOperations() {
  std::vector<std::wstring> entries;
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"SYSTEM\\CurrentControlSet\\Control\\Session Manager", 0,
                    KEY_READ, &key) != ERROR_SUCCESS)
    return entries;
  DWORD size = 0;
  std::vector<wchar_t> data;
  if (RegQueryValueExW(key, L"PendingFileRenameOperations", nullptr, nullptr, nullptr, &size) ==
      ERROR_SUCCESS) {
    data.resize(size / sizeof(wchar_t) + 2, L'\0');
    RegQueryValueExW(key, L"PendingFileRenameOperations", nullptr, nullptr,
                     reinterpret_cast<BYTE*>(data.data()), &size);
  }
  RegCloseKey(key);
  // Empty targets count: entries come in pairs up to the closing empty source.
  for (std::size_t at = 0; at < size / sizeof(wchar_t) && data[at] != L'\0';) {
    for (int half = 0; half < 2; ++half) {
      const std::wstring entry(data.data() + at);
      entries.push_back(entry);
      at += entry.size() + 1;
    }
  }
  return entries;
}

// Whether the next start of Windows would delete, rename or replace `path`.
bool PendingOn(const std::wstring& path) {
  for (const std::wstring& entry : PendingFileOperations()) {
    const std::wstring plain = entry.rfind(L"!", 0) == 0 ? entry.substr(1) : entry;
    if (lstrcmpiW(plain.c_str(), (L"\\??\\" + path).c_str()) == 0) return true;
  }
  return false;
}

// A player that keeps one installed DLL loaded: the options sheet of the
// DLL, opened by the rundll32 of its bitness, until the holder is released.
class CDllHolder {
 public:
  CDllHolder(const std::wstring& dll, bool sixtyFour) : dll_(dll) {
    STARTUPINFOW startup = {};
    startup.cb = sizeof(startup);
    std::wstring line = L"\"" + Rundll32(sixtyFour) + L"\" \"" + dll + L"\",ShowSubtitleOption";
    if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &startup, &process_))
      process_ = {};
  }
  ~CDllHolder() { Release(); }
  CDllHolder(const CDllHolder&) = delete;
  CDllHolder& operator=(const CDllHolder&) = delete;

  // True once the DLL is loaded, within `milliseconds`.
  bool WaitUntilHeld(DWORD milliseconds) const {
    for (DWORD waited = 0; process_.hProcess != nullptr; waited += 100) {
      if (InUse(dll_)) return true;
      if (waited >= milliseconds || WaitForSingleObject(process_.hProcess, 100) == WAIT_OBJECT_0)
        return false;
    }
    return false;
  }
  // The player quits.
  void Release() {
    if (process_.hProcess == nullptr) return;
    TerminateProcess(process_.hProcess, 0);
    WaitForSingleObject(process_.hProcess, 10000);
    CloseHandle(process_.hThread);
    CloseHandle(process_.hProcess);
    process_ = {};
  }

 private:
  std::wstring dll_;
  PROCESS_INFORMATION process_ = {};
};

// Runs a copy of the uninstaller in place of the copy it makes of itself, so
// that its exit code can be read: 0, or ERROR_SUCCESS_REBOOT_REQUIRED when
// files are left to the next start of Windows.
DWORD UninstallAndWait() {
  wchar_t temp[MAX_PATH] = L"";
  GetTempPathW(MAX_PATH, temp);
  const std::wstring copy = std::wstring(temp) + L"zorvi-uninstall-copy.exe";
  if (!CopyFileW(Uninstaller().c_str(), copy.c_str(), FALSE)) return ~0u;
  const DWORD exitCode = RunProgram(L"\"" + copy + L"\" /S _?=" + Folder64());
  DeleteFileW(copy.c_str());
  return exitCode;
}

// A new file in the temporary folder.
std::wstring TempFile(const wchar_t* name) {
  wchar_t folder[MAX_PATH] = L"";
  GetTempPathW(MAX_PATH, folder);
  const std::wstring path = std::wstring(folder) + name;
  HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
  return path;
}

// The next start of Windows, as far as files go: Wine's wineboot carries out
// the pending renames and deletions.
void Restart() { RunProgram(L"wineboot.exe -r"); }

// Runs in the fresh player process: the graph builder alone, on a real film.
TEST(DISABLED_InstalledPlayer, RenderFilePutsTheFilterInTheGraph) {
  const std::wstring film = FilmOfThisProcess();
  ASSERT_FALSE(film.empty());
  ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
  {
    ComPtr<IGraphBuilder> graph;
    ASSERT_EQ(CreateFilterGraph(&graph), S_OK);
    const HRESULT rendered = graph->RenderFile(film.c_str(), nullptr);
    const GraphListing listing = ReadGraph(graph.Get());
    std::printf("%s", listing.Utf8().c_str());
    EXPECT_TRUE(SUCCEEDED(rendered)) << std::hex << rendered;
    EXPECT_EQ(listing.FiltersOf(CLSID_ZorviFilter).size(), 1u);
    wchar_t module[MAX_PATH] = L"";
    GetModuleFileNameW(GetModuleHandleW(L"Zorvi.dll"), module, MAX_PATH);
    const std::wstring folder = sizeof(void*) == 8 ? Folder64() : Folder32();
    EXPECT_EQ(lstrcmpiW(module, (folder + L"\\Zorvi.dll").c_str()), 0) << "the installed DLL";
  }
  CoUninitialize();
}

TEST_F(InstallerTest, SilentInstallRegistersBothAndUninstallRemovesEverything) {
  ASSERT_EQ(InstallSilently(), 0u);

  for (const View& view : kViews) {
    SCOPED_TRACE(view.name);
    const std::wstring dll = view.folder() + L"\\Zorvi.dll";
    EXPECT_TRUE(FileExists(dll));
    for (const GUID& clsid : {CLSID_ZorviFilter, CLSID_ZorviOptionsPage}) {
      EXPECT_EQ(DefaultValue(ClassKey(clsid) + L"\\InprocServer32", view.flag), dll);
    }
    EXPECT_TRUE(KeyExists(HKEY_LOCAL_MACHINE, CategoryEntryKey(), view.flag));
  }
  EXPECT_TRUE(KeyExists(HKEY_LOCAL_MACHINE, kUninstallKey, KEY_WOW64_64KEY));
  EXPECT_TRUE(FileExists(Uninstaller()));

  EXPECT_TRUE(RunInFreshProcess("DISABLED_InstalledPlayer.RenderFilePutsTheFilterInTheGraph",
                                FilmPath(Films().front().file)));

  ASSERT_EQ(RunProgram(L"\"" + Uninstaller() + L"\" /S"), 0u);
  const std::vector<std::wstring> files = {Folder64() + L"\\Zorvi.dll",
                                           Folder64() + L"\\guide\\guide.html", Uninstaller(),
                                           Folder32() + L"\\Zorvi.dll"};
  EXPECT_TRUE(WaitUntilGone(files, 60000)) << "the uninstaller removes every file";
  EXPECT_FALSE(FileExists(Folder64())) << "and both folders";
  EXPECT_FALSE(FileExists(Folder32()));
  for (const View& view : kViews) {
    SCOPED_TRACE(view.name);
    for (const GUID& clsid : {CLSID_ZorviFilter, CLSID_ZorviOptionsPage, CLSID_ZorviPinInfoPage}) {
      EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, ClassKey(clsid), view.flag));
    }
    EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, CategoryEntryKey(), view.flag));
    EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, kUninstallKey, view.flag));
  }
  EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, kSettingsKey, 0));
}

// Whether the player that held the DLLs through the uninstall is still open
// when the plug-in is installed again.
struct ReinstallCase {
  const char* name;
  bool playerOpenAtReinstall;
};
class ReinstallTest : public InstallerTest, public ::testing::WithParamInterface<ReinstallCase> {};

TEST_P(ReinstallTest, HeldDllsOfAnUninstallSurviveTheNextStart) {
  ASSERT_EQ(InstallSilently(), 0u);
  const std::vector<std::wstring> dlls = InstalledDlls();
  CDllHolder player64(dlls[0], true);
  CDllHolder player32(dlls[1], false);
  ASSERT_TRUE(player64.WaitUntilHeld(20000)) << "a 64-bit player holds the x64 DLL";
  ASSERT_TRUE(player32.WaitUntilHeld(20000)) << "a 32-bit player holds the x86 DLL";

  EXPECT_EQ(UninstallAndWait(), static_cast<DWORD>(ERROR_SUCCESS_REBOOT_REQUIRED))
      << "the uninstaller says that a restart is needed";
  for (const std::wstring& dll : dlls) {
    SCOPED_TRACE(dll);
    EXPECT_TRUE(FileExists(dll)) << "a held DLL stays";
    EXPECT_TRUE(PendingOn(dll)) << "and goes at the next start";
  }
  EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, ClassKey(CLSID_ZorviFilter), KEY_WOW64_64KEY));

  if (!GetParam().playerOpenAtReinstall) {
    player64.Release();
    player32.Release();
  }
  // Another program's deletion, due at the same start.
  const std::wstring foreign = TempFile(L"zorvi-foreign-pending.tmp");
  ASSERT_TRUE(MoveFileExW(foreign.c_str(), nullptr, MOVEFILE_DELAY_UNTIL_REBOOT));
  ASSERT_EQ(InstallSilently(), 0u);
  for (const std::wstring& dll : dlls) {
    SCOPED_TRACE(dll);
    EXPECT_FALSE(PendingOn(dll)) << "the reinstall takes the pending deletion back";
    EXPECT_FALSE(InUse(dll)) << "the new DLL is not the held one";
  }
  EXPECT_TRUE(PendingOn(foreign)) << "and leaves other programs' operations alone";
  player64.Release();
  player32.Release();

  Restart();
  for (const View& view : kViews) {
    SCOPED_TRACE(view.name);
    const std::wstring dll = view.folder() + L"\\Zorvi.dll";
    EXPECT_TRUE(FileExists(dll)) << "the DLL outlives the restart";
    EXPECT_EQ(DefaultValue(ClassKey(CLSID_ZorviFilter) + L"\\InprocServer32", view.flag), dll);
    WIN32_FIND_DATAW found;
    HANDLE listing = FindFirstFileW((view.folder() + L"\\*.old").c_str(), &found);
    EXPECT_EQ(listing, INVALID_HANDLE_VALUE) << "no replaced DLL is left behind";
    if (listing != INVALID_HANDLE_VALUE) FindClose(listing);
  }
  EXPECT_FALSE(FileExists(foreign)) << "the restart carried out the other deletion";
  EXPECT_TRUE(KeyExists(HKEY_LOCAL_MACHINE, kUninstallKey, KEY_WOW64_64KEY));
  EXPECT_TRUE(RunInFreshProcess("DISABLED_InstalledPlayer.RenderFilePutsTheFilterInTheGraph",
                                FilmPath(Films().front().file)))
      << "a player started after the restart finds the filter";
}

INSTANTIATE_TEST_SUITE_P(Cases, ReinstallTest,
                         ::testing::Values(ReinstallCase{"PlayerClosedFirst", false},
                                           ReinstallCase{"PlayerStillOpen", true}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace zorvi::test
