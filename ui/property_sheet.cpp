/*
 * Runs a modal dialog that hosts COM property pages behind a tab control. The constructor creates
 * the pages and gives them the site and the object; once the dialog runs, its procedure routes
 * messages to the sheet, which adds the tabs and activates the first one. Activating a tab fits
 * the window to its page, and the WM_SIZE from a changed size moves the buttons. Pages report back
 * through the site, which switches the Apply button. The window holds a plain pointer to the
 * sheet, so the sheet must outlive the modal run.
 */
#include "ui/property_sheet.h"

#include <commctrl.h>

#include <algorithm>

#include "framework/exception_guard.h"
#include "framework/module_strings.h"
#include "resources/resource.h"

namespace zorvi {
namespace {

// Every page's display area is at least this large.
constexpr LONG kMinPageWidth = 300;
constexpr LONG kMinPageHeight = 150;

constexpr int kButtons[] = {IDOK, IDCANCEL, IDC_SHEET_APPLY};

RECT ChildRect(HWND dialog, HWND child) {
  RECT rect = {};
  GetWindowRect(child, &rect);
  MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&rect), 2);
  return rect;
}

LONG Width(const RECT& rect) { return rect.right - rect.left; }
LONG Height(const RECT& rect) { return rect.bottom - rect.top; }

}  // namespace

STDMETHODIMP CPageSite::QueryInterface(REFIID riid, void** ppv) {
  if (ppv == nullptr) return E_POINTER;
  if (riid == IID_IUnknown || riid == IID_IPropertyPageSite) {
    *ppv = static_cast<IPropertyPageSite*>(this);
    return S_OK;
  }
  *ppv = nullptr;
  return E_NOINTERFACE;
}

STDMETHODIMP CPageSite::OnStatusChange(DWORD flags) {
  // The dirty flag wins when a page sends both; a status with neither flag leaves the button as it
  // is.
  if (flags & PROPPAGESTATUS_DIRTY) {
    sheet_->EnableApply(true);
  } else if (flags & PROPPAGESTATUS_CLEAN) {
    sheet_->EnableApply(false);
  }
  return S_OK;
}

STDMETHODIMP CPageSite::GetLocaleID(LCID* locale) {
  if (locale == nullptr) return E_POINTER;
  *locale = GetUserDefaultLCID();
  return S_OK;
}

STDMETHODIMP CPageSite::GetPageContainer(IUnknown** /*container*/) { return E_NOTIMPL; }

STDMETHODIMP CPageSite::TranslateAccelerator(MSG* /*message*/) { return E_NOTIMPL; }

CPropertySheetDialog::CPropertySheetDialog(const wchar_t* name, const std::vector<CLSID>& pages,
                                           IUnknown* object)
    : object_(object), site_(this) {
  caption_ = Text(name != nullptr ? name : L"") + L" " + LoadModuleString(IDS_PROPERTIES);
  if (object_ != nullptr) object_->AddRef();
  for (const CLSID& clsid : pages) {
    IPropertyPage* page = nullptr;
    // A page that cannot be created is skipped, so positions in pages_ may differ from those in
    // the list passed in.
    if (FAILED(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IPropertyPage,
                                reinterpret_cast<void**>(&page))))
      continue;
    // pages_ takes over the reference from the creation; the destructor releases it.
    pages_.push_back(page);
    page->SetPageSite(&site_);
    if (object_ != nullptr) {
      page->SetObjects(1, &object_);
    } else {
      page->SetObjects(0, nullptr);
    }
  }
}

CPropertySheetDialog::~CPropertySheetDialog() {
  // current_ holds a reference of its own besides the one in pages_, so the active page is
  // released twice in all.
  if (current_ != nullptr) current_->Release();
  // A page lets go of its objects and its site before it goes, as a frame
  // must ask it to: a foreign page may hold its filter otherwise, and keep it
  // alive after the graph has let it go.
  for (IPropertyPage* page : pages_) {
    page->SetObjects(0, nullptr);
    page->SetPageSite(nullptr);
    page->Release();
  }
  if (object_ != nullptr) object_->Release();
}

INT_PTR CPropertySheetDialog::DoModal(HWND owner) {
  const INT_PTR result = DialogBoxParamW(ModuleInstance(), MAKEINTRESOURCEW(IDD_PROPERTY_SHEET),
                                         owner, &DialogProc, reinterpret_cast<LPARAM>(this));
  window_ = nullptr;
  return result;
}

void CPropertySheetDialog::EnableApply(bool enable) {
  if (apply_ != nullptr) EnableWindow(apply_, enable ? TRUE : FALSE);
}

