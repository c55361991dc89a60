// Opens the pin information page as the sheet does (CoCreateInstance of its
// class, SetObjects, Activate in a window) and reads it back through its
// controls: the pin list's items and the text each item gives when chosen.
#pragma once

#include <windows.h>
#include <ocidl.h>

#include <functional>
#include <string>
#include <vector>

#include "filter/subtitle_control.h"
#include "resources/resource.h"

namespace zorvi::test {

struct PinPageView {
  bool opened = false;
  std::vector<std::wstring> items;
  // The text after the posted first selection, before any choice.
  std::wstring firstText;
  // The text for each item, chosen in turn as a user would.
  std::vector<std::wstring> texts;
};

inline void DispatchPendingMessages() {
  MSG message;
  while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
}

inline std::wstring WindowText(HWND window) {
  std::wstring text(static_cast<size_t>(GetWindowTextLengthW(window)) + 1, L'\0');
  text.resize(
      static_cast<size_t>(GetWindowTextW(window, text.data(), static_cast<int>(text.size()))));
  return text;
}

inline std::wstring ComboItem(HWND combo, int item) {
  const LRESULT length = SendMessageW(combo, CB_GETLBTEXTLEN, item, 0);
  if (length == CB_ERR) return L"<none>";
  std::wstring text(static_cast<size_t>(length) + 1, L'\0');
  SendMessageW(combo, CB_GETLBTEXT, item, reinterpret_cast<LPARAM>(text.data()));
  text.resize(static_cast<size_t>(length));
  return text;
}

// Chooses `item` of the pin list as a click on it would.
inline void ChoosePin(HWND page, int item) {
  const HWND list = GetDlgItem(page, IDC_PIN_LIST);
  SendMessageW(list, CB_SETCURSEL, item, 0);
  SendMessageW(page, WM_COMMAND, MAKEWPARAM(IDC_PIN_LIST, CBN_SELCHANGE),
               reinterpret_cast<LPARAM>(list));
}

// `whileOpen` runs with the page window before the page is closed again.
inline PinPageView ReadPinPage(IUnknown* object,
                               const std::function<void(HWND page)>& whileOpen = {}) {
  PinPageView view;
  IPropertyPage* page = nullptr;
  if (FAILED(CoCreateInstance(CLSID_ZorviPinInfoPage, nullptr, CLSCTX_INPROC_SERVER,
                              IID_IPropertyPage, reinterpret_cast<void**>(&page))))
    return view;
  const HWND parent =
      CreateWindowW(L"STATIC", L"", WS_POPUP, 0, 0, 640, 480, nullptr, nullptr, nullptr, nullptr);
  const RECT rect = {0, 0, 600, 440};
  if (page->SetObjects(1, &object) == S_OK && page->Activate(parent, &rect, FALSE) == S_OK) {
    const HWND window = FindWindowExW(parent, nullptr, L"#32770", nullptr);
    DispatchPendingMessages();
    view.opened = window != nullptr;
    const HWND list = GetDlgItem(window, IDC_PIN_LIST);
    view.firstText = WindowText(GetDlgItem(window, IDC_PIN_TEXT));
    const int count = static_cast<int>(SendMessageW(list, CB_GETCOUNT, 0, 0));
    for (int item = 0; item < count; ++item) {
      view.items.push_back(ComboItem(list, item));
      ChoosePin(window, item);
      view.texts.push_back(WindowText(GetDlgItem(window, IDC_PIN_TEXT)));
    }
    if (whileOpen) whileOpen(window);
    page->Deactivate();
  }
  page->SetObjects(0, nullptr);
  page->Release();
  DestroyWindow(parent);
  return view;
}

}  // namespace zorvi::test
