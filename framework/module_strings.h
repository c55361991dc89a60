// The module's own texts: strings from its string table and message-style
// formatting with %1 inserts, as the balloons and pages use them.
#pragma once

#include <windows.h>

#include <vector>

#include "platform/text.h"

namespace zorvi {

// The module (DLL or executable) that holds this code and its resources.
HINSTANCE ModuleInstance();

// String `id` of the module's string table; empty when there is none.
Text LoadModuleString(UINT id, HINSTANCE module = ModuleInstance());

// `pattern` with %1, %2, ... replaced by the inserts, as FormatMessageW does
// with a string source. Inserts are taken literally. A reference to an insert
// that was not given becomes empty; a pattern FormatMessageW rejects gives an
// empty text.
Text FormatMessageText(const Text& pattern, const std::vector<Text>& inserts);

}  // namespace zorvi