INT_PTR CALLBACK CPropertySheetDialog::DialogProc(HWND window, UINT message, WPARAM wParam,
                                                  LPARAM lParam) {
  if (message == WM_INITDIALOG) {
    // The pointer arrives only with WM_INITDIALOG and is kept in the window for the messages after
    // it. Those that come earlier find null below and are left to the default handling.
    SetWindowLongPtrW(window, DWLP_USER, lParam);
    reinterpret_cast<CPropertySheetDialog*>(lParam)->window_ = window;
  }
  auto* sheet = reinterpret_cast<CPropertySheetDialog*>(GetWindowLongPtrW(window, DWLP_USER));
  if (sheet == nullptr) return FALSE;
  // A message whose handling threw counts as not handled.
  return CallGuarded([&] { return sheet->HandleMessage(message, wParam, lParam); },
                     [](HRESULT) -> INT_PTR { return FALSE; });
}

INT_PTR CPropertySheetDialog::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_INITDIALOG:
      return OnInitDialog();
    case WM_SIZE:
      PlaceButtons(static_cast<short>(HIWORD(lParam)));
      return TRUE;
    case WM_NOTIFY: {
      const auto* header = reinterpret_cast<const NMHDR*>(lParam);
      if (header->idFrom == IDC_SHEET_TABS && header->code == TCN_SELCHANGE)
        ActivateTab(TabCtrl_GetCurSel(tab_));
      return TRUE;
    }
    case WM_COMMAND:
      switch (LOWORD(wParam)) {
        case IDC_SHEET_APPLY:
          ApplyCurrentPage();
          return TRUE;
        case IDOK:
          // Applied before EndDialog, while the page and its window are still there to be read.
          ApplyCurrentPage();
          EndDialog(window_, IDOK);
          return TRUE;
        case IDCANCEL:
          EndDialog(window_, IDCANCEL);
          return TRUE;
        default:
          return FALSE;
      }
    default:
      return FALSE;
  }
}

BOOL CPropertySheetDialog::OnInitDialog() {
  SetWindowTextW(window_, caption_.c_str());
  // The window, OK button and tab control are measured before a tab is activated: ActivateTab and
  // PlaceButtons compute from these starting rectangles, and the first activation already changes
  // the sizes.
  GetWindowRect(window_, &initialWindow_);
  apply_ = GetDlgItem(window_, IDC_SHEET_APPLY);
  tab_ = GetDlgItem(window_, IDC_SHEET_TABS);
  EnableApply(false);
  initialOk_ = ChildRect(window_, GetDlgItem(window_, IDOK));
  initialTab_ = ChildRect(window_, tab_);
  if (pages_.empty()) return FALSE;
  AddTabs();
  TabCtrl_SetCurSel(tab_, 0);
  ActivateTab(0);
  // Comes after the first activation, because the window has its page's size only then. Later tab
  // changes resize it without moving it.
  CentreOverOwner();
  return TRUE;
}

void CPropertySheetDialog::AddTabs() {
  for (size_t index = 0; index < pages_.size(); ++index) {
    PROPPAGEINFO info = {};
    info.cb = sizeof(info);
    if (FAILED(pages_[index]->GetPageInfo(&info))) continue;
    // Raised to the minimum in each direction separately: a page of 250 by 400 gets 300 by 400.
    // Entries are added only for pages that give their information, so this vector follows the
    // tabs and not pages_.
    tabSizes_.push_back(
        {std::max(info.size.cx, kMinPageWidth), std::max(info.size.cy, kMinPageHeight)});
    TCITEMW item = {};
    item.mask = TCIF_TEXT | TCIF_PARAM;
    item.pszText = info.pszTitle != nullptr ? info.pszTitle : const_cast<LPWSTR>(L"");
    item.iImage = -1;
    // The tab carries its page's index, as the two can differ: if the second of three pages gives
    // no information, tab 1 stands for page 2.
    item.lParam = static_cast<LPARAM>(index);
    SendMessageW(tab_, TCM_INSERTITEMW, TabCtrl_GetItemCount(tab_),
                 reinterpret_cast<LPARAM>(&item));
    // GetPageInfo allocates these strings for the caller. The title is freed only after the
    // insertion, which has copied it into the tab.
    CoTaskMemFree(info.pszTitle);
    CoTaskMemFree(info.pszDocString);
    CoTaskMemFree(info.pszHelpFile);
  }
}

