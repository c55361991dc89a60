// Zorvi-setup.exe as a user runs it, silently: both DLLs land in their
// Program Files and are registered in the registry view of their own
// bitness, a player's graph builder then puts the filter into a real film's
// graph, and the uninstaller leaves no file and no key behind.
#include <gtest/gtest.h>

#include <objbase.h>
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include "filter/subtitle_control.h"
#include "tests/installed/installed_support.h"
#include "tests/support/filters/graph_util.h"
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

std::wstring Environment(const wchar_t* name) {
  wchar_t value[MAX_PATH] = L"";
  const DWORD length = GetEnvironmentVariableW(name, value, MAX_PATH);
  return length > 0 && length < MAX_PATH ? value : L"";
}

// The two folders: the x64 DLL's under the 64-bit Program Files, the x86
// DLL's under the 32-bit one.
std::wstring Folder64() { return Environment(L"ProgramW6432") + L"\\Zorvi"; }
std::wstring Folder32() { return Environment(L"ProgramFiles(x86)") + L"\\Zorvi"; }

bool FileExists(const std::wstring& path) {
  return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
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

std::wstring Uninstaller() { return Folder64() + L"\\Uninstall.exe"; }

// The uninstaller copies itself away and returns at once; what it removes
// goes while it runs on.
bool WaitUntilGone(const std::vector<std::wstring>& paths, DWORD milliseconds) {
  for (DWORD waited = 0;; waited += 250) {
    bool any = false;
    for (const auto& path : paths) any = any || FileExists(path);
    if (!any) return true;
    if (waited >= milliseconds) return false;
    Sleep(250);
  }
}

class InstallerTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    ASSERT_TRUE(FileExists(ZORVI_INSTALLER)) << "no installer: run ./zorvi dist";
  }
  // A failed run must not leave the plug-in installed for the next tests on
  // this prefix.
  void TearDown() override {
    if (FileExists(Uninstaller())) {
      RunProgram(L"\"" + Uninstaller() + L"\" /S");
      WaitUntilGone({Uninstaller(), Folder32() + L"\\Zorvi.dll"}, 60000);
    }
  }
};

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
  ASSERT_EQ(RunProgram(L"\"" + std::wstring(ZORVI_INSTALLER) + L"\" /S"), 0u);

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
  const std::vector<std::wstring> files = {Folder64() + L"\\Zorvi.dll", Folder64() + L"\\README.md",
                                           Uninstaller(), Folder32() + L"\\Zorvi.dll"};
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

}  // namespace
}  // namespace zorvi::test
