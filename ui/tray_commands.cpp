// The tray menu and the commands of the tray window.
#include <windows.h>
#include <commdlg.h>

#include <algorithm>
#include <vector>

#include "filter/subtitle_control.h"
#include "framework/graph_helpers.h"
#include "framework/module_strings.h"
#include "render/settings_ranges.h"
#include "render/subtitle_settings.h"
#include "resources/resource.h"
#include "subtitle/subtitle_delay.h"
#include "ui/graph_menus.h"
#include "ui/dialog_placement.h"
#include "ui/options_sheet.h"
#include "ui/tray_controller.h"
#include "ui/tray_menu.h"

namespace zorvi {
namespace {

// TPM_RETURNCMD makes TrackPopupMenuEx return the chosen id instead of sending WM_COMMAND, which
// lets ShowTrayMenu offer it to the graph first. TPM_BOTTOMALIGN opens the menu upwards from the
// point.
constexpr UINT kTrackFlags = TPM_RETURNCMD | TPM_BOTTOMALIGN;
static_assert(kTrackFlags == 0x120);
constexpr std::int32_t kAdjustStep = 5;
// Room for a path of any length Windows takes, not just MAX_PATH.
constexpr std::size_t kFileBufferUnits = 32768;
constexpr std::size_t kFileTitleUnits = 256;
constexpr UINT kAboutTimeoutMs = 50000;
constexpr UINT kDelayBalloonTimeoutMs = 3000;

// "a|b|c||" with every bar a NUL: the Open dialog's pairs.
Text OpenDialogFilter() {
  Text filter = LoadModuleString(IDS_SUBTITLE_FILE_FILTER);
  std::replace(filter.begin(), filter.end(), L'|', L'\0');
  return filter;
}

// The media name is only looked up when no subtitle path came back. CoTaskMemFree accepts null, so
// the failed and empty cases need no branch of their own.
Text InitialFileName(ISubtitleControl* control, IFilterGraph* graph) {
  Text current;
  LPWSTR path = nullptr;
  if (SUCCEEDED(control->GetSubtitleFile(&path)) && path != nullptr) current = path;
  CoTaskMemFree(path);
  return OpenDialogInitialName(current, current.empty() ? GraphMediaFileName(graph) : Text());
}

void AdjustSettings(SubtitleSettings& settings, UINT id) {
  switch (id) {
    case ID_FONT_BIGGER:
      // The limit is tested before the step: a height within 4 of kMaxFontHeight stays as it is
      // instead of being clamped to the limit.
      if (settings.FontHeight <= kMaxFontHeight - kAdjustStep) settings.FontHeight += kAdjustStep;
      break;
    case ID_FONT_SMALLER:
      if (settings.FontHeight >= kMinFontHeight + kAdjustStep) settings.FontHeight -= kAdjustStep;
      break;
    case ID_MARGIN_BIGGER:
      if (settings.Margin <= kMaxMargin - kAdjustStep) settings.Margin += kAdjustStep;
      break;
    case ID_MARGIN_SMALLER:
      // Stops at one step, not at zero: 10 becomes 5, while 9 stays 9.
      if (settings.Margin >= 2 * kAdjustStep) settings.Margin -= kAdjustStep;
      break;
    case ID_POSITION_TOP:
      settings.Position = kPositionTop;
      break;
    // ID_POSITION_BOTTOM lands here, and so would an id without a case of its own.
    default:
      settings.Position = kPositionBottom;
      break;
  }
}

}  // namespace

Text OpenDialogInitialName(const Text& currentFile, const Text& mediaFile) {
  Text name = currentFile;
  if (name.empty()) {
    name = mediaFile;
    const std::size_t dot = name.rfind(L'.');
    // "film.part1.mkv" becomes "film.part1"; a name without a dot becomes empty.
    name.resize(dot == Text::npos ? 0 : dot);
  }
  // Leaves one unit of OpenSubtitle's buffer for the terminating NUL, so at most 32767 units are
  // copied into it.
  if (name.size() > kFileBufferUnits - 1) name.resize(kFileBufferUnits - 1);
  return name;
}

POINT TrayMenuPoint(const POINT* cursor) {
  POINT point = {};
  if (cursor != nullptr) {
    point = *cursor;
  } else {
    RECT work = {};
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    point = {work.right, work.bottom};
  }
  // The right and bottom edges of a rectangle lie just outside it, so the fallback corner can be
  // on no monitor at all. Only x is corrected: 2500 beside a work area from 0 to 1920 becomes
  // 1920, and y stays.
  if (MonitorFromPoint(point, MONITOR_DEFAULTTONULL) == nullptr) {
    MONITORINFO info = {};
    info.cbSize = sizeof(info);
    if (GetMonitorInfoW(MonitorFromPoint(point, MONITOR_DEFAULTTONEAREST), &info))
      point.x = std::clamp(point.x, info.rcWork.left, info.rcWork.right);
  }
  return point;
}

LRESULT CTrayController::ShowTrayMenu() {
  // A copy, because DetachWindow can empty window_ from another thread while the menu is open.
  const HWND window = window_;
  POINT cursor = {};
  const POINT point = TrayMenuPoint(GetCursorPos(&cursor) ? &cursor : nullptr);
  // A popup menu closes on a click elsewhere only if its owner is the foreground window.
  SetForegroundWindow(window);
  HMENU menu = LoadMenuW(ModuleInstance(), MAKEINTRESOURCEW(IDR_TRAY_MENU));
  if (menu == nullptr) return 0;
  // The filter stays while its menu is open, even if the graph lets it go.
  CComPtr<ISubtitleControl> control = AcquireControl();
  IFilterGraph* const graph = graph_.load();
  HMENU popup = GetSubMenu(menu, 0);
  UINT id = 0;
  {
    // The inner block ends the state's life before DestroyMenu takes the menu down.
    GraphMenuState state = FillTrayMenu(popup, graph, control.Get());
    ShowTip(false);
    id = static_cast<UINT>(TrackPopupMenuEx(popup, kTrackFlags, point.x, point.y, window, nullptr));
    ShowTip(true);
    // A filter that left its graph while the menu was open runs nothing.
    const bool stillJoined = window_ == window && graph_.load() == graph;
    // Graph items get the first try; an id that RunGraphCommand does not take goes to
    // HandleMessage as WM_COMMAND. SendMessageW waits, so the command has finished before the menu
    // is destroyed.
    if (id != 0 && stillJoined && !RunGraphCommand(state, id, control.Get(), GetParent(window)))
      SendMessageW(window, WM_COMMAND, id, 0);
  }
  DestroyMenu(menu);
  return id;
}

CComPtr<ISubtitleControl> CTrayController::AcquireControl() {
  // DestroyTrayWindow clears the pointer under the same lock: a command either has its reference
  // before that or gets an empty pointer.
  std::lock_guard<std::mutex> guard(pointerLock_);
  return CComPtr<ISubtitleControl>(control_.load());
}

LRESULT CTrayController::RunCommand(UINT id) {
  switch (id) {
    case ID_OPEN_SUBTITLE:
      return OpenSubtitle();
    case ID_CLOSE_SUBTITLE:
      return CloseSubtitle();
    case ID_OPTIONS:
      // The temporary reference lives until the whole return expression is done, so it covers the
      // time the sheet is open.
      return ShowOptionsSheet(GetParent(window_), AcquireControl().Get());
    case ID_APP_ABOUT:
      ShowBalloon(NIIF_INFO, LoadModuleString(IDS_ABOUT_TEXT).c_str(), TrayTitle().c_str(),
                  kAboutTimeoutMs);
      return 0;
    case ID_DELAY_EARLIER:
    case ID_DELAY_LATER:
    case ID_DELAY_RESET:
      return ShiftSubtitleDelay(id);
    default:
      return AdjustLook(id);
  }
}

LRESULT CTrayController::OpenSubtitle() {
  CComPtr<ISubtitleControl> control = AcquireControl();
  if (!control) return 0;
  const Text filter = OpenDialogFilter();
  const Text initial = InitialFileName(control.Get(), graph_.load());
  // Serves both ways: the dialog reads the first name from it and writes the chosen path back.
  std::vector<wchar_t> file(kFileBufferUnits, L'\0');
  wchar_t title[kFileTitleUnits] = {};
  std::copy(initial.begin(), initial.end(), file.begin());
  OPENFILENAMEW dialog = {};
  dialog.lStructSize = sizeof(dialog);
  // Over the player: the tray's hidden window, active after the menu, sits
  // in the screen's corner.
  const HWND player = PlayerWindow(window_);
  dialog.hwndOwner = player;
  dialog.lpstrFilter = filter.c_str();
  dialog.lpstrFile = file.data();
  dialog.nMaxFile = kFileBufferUnits;
  dialog.lpstrFileTitle = title;
  dialog.nMaxFileTitle = kFileTitleUnits;
  dialog.Flags = OFN_HIDEREADONLY | OFN_EXPLORER | OFN_ENABLESIZING;
  dialog.lpstrDefExt = L".srt";
  bool chosen = false;
  {
    CCentreNextDialog centre(OpenDialogArea(player));
    chosen = GetOpenFileNameW(&dialog) != FALSE;
  }
  // Cancel and a failed dialog both end here, before the current subtitle is touched.
  if (!chosen) return 1;
  // This takes its own reference and may find the control gone by now; the one held since the
  // start keeps the object alive for the load below.
  CloseSubtitle();
  control->LoadSubtitle(file.data());
  return 0;
}

LRESULT CTrayController::CloseSubtitle() {
  CComPtr<ISubtitleControl> control = AcquireControl();
  if (control) control->LoadSubtitle(nullptr);
  if (IFilterGraph* graph = graph_.load()) ResetSubtitleStreams(graph);
  return 0;
}

LRESULT CTrayController::AdjustLook(UINT id) {
  CComPtr<ISubtitleControl> control = AcquireControl();
  if (!control) return 0;
  SubtitleSettings settings;
  InitSettings(settings);
  // The settings are read, changed in one field and written back whole. After a failed read
  // nothing is written, or the values from InitSettings would replace the user's.
  if (FAILED(control->GetSettings(&settings))) return 0;
  AdjustSettings(settings, id);
  return control->SetSettings(&settings);
}

LRESULT CTrayController::ShiftSubtitleDelay(UINT id) {
  CComPtr<ISubtitleControl> control = AcquireControl();
  if (!control) return 0;
  auto delay = CComPtr<ISubtitleDelay>::Query(control.Get(), IID_ISubtitleDelay);
  LONG current = 0;
  if (!delay || FAILED(delay->GetSubtitleDelay(&current))) return 0;
  // The filter holds the delay within its bounds.
  const LONG step = id == ID_DELAY_LATER ? kSubtitleDelayStepMs : -kSubtitleDelayStepMs;
  const HRESULT set = delay->SetSubtitleDelay(id == ID_DELAY_RESET ? 0 : current + step);
  // Read back because the filter may have limited the value: the balloon shows the delay in force,
  // not the one asked for. If only the reading fails, the result is still that of the successful
  // set.
  if (FAILED(set) || FAILED(delay->GetSubtitleDelay(&current))) return set;
  const Text text =
      FormatMessageText(LoadModuleString(IDS_SUBTITLE_DELAY), {FormatDelaySeconds(current)});
  ShowBalloon(NIIF_INFO, text.c_str(), TrayTitle().c_str(), kDelayBalloonTimeoutMs);
  return 0;
}

}  // namespace zorvi
