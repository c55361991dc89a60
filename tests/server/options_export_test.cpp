// The options page's class as a user installs it, and
// `rundll32 Zorvi.dll,ShowSubtitleOption` opening the options sheet in a
// fresh process whose Apply writes the store that a player started afterwards
// draws with.
#include <windows.h>

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <thread>

#include "tests/support/installed_server.h"
#include "tests/ui/sheet_driver.h"

namespace zorvi::test {
namespace {

constexpr wchar_t kOptionsPageKey[] = L"CLSID\\{586BBFEF-D71D-42F2-A36B-85B35124180D}";
// The sheet's page controls: the size box, Apply and Cancel.
constexpr int kSizeBox = 1006;
constexpr int kApply = 1000;
// The store a process without a test key writes: the prefix's own user.
constexpr wchar_t kStoreKey[] = L"Software\\Brenwick\\Zorvi\\Options";

std::optional<std::wstring> ClassString(const std::wstring& path, const wchar_t* name) {
  wchar_t value[1024] = {};
  DWORD size = sizeof(value);
  if (RegGetValueW(HKEY_CLASSES_ROOT, path.c_str(), name, RRF_RT_REG_SZ, nullptr, value, &size) !=
      ERROR_SUCCESS)
    return std::nullopt;
  return value;
}

std::optional<DWORD> StoredNumber(const wchar_t* name) {
  DWORD value = 0;
  DWORD size = sizeof(value);
  if (RegGetValueW(HKEY_CURRENT_USER, kStoreKey, name, RRF_RT_REG_DWORD, nullptr, &value, &size) !=
      ERROR_SUCCESS)
    return std::nullopt;
  return value;
}

// The sheet of another process, once it is shown; null if that process ends
// first.
HWND WaitForSheet(HANDLE process) {
  for (;;) {
    const HWND sheet = FindWindowW(L"#32770", L"Zorvi 字幕插件 属性");
    if (sheet != nullptr && IsWindowVisible(sheet) &&
        FindWindowExW(sheet, nullptr, L"#32770", nullptr) != nullptr)
      return sheet;
    if (WaitForSingleObject(process, 50) == WAIT_OBJECT_0) return nullptr;
  }
}

TEST(OptionsExportTest, RegistersTheOptionsPageClass) {
  CScopedRegistration registration;
  ASSERT_EQ(registration.Result(), 0);
  EXPECT_EQ(ClassString(kOptionsPageKey, nullptr), L"Zorvi Filter Option");
  const std::wstring server = std::wstring(kOptionsPageKey) + L"\\InprocServer32";
  EXPECT_EQ(ClassString(server, nullptr), ProductDllPath());
  EXPECT_EQ(ClassString(server, L"ThreadingModel"), L"Both");
}

TEST(OptionsExportTest, Rundll32ShowsTheSheetAndApplyWritesTheStore) {
  CScopedRegistration registration;  // the page is created through COM
  ASSERT_EQ(registration.Result(), 0);
  RegDeleteTreeW(HKEY_CURRENT_USER, kStoreKey);

  STARTUPINFOW startup = {sizeof(startup)};
  PROCESS_INFORMATION process = {};
  std::wstring line = L"rundll32.exe \"" + ProductDllPath() + L"\",ShowSubtitleOption";
  ASSERT_TRUE(CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                             &startup, &process));
  const HWND sheet = WaitForSheet(process.hProcess);
  ASSERT_NE(sheet, nullptr) << "rundll32 ended without showing the sheet";
  const HWND page = FindWindowExW(sheet, nullptr, L"#32770", nullptr);
  SetDlgItemTextW(page, kSizeBox, L"123");
  EXPECT_TRUE(IsWindowEnabled(GetDlgItem(sheet, kApply)));
  SendMessageW(GetDlgItem(sheet, kApply), BM_CLICK, 0, 0);
  EXPECT_EQ(StoredNumber(L"FontHeight"), 123u);
  EXPECT_EQ(StoredNumber(L"Margin"), 30u);  // the whole record, with its defaults
  PostMessageW(sheet, WM_COMMAND, IDCANCEL, 0);
  EXPECT_EQ(WaitForSingleObject(process.hProcess, INFINITE), WAIT_OBJECT_0);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);

  // A player started afterwards: its filter reports the live record it draws with.
  std::string output;
  const std::wstring still = std::wstring(ZORVI_PREVIEWS_DIR) + L"\\options_export_still.png";
  EXPECT_EQ(
      RunProgram(L"\"" + std::wstring(ZORVI_DEMO_EXE) + L"\" \"" + std::wstring(ZORVI_FILMS_DIR) +
                     L"\\lantern_walk.avi\" -o \"" + still + L"\"",
                 &output),
      0u)
      << output;
  EXPECT_NE(output.find("height 123 per mille"), std::string::npos) << output;
  DeleteFileW(still.c_str());
  RegDeleteTreeW(HKEY_CURRENT_USER, kStoreKey);
}

// Called in this process as a program would: the sheet's end gives the result.
TEST(OptionsExportTest, ShowSubtitleOptionReturns0AfterOkAnd1AfterCancel) {
  const HMODULE dll = LoadLibraryW(ProductDllPath().c_str());
  ASSERT_NE(dll, nullptr);
  using ShowFunction = HRESULT(STDAPICALLTYPE*)();
  // Through the generic function type: GCC warns on a direct cast between two.
  const auto show = reinterpret_cast<ShowFunction>(
      reinterpret_cast<void (*)()>(GetProcAddress(dll, "ShowSubtitleOption")));
  ASSERT_NE(show, nullptr);
  for (const int button : {IDOK, IDCANCEL}) {
    SCOPED_TRACE(button);
    RunSoon(nullptr, [button](HWND sheet) {
      wchar_t caption[64] = {};
      GetWindowTextW(sheet, caption, 64);
      EXPECT_EQ(std::wstring(caption), L"Zorvi 字幕插件 属性");
      PostMessageW(sheet, WM_COMMAND, button, 0);
    });
    EXPECT_EQ(show(), button == IDOK ? S_OK : S_FALSE);
  }
  FreeLibrary(dll);
}

}  // namespace
}  // namespace zorvi::test
