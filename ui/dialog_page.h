// The common base of the program's own property pages: the page's window and
// a message map that is asked first, before the framework's handling.
#pragma once

#include <windows.h>

#include "framework/base_property_page.h"

namespace zorvi {

class CDialogPage : public CBasePropertyPage {
 public:
  CDialogPage(IUnknown* outer, int dialogId, int titleId)
      : CBasePropertyPage(outer, dialogId, titleId) {}

 protected:
  INT_PTR OnReceiveMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override {
    if (message == WM_INITDIALOG) pageWindow_ = window;
    INT_PTR result = 0;
    if (ProcessPageMessage(window, message, wParam, lParam, result)) return result;
    return CBasePropertyPage::OnReceiveMessage(window, message, wParam, lParam);
  }

  // The page's message map: true when `message` was handled, with `result`
  // for the dialog procedure.
  virtual bool ProcessPageMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam,
                                  INT_PTR& result) = 0;

  HWND PageWindow() const { return pageWindow_; }

 private:
  HWND pageWindow_ = nullptr;
};

}  // namespace zorvi
