/*
 * Shows a filter's pins in a combo box and the chosen pin's description in a text box. Connecting
 * stores the filter, initialising the dialog fills the list from it, and each change of selection
 * rebuilds the text. The combo box itself stores the pin pointers as item data, so adding an item
 * takes a reference and the window's destruction gives it back. Resizing stretches both controls
 * while their top left corners stay in place.
 */
#include "ui/pin_info_page.h"

#include <new>

#include "framework/com_ptr.h"
#include "resources/resource.h"
#include "ui/pin_description.h"

namespace zorvi {
namespace {

constexpr WPARAM kTextLimit = 65530;  // characters

// Null both when the item cannot be read and when its data is zero, as it is after the release.
// The pointer is borrowed from the item: a caller that keeps it needs its own reference.
IPin* ItemPin(HWND list, WPARAM item) {
  const LRESULT data = SendMessageW(list, CB_GETITEMDATA, item, 0);
  return data == CB_ERR ? nullptr : reinterpret_cast<IPin*>(data);
}

// The control's rectangle in its parent's client coordinates.
RECT RectInParent(HWND control) {
  RECT rect = {};
  GetWindowRect(control, &rect);
  MapWindowPoints(nullptr, GetParent(control), reinterpret_cast<POINT*>(&rect), 2);
  return rect;
}

}  // namespace

CUnknown* CPinInfoPage::CreateInstance(IUnknown* outer, HRESULT* hr) {
  auto* page = new (std::nothrow) CPinInfoPage(outer);
  if (page == nullptr && hr != nullptr) *hr = E_OUTOFMEMORY;
  return page;
}

CPinInfoPage::CPinInfoPage(IUnknown* outer)
    : CDialogPage(outer, IDD_PIN_INFO_PAGE, IDS_PIN_INFO_PAGE_TITLE) {}

CPinInfoPage::~CPinInfoPage() { ReleaseFilter(); }

void CPinInfoPage::ReleaseFilter() {
  if (filter_ != nullptr) filter_->Release();
  filter_ = nullptr;
}

HRESULT CPinInfoPage::OnConnect(IUnknown* object) {
  // The old filter goes first, because the request below overwrites the pointer and its reference
  // would be lost.
  ReleaseFilter();
  return object->QueryInterface(IID_IBaseFilter, reinterpret_cast<void**>(&filter_));
}

HRESULT CPinInfoPage::OnDisconnect() {
  ReleaseFilter();
  return S_OK;
}

bool CPinInfoPage::ProcessPageMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam,
                                      INT_PTR& result) {
  switch (message) {
    case WM_INITDIALOG:
      OnInitDialog(window);
      result = TRUE;
      return true;
    case WM_COMMAND:
      if (LOWORD(wParam) != IDC_PIN_LIST || HIWORD(wParam) != CBN_SELCHANGE) return false;
      DescribeSelectedPin();
      result = TRUE;
      return true;
    case WM_SIZE:
      OnSize(static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam)));
      result = TRUE;
      return true;
    case WM_CTLCOLORSTATIC:
      if (reinterpret_cast<HWND>(lParam) != textBox_ || textBox_ == nullptr) return false;
      // The read-only box reads as text, not as a greyed control.
      SetBkColor(reinterpret_cast<HDC>(wParam), GetSysColor(COLOR_WINDOW));
      // For this message the dialog procedure returns the brush itself. It is a system brush, so
      // nobody has to delete it.
      result = reinterpret_cast<INT_PTR>(GetSysColorBrush(COLOR_WINDOW));
      return true;
    case WM_DESTROY:
      // A parent receives WM_DESTROY before its children are destroyed, so the combo box can still
      // be asked for its items here.
      ReleasePinItems();
      return false;
    default:
      return false;
  }
}

