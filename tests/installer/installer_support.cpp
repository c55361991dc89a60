/*
 * Works out where the plug-in is installed from environment variables, afresh on each call, and
 * offers checks on files by path. After a test the fixture takes the uninstaller's presence as the
 * sign of an install, runs it, then polls until it and the x86 DLL are gone or time runs out.
 */
#include "tests/installer/installer_support.h"

#include "tests/support/installed_server.h"

namespace zorvi::test {
namespace {

std::wstring Environment(const wchar_t* name) {
  wchar_t value[MAX_PATH] = L"";
  // A value that does not fit returns the size it needs, so a length of MAX_PATH or more counts as
  // unset, like 0.
  const DWORD length = GetEnvironmentVariableW(name, value, MAX_PATH);
  return length > 0 && length < MAX_PATH ? value : L"";
}

}  // namespace

// ProgramW6432 names the 64-bit folder in a 32-bit process too, where ProgramFiles would give the
// x86 one.
std::wstring Folder64() { return Environment(L"ProgramW6432") + L"\\Zorvi"; }
std::wstring Folder32() { return Environment(L"ProgramFiles(x86)") + L"\\Zorvi"; }

std::vector<std::wstring> InstalledDlls() {
  return {Folder64() + L"\\Zorvi.dll", Folder32() + L"\\Zorvi.dll"};
}

std::wstring Uninstaller() { return Folder64() + L"\\Uninstall.exe"; }

bool FileExists(const std::wstring& path) {
  return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

bool InUse(const std::wstring& path) {
  // Sharing everything keeps this open itself from clashing with handles that share writing.
  HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, 0, nullptr);
  if (file != INVALID_HANDLE_VALUE) {
    CloseHandle(file);
    return false;
  }
  // Other errors, such as a missing file, count as not in use.
  return GetLastError() == ERROR_SHARING_VIOLATION;
}

std::wstring Rundll32(bool sixtyFour) {
  wchar_t folder[MAX_PATH] = L"";
  if (!sixtyFour) {
    GetSystemWow64DirectoryW(folder, MAX_PATH);
    return std::wstring(folder) + L"\\rundll32.exe";
  }
  if (sizeof(void*) == 8) {
    GetSystemDirectoryW(folder, MAX_PATH);
    return std::wstring(folder) + L"\\rundll32.exe";
  }
  GetWindowsDirectoryW(folder, MAX_PATH);  // a 32-bit process sees System32 as SysWOW64
  return std::wstring(folder) + L"\\Sysnative\\rundll32.exe";
}

DWORD InstallSilently() { return RunProgram(L"\"" + std::wstring(ZORVI_INSTALLER) + L"\" /S"); }

bool WaitUntilGone(const std::vector<std::wstring>& paths, DWORD milliseconds) {
  for (DWORD waited = 0;; waited += 250) {
    bool any = false;
    for (const auto& path : paths) any = any || FileExists(path);
    if (!any) return true;
    // Tested after the look at the files, so 0 still checks once; 600 checks at 0, 250, 500 and
    // 750.
    if (waited >= milliseconds) return false;
    Sleep(250);
  }
}

void InstallerTest::SetUpTestSuite() {
  ASSERT_TRUE(FileExists(ZORVI_INSTALLER)) << "no installer: run ./zorvi dist";
}

void InstallerTest::TearDown() {
  if (FileExists(Uninstaller())) {
    RunProgram(L"\"" + Uninstaller() + L"\" /S");
    WaitUntilGone({Uninstaller(), Folder32() + L"\\Zorvi.dll"}, 60000);
  }
}

}  // namespace zorvi::test
