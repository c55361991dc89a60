// Shows the options sheet as a user sees it, for a screenshot: run inside a
// Wine desktop. Once the sheet is up it writes its screen rectangle into
// <markers>\ready and closes the sheet when <markers>\done appears.
#include <windows.h>
#include <commctrl.h>

#include <cstdio>
#include <string>

#include "filter/subtitle_control.h"
#include "framework/class_factory.h"
#include "framework/module_strings.h"
#include "tests/support/scoped_settings_key.h"
#include "tests/ui/sheet_driver.h"
#include "ui/options_page.h"
#include "ui/options_sheet.h"
#include "ui/tray_controller.h"

namespace {

const zorvi::CFactoryTemplate kOptionsRow = {L"Zorvi Filter Option", &CLSID_ZorviOptionsPage,
                                             &zorvi::COptionsPage::CreateInstance, nullptr,
                                             nullptr};
std::wstring markers;

void CALLBACK WaitForDone(HWND, UINT, UINT_PTR id, DWORD) {
  if (GetFileAttributesW((markers + L"\\done").c_str()) == INVALID_FILE_ATTRIBUTES) return;
  KillTimer(nullptr, id);
  const HWND sheet = zorvi::test::FindThreadDialog(nullptr);
  if (sheet != nullptr) PostMessageW(sheet, WM_COMMAND, IDCANCEL, 0);
}

void ReportSheet(HWND sheet) {
  RECT rect = {};
  GetWindowRect(sheet, &rect);
  FILE* file = _wfopen((markers + L"\\ready").c_str(), L"w");
  if (file == nullptr) return;
  std::fprintf(file, "%ldx%ld+%ld+%ld\n", rect.right - rect.left, rect.bottom - rect.top, rect.left,
               rect.top);
  std::fclose(file);
  SetTimer(nullptr, 0, 100, &WaitForDone);
}

}  // namespace

int main() {
  int argc = 0;
  wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  if (argc < 2) {
    std::fprintf(stderr, "usage: options_sheet_shot <marker directory>\n");
    return 2;
  }
  markers = argv[1];
  CoInitialize(nullptr);
  INITCOMMONCONTROLSEX controls = {sizeof(controls), ICC_TAB_CLASSES | ICC_UPDOWN_CLASS};
  InitCommonControlsEx(&controls);
  zorvi::LoadTrayTitle(zorvi::ModuleInstance());
  // The page's class as the registered DLL would serve it.
  auto* factory = new zorvi::CClassFactory(&kOptionsRow);
  factory->NonDelegatingAddRef();
  DWORD cookie = 0;
  CoRegisterClassObject(CLSID_ZorviOptionsPage, static_cast<IClassFactory*>(factory),
                        CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &cookie);
  zorvi::test::CScopedSettingsKey key(L"OptionsShot", L"WenQuanYi Micro Hei");
  // A yellow text, so that the swatch beside the colour button shows.
  const DWORD yellow = 0x0000FFFF;
  RegSetKeyValueW(HKEY_CURRENT_USER, (key.Base() + L"\\Options").c_str(), L"TextColor", REG_DWORD,
                  &yellow, sizeof(yellow));
  zorvi::test::RunSoon(nullptr, &ReportSheet);
  const HRESULT result = zorvi::ShowOptionsSheet(nullptr, nullptr);
  CoRevokeClassObject(cookie);
  factory->NonDelegatingRelease();
  CoUninitialize();
  return result == 1 ? 0 : 1;
}
