// Putting the burn-in filter into a graph where the video renderer cannot mix,
// between the renderer's video input and the pin that feeds it, and taking it
// out again. Both run on the application thread, under the subtitle filter's
// lock, while the graph is stopped; they go through the graph's own
// connection methods and keep the video's connection type.
#pragma once

#include <windows.h>
#include <strmif.h>

namespace zorvi {

// Inserts `burnIn` (not yet in a graph) before the video renderer: a filter
// without output pins whose input is connected with video. S_OK when it is
// in place; VFW_E_NOT_FOUND without such a renderer and
// VFW_E_INVALID_MEDIA_TYPE for a video type the filter cannot write, both
// leaving the graph untouched; any other failure after the graph was
// changed restores the direct connection.
HRESULT InsertBurnInFilter(IFilterGraph* graph, IBaseFilter* burnIn);

// True while `burnIn` is in `graph`.
bool IsInGraph(IBaseFilter* burnIn, IFilterGraph* graph);

// Removes `burnIn` from `graph` and connects the pins it sat between again,
// with the type it carried. Does nothing when it is not in the graph.
void RemoveBurnInFilter(IFilterGraph* graph, IBaseFilter* burnIn);

}  // namespace zorvi
