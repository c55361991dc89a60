// Linking "Subtitle Output" to the video renderer: one more input stream on
// an EVR or VMR, and the overlay pin connected to it. The video keeps its
// decoder and its connection type.
#pragma once

#include <windows.h>
#include <strmif.h>

namespace zorvi {

class CSubtitleOutputPin;

// The first pin of `filter` that reports itself an input (a reference), or null.
IPin* FindFirstInputPin(IBaseFilter* filter);

// Raises the stream count of the renderer behind `config` (IEVRFilterConfig,
// IVMRFilterConfig9 or IVMRFilterConfig) by one, to at least two. The video
// connection is undone around the change and remade with the same type, also
// when the change fails; the change's failure comes first, then the
// reconnection's.
template <class Config>
HRESULT AddRendererStream(Config* config);

// The first filter of the graph that is an EVR, VMR-9 or VMR-7 and takes one
// more stream (a reference), or null.
IBaseFilter* FindVideoRenderer(IFilterGraph* graph);

// Connects `pin` (which takes the video's frame format) to the first pin of
// the renderer after its video input that accepts it, AYUV before ARGB32.
// S_OK at once when the pin is already connected.
HRESULT ConnectSubtitleOutput(IBaseFilter* renderer, CSubtitleOutputPin* pin);

}  // namespace zorvi
