// The options sheet: the options page alone in the program's property frame,
// captioned with the tray title. The tray's options command and the export
// ShowSubtitleOption show it.
#pragma once

#include <windows.h>

struct ISubtitleControl;

namespace zorvi {

// Shows the options sheet modally on the calling thread (COM initialised by
// the caller). `control` (may be null) is held for the duration and becomes
// the page's object; without it the page only writes the settings store.
// 0 after OK, 1 after Cancel, E_FAIL when the sheet cannot be shown.
HRESULT ShowOptionsSheet(HWND owner, ISubtitleControl* control);

}  // namespace zorvi
