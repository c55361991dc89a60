// The tray menu and the commands of the tray window. The menu and its
// commands are not built yet: a button release opens nothing and every
// command does nothing.
#include "ui/tray_controller.h"

namespace zorvi {

LRESULT CTrayController::ShowTrayMenu() { return 0; }

LRESULT CTrayController::RunCommand(UINT /*id*/) { return 0; }

}  // namespace zorvi
