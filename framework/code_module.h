// The module (DLL or executable) that holds this code and its resources: a
// static library linked into Zorvi.dll loads its dialogs and strings from the
// DLL, not from the player's executable.
#pragma once

#include <windows.h>

namespace zorvi {

HINSTANCE CodeModule();

}  // namespace zorvi
