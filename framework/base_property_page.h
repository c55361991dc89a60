// IPropertyPage over a dialog resource of the module: the page's window is
// built on Activate and destroyed on Deactivate; derived pages connect to
// their object, handle their dialog's messages and apply their values.
#pragma once

#include <windows.h>
#include <ocidl.h>

#include "framework/unknown.h"

namespace zorvi {

class CBasePropertyPage : public CUnknown, public IPropertyPage {
 public:
  // `dialogId` is the page's dialog template and `titleId` the string of its
  // tab title, both in the module's resources.
  CBasePropertyPage(IUnknown* outer, int dialogId, int titleId);
  ~CBasePropertyPage() override;

  DECLARE_IUNKNOWN
  STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

  // A null site releases the one held; a second site while one is held is
  // E_UNEXPECTED.
  STDMETHODIMP SetPageSite(IPropertyPageSite* site) override;
  // Needs an object (E_UNEXPECTED); builds the dialog as a child of `parent`
  // at `rect` and shows it.
  STDMETHODIMP Activate(HWND parent, LPCRECT rect, BOOL modal) override;
  STDMETHODIMP Deactivate() override;
  // The title and the template's size in pixels; strings in task memory.
  STDMETHODIMP GetPageInfo(PROPPAGEINFO* info) override;
  // No object: OnDisconnect; one object: OnConnect, whose success records it.
  STDMETHODIMP SetObjects(ULONG count, IUnknown** objects) override;
  STDMETHODIMP Show(UINT command) override;
  STDMETHODIMP Move(LPCRECT rect) override;
  STDMETHODIMP IsPageDirty() override;
  // Needs an object and a site; OnApplyChanges only when dirty, and the page
  // is clean after it succeeded.
  STDMETHODIMP Apply() override;
  STDMETHODIMP Help(LPCOLESTR helpDir) override;
  STDMETHODIMP TranslateAccelerator(MSG* message) override;

  // Size reported when the template cannot be measured.
  static constexpr SIZE kDefaultPageSize = {340, 150};

 protected:
  virtual HRESULT OnConnect(IUnknown* /*object*/) { return S_OK; }
  virtual HRESULT OnDisconnect() { return S_OK; }
  virtual HRESULT OnActivate() { return S_OK; }
  virtual HRESULT OnDeactivate() { return S_OK; }
  virtual HRESULT OnApplyChanges() { return S_OK; }
  // The page dialog's messages; the result is the dialog procedure's.
  virtual INT_PTR OnReceiveMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

  // Marks the page dirty and tells the site.
  void SetDirty();

  HWND m_hwnd = nullptr;
  IPropertyPageSite* m_pPageSite = nullptr;
  bool m_bDirty = false;
  // An object was set; OnDisconnect may set it to run without one.
  bool m_bObjectSet = false;

 private:
  static INT_PTR CALLBACK DialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  SIZE MeasureTemplate() const;

  const int dialogId_;
  const int titleId_;
};

}  // namespace zorvi
