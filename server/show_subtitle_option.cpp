// The export that shows the options sheet without a player, for
// `rundll32 Zorvi.dll,ShowSubtitleOption`.
#include <windows.h>
#include <commctrl.h>
#include <objbase.h>

#include "ui/options_sheet.h"

// The sheet runs modally on the calling thread with COM initialised for the
// call; without a filter the page only writes the settings store. 0 after OK,
// 1 after Cancel, E_FAIL when the sheet cannot be shown.
STDAPI ShowSubtitleOption() {
  const HRESULT com = CoInitialize(nullptr);
  INITCOMMONCONTROLSEX controls = {sizeof(controls), ICC_TAB_CLASSES | ICC_UPDOWN_CLASS};
  InitCommonControlsEx(&controls);
  const HRESULT result = zorvi::ShowOptionsSheet(nullptr, nullptr);
  if (SUCCEEDED(com)) CoUninitialize();
  return result;
}
