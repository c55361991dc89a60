// What the installer's tests share: where Zorvi-setup.exe puts things on this
// machine, running it, whether a player holds a file, and the fixture that
// leaves the machine without the plug-in after each test.
#pragma once

#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

namespace zorvi::test {

// The two folders: the x64 DLL's under the 64-bit Program Files, the x86
// DLL's under the 32-bit one.
std::wstring Folder64();
std::wstring Folder32();
// The x64 DLL, then the x86 one.
std::vector<std::wstring> InstalledDlls();
std::wstring Uninstaller();

bool FileExists(const std::wstring& path);
// Whether a process has the file mapped as a DLL: it cannot be opened for
// writing then.
bool InUse(const std::wstring& path);
// The rundll32 of either bitness, as this process reaches it.
std::wstring Rundll32(bool sixtyFour);

// Zorvi-setup.exe /S; its exit code.
DWORD InstallSilently();
// The uninstaller copies itself away and returns at once; what it removes
// goes while it runs on. True when none of `paths` is left in time.
bool WaitUntilGone(const std::vector<std::wstring>& paths, DWORD milliseconds);

class InstallerTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite();
  // A failed run must not leave the plug-in installed for the next tests on
  // this prefix.
  void TearDown() override;
};

}  // namespace zorvi::test