void CPinInfoPage::OnInitDialog(HWND window) {
  pinList_ = GetDlgItem(window, IDC_PIN_LIST);
  textBox_ = GetDlgItem(window, IDC_PIN_TEXT);
  SendMessageW(textBox_, EM_LIMITTEXT, kTextLimit, 0);
  AddPinItems();
  SendMessageW(pinList_, CB_SETCURSEL, 0, 0);
  // Described once the dialog has finished initialising.
  PostMessageW(window, WM_COMMAND, MAKEWPARAM(IDC_PIN_LIST, CBN_SELCHANGE),
               reinterpret_cast<LPARAM>(pinList_));
}

void CPinInfoPage::AddPinItems() {
  CComPtr<IEnumPins> pins;
  if (filter_ == nullptr || FAILED(filter_->EnumPins(pins.Receive())) || !pins) return;
  CComPtr<IPin> pin;
  while (pins->Next(1, pin.Receive(), nullptr) == S_OK) {
    if (!pin) continue;
    PIN_INFO info = {};
    if (FAILED(pin->QueryPinInfo(&info))) continue;
    // QueryPinInfo hands out a reference on the filter; adopting it releases it at the end of each
    // round.
    const auto owner = CComPtr<IBaseFilter>::Adopt(info.pFilter);
    const Text item = PinItemText(info);
    const LRESULT index =
        SendMessageW(pinList_, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item.c_str()));
    // Without an item there is nowhere to keep the pointer, so no reference is taken for it.
    if (index == CB_ERR || index == CB_ERRSPACE) continue;
    SendMessageW(pinList_, CB_SETITEMDATA, static_cast<WPARAM>(index),
                 reinterpret_cast<LPARAM>(pin.Get()));
    // This reference belongs to the list item and outlives the local `pin`; ReleasePinItems gives
    // it back.
    pin->AddRef();
  }
}

void CPinInfoPage::DescribeSelectedPin() {
  const LRESULT selected = SendMessageW(pinList_, CB_GETCURSEL, 0, 0);
  if (selected == CB_ERR) return;
  IPin* pin = ItemPin(pinList_, static_cast<WPARAM>(selected));
  if (pin == nullptr) return;
  SetWindowTextW(textBox_, DescribePin(filter_, pin).c_str());
}

void CPinInfoPage::OnSize(int width, int height) {
  if (pinList_ != nullptr) {
    const RECT list = RectInParent(pinList_);
    // The combo box's height is its dropped-down height, not its field's.
    RECT dropped = {};
    SendMessageW(pinList_, CB_GETDROPPEDCONTROLRECT, 0, reinterpret_cast<LPARAM>(&dropped));
    MapWindowPoints(nullptr, GetParent(pinList_), reinterpret_cast<POINT*>(&dropped), 2);
    // Setting the closed height would leave no room for the drop-down list. With the top at 10,
    // the field's bottom at 32 and the dropped bottom at 130, the height passed on is 120.
    const int listHeight = (dropped.bottom > list.bottom ? dropped.bottom : list.bottom) - list.top;
    SetWindowPos(pinList_, nullptr, list.left, list.top, width - 2 * list.left, listHeight,
                 SWP_NOZORDER | SWP_NOACTIVATE);
  }
  if (textBox_ != nullptr) {
    const RECT box = RectInParent(textBox_);
    // The left margin is repeated on the right and at the bottom. A box at (7, 40) in a page of
    // 300 by 200 becomes 286 wide and 153 high, and ends at 293 and 193.
    SetWindowPos(textBox_, nullptr, box.left, box.top, width - 2 * box.left,
                 height - box.left - box.top, SWP_NOZORDER | SWP_NOACTIVATE);
  }
}

void CPinInfoPage::ReleasePinItems() {
  if (pinList_ == nullptr) return;
  const LRESULT count = SendMessageW(pinList_, CB_GETCOUNT, 0, 0);
  for (LRESULT item = count - 1; item >= 0; --item) {
    if (IPin* pin = ItemPin(pinList_, static_cast<WPARAM>(item))) {
      // Cleared before the release, so that a later look at this item finds null and not a pin
      // that may be gone.
      SendMessageW(pinList_, CB_SETITEMDATA, static_cast<WPARAM>(item), 0);
      pin->Release();
    }
  }
  pinList_ = nullptr;
  textBox_ = nullptr;
}

}  // namespace zorvi
