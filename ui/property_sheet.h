// The program's own modal property frame (dialog 120): any COM property pages
// in a tab control with OK, Cancel and Apply, and the page site they talk to.
// The filters submenu, the options command and ShowSubtitleOption use it.
#pragma once

#include <windows.h>
#include <ocidl.h>

#include <vector>

#include "platform/text.h"

namespace zorvi {

class CPropertySheetDialog;

// The site every page of one sheet talks to. It lives exactly as long as its
// sheet, so it counts no references.
class CPageSite : public IPropertyPageSite {
 public:
  explicit CPageSite(CPropertySheetDialog* sheet) : sheet_(sheet) {}

  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override;
  STDMETHODIMP_(ULONG) AddRef() override { return 1; }
  STDMETHODIMP_(ULONG) Release() override { return 1; }

  // Dirty enables Apply, clean disables it; validate is ignored.
  STDMETHODIMP OnStatusChange(DWORD flags) override;
  STDMETHODIMP GetLocaleID(LCID* locale) override;
  STDMETHODIMP GetPageContainer(IUnknown** container) override;
  STDMETHODIMP TranslateAccelerator(MSG* message) override;

 private:
  CPropertySheetDialog* const sheet_;
};

class CPropertySheetDialog {
 public:
  // Creates the pages of `pages` in order (a class that cannot be created is
  // skipped), gives each the site and `object` (none when null). The caption
  // is `name`, a space and "属性".
  CPropertySheetDialog(const wchar_t* name, const std::vector<CLSID>& pages, IUnknown* object);
  // Each page is told SetObjects(0, NULL) and SetPageSite(NULL), then released.
  ~CPropertySheetDialog();
  CPropertySheetDialog(const CPropertySheetDialog&) = delete;
  CPropertySheetDialog& operator=(const CPropertySheetDialog&) = delete;

  // Runs the sheet modally: 1 after OK, 2 after Cancel, -1 when the dialog
  // cannot be shown.
  INT_PTR DoModal(HWND owner);

  // While the sheet runs: its window, and the pages that were created.
  HWND Window() const { return window_; }
  size_t PageCount() const { return pages_.size(); }
  void EnableApply(bool enable);

 private:
  static INT_PTR CALLBACK DialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  INT_PTR HandleMessage(UINT message, WPARAM wParam, LPARAM lParam);
  BOOL OnInitDialog();
  void AddTabs();
  void ActivateTab(int tab);
  void PlaceButtons(int clientHeight);
  void ApplyCurrentPage();
  void CentreOverOwner();

  Text caption_;
  HWND window_ = nullptr;
  HWND tab_ = nullptr;
  HWND apply_ = nullptr;
  RECT initialWindow_ = {};
  RECT initialTab_ = {};
  RECT initialOk_ = {};
  IPropertyPage* current_ = nullptr;
  IUnknown* object_ = nullptr;
  std::vector<SIZE> tabSizes_;
  std::vector<IPropertyPage*> pages_;
  CPageSite site_;
};

// Shows a sheet with the pages of `pages` over `object` (may be null), with
// the caption `name` + " 属性". 0 after OK, 1 after Cancel, E_FAIL when it
// cannot be shown. A sheet whose pages all fail still shows, empty.
HRESULT ShowPropertySheet(HWND owner, const wchar_t* name, IUnknown* object,
                          const std::vector<CLSID>& pages);

}  // namespace zorvi