void CPropertySheetDialog::ActivateTab(int tab) {
  TCITEMW item = {};
  item.mask = TCIF_PARAM;
  if (tab < 0 || static_cast<size_t>(tab) >= tabSizes_.size() ||
      !SendMessageW(tab_, TCM_GETITEMW, tab, reinterpret_cast<LPARAM>(&item)))
    return;
  const size_t index = static_cast<size_t>(item.lParam);
  if (index >= pages_.size()) return;
  RECT needed = {0, 0, tabSizes_[tab].cx, tabSizes_[tab].cy};
  // TRUE turns the page's area into the size of the whole tab control, with its tabs and borders
  // around it.
  TabCtrl_AdjustRect(tab_, TRUE, &needed);
  const LONG width = Width(needed);
  const LONG height = Height(needed);
  // At the bottom of the Z order the tab control lies behind the page's window, which shares its
  // parent and would otherwise be covered.
  SetWindowPos(tab_, HWND_BOTTOM, 0, 0, width, height, SWP_NOMOVE | SWP_NOACTIVATE);
  // The window grows by as much as the tab control differs from its first size. From a window 350
  // wide with a tab control of 320, a needed width of 420 gives 450. Starting from the first sizes
  // each time keeps tab changes from adding up.
  SetWindowPos(window_, nullptr, 0, 0, Width(initialWindow_) + width - Width(initialTab_),
               Height(initialWindow_) + height - Height(initialTab_),
               SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  // The old page takes its window down before the next one creates its own in the same place.
  if (current_ != nullptr) {
    current_->Deactivate();
    current_->Release();
  }
  current_ = pages_[index];
  current_->AddRef();
  // Measured after the resizing: FALSE now turns the control's rectangle into the area left for
  // the page, in the dialog's client coordinates, which Activate expects.
  RECT display = ChildRect(window_, tab_);
  TabCtrl_AdjustRect(tab_, FALSE, &display);
  if (SUCCEEDED(current_->Activate(window_, &display, FALSE))) current_->Show(SW_SHOW);
}

void CPropertySheetDialog::PlaceButtons(int clientHeight) {
  if (window_ == nullptr) return;
  // The gap below the buttons equals the OK button's distance from the left edge. With a client
  // height of 300, a left edge of 10 and a button height of 24, the buttons span 266 to 290. Their
  // horizontal places stay as they are.
  const LONG bottom = clientHeight - initialOk_.left;
  for (const int id : kButtons) {
    const HWND button = GetDlgItem(window_, id);
    if (button == nullptr) continue;
    const RECT rect = ChildRect(window_, button);
    MoveWindow(button, rect.left, bottom - Height(initialOk_), Width(rect), Height(initialOk_),
               TRUE);
  }
}

void CPropertySheetDialog::ApplyCurrentPage() {
  if (current_ != nullptr && current_->IsPageDirty() == S_OK) current_->Apply();
  EnableApply(false);
}

void CPropertySheetDialog::CentreOverOwner() {
  const HWND owner = GetWindow(window_, GW_OWNER);
  RECT area = {};
  MONITORINFO monitor = {};
  monitor.cbSize = sizeof(monitor);
  GetMonitorInfoW(MonitorFromWindow(owner != nullptr ? owner : window_, MONITOR_DEFAULTTONEAREST),
                  &monitor);
  const RECT work = monitor.rcWork;
  // A hidden or minimised owner has no useful place on the screen, so the monitor's work area
  // serves instead.
  if (owner != nullptr && IsWindowVisible(owner) && !IsIconic(owner)) {
    GetWindowRect(owner, &area);
  } else {
    area = work;
  }
  RECT self = {};
  GetWindowRect(window_, &self);
  LONG left = area.left + (Width(area) - Width(self)) / 2;
  LONG top = area.top + (Height(area) - Height(self)) / 2;
  // Keeps the window inside the work area. With a work area from 0 to 1920, a window 600 wide and
  // an owner from 1700 to 1900, centring gives 1500 and the limit makes it 1320. The outer maximum
  // wins for a window larger than the area, so its top left corner stays visible.
  left = std::max(work.left, std::min(left, work.right - Width(self)));
  top = std::max(work.top, std::min(top, work.bottom - Height(self)));
  SetWindowPos(window_, nullptr, left, top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

HRESULT ShowPropertySheet(HWND owner, const wchar_t* name, IUnknown* object,
                          const std::vector<CLSID>& pages) {
  CPropertySheetDialog sheet(name, pages, object);
  // Cancel's 1 is a success code, so SUCCEEDED cannot tell it from OK; callers must compare the
  // value. A dialog that could not be created returns 0 or -1 and ends in the default case.
  switch (sheet.DoModal(owner)) {
    case IDOK:
      return 0;
    case IDCANCEL:
      return 1;
    default:
      return E_FAIL;
  }
}

}  // namespace zorvi
