#include "ui/options_sheet.h"

#include "filter/subtitle_control.h"
#include "framework/exception_guard.h"
#include "ui/property_sheet.h"
#include "ui/tray_controller.h"

namespace zorvi {

HRESULT ShowOptionsSheet(HWND owner, ISubtitleControl* control) {
  // Held for the run: the filter may leave its graph while the sheet is open.
  // A sheet that throws was not shown (E_FAIL); the reference goes all the
  // same, and the export that shows it without a player gets its result.
  if (control != nullptr) control->AddRef();
  const HRESULT result = CallGuarded(
      [&] {
        return ShowPropertySheet(owner, TrayTitle().c_str(), control, {CLSID_ZorviOptionsPage});
      },
      [](HRESULT) { return E_FAIL; });
  if (control != nullptr) control->Release();
  return result;
}

}  // namespace zorvi
