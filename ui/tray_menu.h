// The tray popup as it opens: the graph's streams and filters, and the state
// of the running filter shown on the fixed items (the subtitle position in
// use, the delay, whether there is a subtitle to close).
#pragma once

#include <windows.h>

#include "ui/graph_menus.h"

struct ISubtitleControl;

namespace zorvi {

// Fills `popup` (the first popup of the menu template) from `graph` and marks
// what `control` reports; either may be null. The references gathered for the
// graph's items come back for the dispatch.
GraphMenuState FillTrayMenu(HMENU popup, IFilterGraph* graph, ISubtitleControl* control);

}  // namespace zorvi
