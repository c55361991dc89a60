#include "ui/tray_menu.h"

#include "filter/subtitle_control.h"
#include "framework/module_strings.h"
#include "render/subtitle_settings.h"
#include "resources/resource.h"
#include "subtitle/subtitle_delay.h"

namespace zorvi {
namespace {

// The template position of the adjust submenu, before the graph's fill may
// remove the stream submenus above it.
constexpr int kAdjustPosition = 6;

bool HasSubtitleFile(ISubtitleControl* control) {
  LPWSTR path = nullptr;
  const bool loaded = SUCCEEDED(control->GetSubtitleFile(&path)) && path != nullptr && path[0] != 0;
  CoTaskMemFree(path);
  return loaded;
}

bool AnyItemChecked(HMENU menu) {
  const int count = GetMenuItemCount(menu);
  for (int position = 0; position < count; ++position)
    if (GetMenuState(menu, static_cast<UINT>(position), MF_BYPOSITION) & MF_CHECKED) return true;
  return false;
}

// The separator under the open and close commands stays only above streams.
void DropTrailingSeparator(HMENU menu) {
  const int last = GetMenuItemCount(menu) - 1;
  if (last >= 0 && (GetMenuState(menu, static_cast<UINT>(last), MF_BYPOSITION) & MF_SEPARATOR))
    DeleteMenu(menu, static_cast<UINT>(last), MF_BYPOSITION);
}

// Close has something to do when a file is loaded or a listed subtitle
// stream (a splitter's track, a file the filter offers) is on.
void MarkSubtitleMenu(HMENU menu, ISubtitleControl* control) {
  const bool something = (control != nullptr && HasSubtitleFile(control)) || AnyItemChecked(menu);
  DropTrailingSeparator(menu);
  if (!something) EnableMenuItem(menu, ID_CLOSE_SUBTITLE, MF_BYCOMMAND | MF_GRAYED);
}

void MarkPosition(HMENU adjust, ISubtitleControl* control) {
  SubtitleSettings settings;
  InitSettings(settings);
  if (FAILED(control->GetSettings(&settings))) return;
  const UINT item = settings.Position == kPositionTop ? ID_POSITION_TOP : ID_POSITION_BOTTOM;
  CheckMenuRadioItem(adjust, ID_POSITION_TOP, ID_POSITION_BOTTOM, item, MF_BYCOMMAND);
}

// "重置字幕延迟 (+1.5 秒)": the reset item says what it takes back.
void ShowDelay(HMENU adjust, ISubtitleControl* control) {
  auto delay = CComPtr<ISubtitleDelay>::Query(control, IID_ISubtitleDelay);
  LONG current = 0;
  if (!delay || FAILED(delay->GetSubtitleDelay(&current))) return;
  const Text text = FormatMessageText(LoadModuleString(IDS_RESET_DELAY_SHOWN),
                                      {FormatDelaySeconds(static_cast<std::int32_t>(current))});
  ModifyMenuW(adjust, ID_DELAY_RESET, MF_BYCOMMAND | MF_STRING, ID_DELAY_RESET, text.c_str());
}

}  // namespace

GraphMenuState FillTrayMenu(HMENU popup, IFilterGraph* graph, ISubtitleControl* control) {
  const HMENU adjust = GetSubMenu(popup, kAdjustPosition);
  GraphMenuState state = FillGraphMenu(popup, graph);
  MarkSubtitleMenu(state.subtitleMenu, control);
  if (control != nullptr && adjust != nullptr) {
    MarkPosition(adjust, control);
    ShowDelay(adjust, control);
  }
  return state;
}

}  // namespace zorvi
