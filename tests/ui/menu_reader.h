// Reads a menu back item by item, as GetMenuItemInfo reports it.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

namespace zorvi::test {

struct MenuItem {
  UINT id = 0;
  std::wstring text;
  bool separator = false;
  bool checked = false;
  bool radio = false;
  bool grayed = false;
  HMENU submenu = nullptr;
};

inline std::vector<MenuItem> ReadMenu(HMENU menu) {
  std::vector<MenuItem> items;
  // A null or invalid handle gives -1 here, so the loop does not run and the list comes back
  // empty.
  const int count = GetMenuItemCount(menu);
  for (int position = 0; position < count; ++position) {
    // Buffer and request are set up afresh for each item, because GetMenuItemInfoW writes the
    // text's length back into cch. Text longer than 255 characters is cut.
    wchar_t text[256] = {};
    MENUITEMINFOW info = {};
    info.cbSize = sizeof(info);
    info.fMask = MIIM_FTYPE | MIIM_STATE | MIIM_ID | MIIM_STRING | MIIM_SUBMENU;
    info.dwTypeData = text;
    info.cch = 255;
    MenuItem item;
    if (GetMenuItemInfoW(menu, static_cast<UINT>(position), TRUE, &info)) {
      item.id = info.wID;
      item.text = text;
      item.separator = (info.fType & MFT_SEPARATOR) != 0;
      item.radio = (info.fType & MFT_RADIOCHECK) != 0;
      item.checked = (info.fState & MFS_CHECKED) != 0;
      item.grayed = (info.fState & MFS_GRAYED) != 0;
      item.submenu = info.hSubMenu;
    }
    // An item that could not be read is still added with its default values, so an index in the
    // list remains the position in the menu.
    items.push_back(item);
  }
  return items;
}

// The texts of a menu's items; a separator reads "-".
inline std::vector<std::wstring> MenuTexts(HMENU menu) {
  std::vector<std::wstring> texts;
  for (const MenuItem& item : ReadMenu(menu)) texts.push_back(item.separator ? L"-" : item.text);
  return texts;
}

// Separators are kept, so the list lines up index by index with MenuTexts.
inline std::vector<UINT> MenuIds(HMENU menu) {
  std::vector<UINT> ids;
  for (const MenuItem& item : ReadMenu(menu)) ids.push_back(item.id);
  return ids;
}

}  // namespace zorvi::test
