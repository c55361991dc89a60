#include "ui/options_sheet.h"

#include "filter/subtitle_control.h"
#include "ui/property_sheet.h"
#include "ui/tray_controller.h"

namespace zorvi {

HRESULT ShowOptionsSheet(HWND owner, ISubtitleControl* control) {
  // Held for the run: the filter may leave its graph while the sheet is open.
  if (control != nullptr) control->AddRef();
  const HRESULT result =
      ShowPropertySheet(owner, TrayTitle().c_str(), control, {CLSID_ZorviOptionsPage});
  if (control != nullptr) control->Release();
  return result;
}

}  // namespace zorvi
