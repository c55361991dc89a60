// The pin information page "Pin 信息" (dialog 122): lists the pins of any
// filter and describes the chosen one (filter, peer, connection type and the
// other types it offers). Each list item holds one reference on its pin from
// its insertion until the page window is destroyed.
#pragma once

#include <windows.h>
#include <strmif.h>

#include "ui/dialog_page.h"

namespace zorvi {

class CPinInfoPage : public CDialogPage {
 public:
  // The factory table's creation function.
  static CUnknown* CreateInstance(IUnknown* outer, HRESULT* hr);

  explicit CPinInfoPage(IUnknown* outer);
  ~CPinInfoPage() override;

 protected:
  // Holds the object's IBaseFilter; its result is that request's.
  HRESULT OnConnect(IUnknown* object) override;
  // Drops the filter; unlike the options page, no object means no page.
  HRESULT OnDisconnect() override;
  bool ProcessPageMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam,
                          INT_PTR& result) override;

 private:
  void OnInitDialog(HWND window);
  // One item per pin whose QueryPinInfo succeeds, in enumeration order.
  void AddPinItems();
  void DescribeSelectedPin();
  void OnSize(int width, int height);
  // From the last item to the first.
  void ReleasePinItems();
  void ReleaseFilter();

  IBaseFilter* filter_ = nullptr;
  HWND pinList_ = nullptr;
  HWND textBox_ = nullptr;
};

}  // namespace zorvi
