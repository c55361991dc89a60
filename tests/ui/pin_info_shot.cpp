// Shows the pin information page for the decoded video pin of Wine's own
// splitter (it demuxes and decodes) on a real film, in the sheet the filters
// submenu opens, for a screenshot: run inside a Wine desktop. Once the page
// is up it writes the sheet's screen rectangle into <markers>\ready and closes
// the sheet when <markers>\done appears.
#include <windows.h>
#include <commctrl.h>
#include <dshow.h>
#include <shellapi.h>

#include <cstdio>
#include <string>

#include "filter/subtitle_control.h"
#include "framework/class_factory.h"
#include "framework/graph_helpers.h"
#include "tests/installed/installed_support.h"
#include "tests/ui/pin_page_reader.h"
#include "tests/ui/sheet_driver.h"
#include "ui/graph_menus.h"
#include "ui/pin_info_page.h"
#include "ui/property_sheet.h"

namespace {

const zorvi::CFactoryTemplate kPageRow = {L"Zorvi Pin Info", &CLSID_ZorviPinInfoPage,
                                          &zorvi::CPinInfoPage::CreateInstance, nullptr, nullptr};
// {F9D8D64E-A144-47DC-8EE0-F53498372C29}
constexpr CLSID kWineSplitter = {
    0xf9d8d64e, 0xa144, 0x47dc, {0x8e, 0xe0, 0xf5, 0x34, 0x98, 0x37, 0x2c, 0x29}};
std::wstring markers;

void CALLBACK WaitForDone(HWND, UINT, UINT_PTR id, DWORD) {
  if (GetFileAttributesW((markers + L"\\done").c_str()) == INVALID_FILE_ATTRIBUTES) return;
  KillTimer(nullptr, id);
  const HWND sheet = zorvi::test::FindThreadDialog(nullptr);
  if (sheet != nullptr) PostMessageW(sheet, WM_COMMAND, IDCANCEL, 0);
}

// Shows the last tab with its video output pin chosen, then reports.
void ShowVideoPin(HWND sheet) {
  const int tabs = TabCtrl_GetItemCount(GetDlgItem(sheet, IDC_SHEET_TABS));
  zorvi::test::SelectTab(sheet, tabs - 1);
  zorvi::test::DispatchPendingMessages();
  const HWND page = zorvi::test::CurrentPage(sheet);
  const HWND list = GetDlgItem(page, IDC_PIN_LIST);
  const int count = static_cast<int>(SendMessageW(list, CB_GETCOUNT, 0, 0));
  for (int item = 0; item < count; ++item)
    if (zorvi::test::ComboItem(list, item) == L"输出: Stream 00")
      zorvi::test::ChoosePin(page, item);
  if (count == 0 || zorvi::test::WindowText(GetDlgItem(page, IDC_PIN_TEXT)).empty()) return;
  RECT rect = {};
  GetWindowRect(sheet, &rect);
  FILE* file = _wfopen((markers + L"\\ready").c_str(), L"w");
  if (file == nullptr) return;
  std::fprintf(file, "%ldx%ld+%ld+%ld\n", rect.right - rect.left, rect.bottom - rect.top, rect.left,
               rect.top);
  std::fclose(file);
  SetTimer(nullptr, 0, 100, &WaitForDone);
}

IBaseFilter* FindSplitter(IGraphBuilder* graph) {
  for (const auto& filter : zorvi::GraphFilters(graph)) {
    CLSID clsid = {};
    if (SUCCEEDED(filter->GetClassID(&clsid)) && clsid == kWineSplitter) {
      filter->AddRef();
      return filter.Get();
    }
  }
  return nullptr;
}

int ShowSheet() {
  IGraphBuilder* graph = nullptr;
  if (FAILED(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                              reinterpret_cast<void**>(&graph))))
    return 1;
  graph->RenderFile(zorvi::test::FilmPath(L"lantern_walk.avi").c_str(), nullptr);
  IBaseFilter* splitter = FindSplitter(graph);
  int status = 1;
  if (splitter != nullptr) {
    CAUUID pages = {};
    if (SUCCEEDED(zorvi::GetFilterSheetPages(splitter, &pages))) {
      const std::vector<CLSID> classes(pages.pElems, pages.pElems + pages.cElems);
      CoTaskMemFree(pages.pElems);
      zorvi::CPropertySheetDialog sheet(zorvi::GetFilterDisplayName(splitter).c_str(), classes,
                                        splitter);
      zorvi::test::RunSoon(nullptr, &ShowVideoPin);
      status = sheet.DoModal(nullptr) == IDCANCEL ? 0 : 1;
    }
    splitter->Release();
  }
  graph->Release();
  return status;
}

}  // namespace

int main() {
  int argc = 0;
  wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  if (argc < 2) {
    std::fprintf(stderr, "usage: pin_info_shot <marker directory>\n");
    return 2;
  }
  markers = argv[1];
  CoInitialize(nullptr);
  INITCOMMONCONTROLSEX controls = {sizeof(controls), ICC_TAB_CLASSES};
  InitCommonControlsEx(&controls);
  // The page's class as the registered DLL would serve it.
  auto* factory = new zorvi::CClassFactory(&kPageRow);
  factory->NonDelegatingAddRef();
  DWORD cookie = 0;
  CoRegisterClassObject(CLSID_ZorviPinInfoPage, static_cast<IClassFactory*>(factory),
                        CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &cookie);
  const int status = ShowSheet();
  CoRevokeClassObject(cookie);
  factory->NonDelegatingRelease();
  CoUninitialize();
  return status;
}
