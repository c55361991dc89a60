// Linking "Subtitle Output" to the video renderer: an input stream of an EVR
// or VMR besides the video's, and the overlay pin connected to it through the
// graph. The video keeps its decoder and its connection type.
//
// The renderers' contracts decide what may be asked of them: the stream count
// is set once, before any pin connects (IEVRFilterConfig and
// IVMRFilterConfig(9)::SetNumberOfStreams), and a renderer the player set up
// (a windowless VMR-9 has four pins, a custom presenter may configure the
// EVR) already offers free pins, which are used as they are.
#pragma once

#include <windows.h>
#include <strmif.h>

namespace zorvi {

class CSubtitleOutputPin;

// The first pin of `filter` that reports itself an input (a reference), or null.
IPin* FindFirstInputPin(IBaseFilter* filter);

// The first input pin of `filter` after `video` that is not connected (a
// reference), or null.
IPin* FindFreeInputPin(IBaseFilter* filter, IPin* video);

// Makes sure the renderer behind `config` (IEVRFilterConfig,
// IVMRFilterConfig9 or IVMRFilterConfig) has a free input after the video's.
// S_OK at once when it has one. Otherwise, only when its stream count is
// still the video's alone (one stream, or a VMR not yet in mixing mode), it
// is asked for two streams with no pin connected: the video is disconnected
// through the graph and reconnected with its type afterwards, also when the
// renderer refuses; the refusal comes first, then the reconnection's failure.
// A renderer configured already (more than one stream, none free) gives
// VFW_E_WRONG_STATE; one whose count cannot be read gives that result, and
// neither is touched.
template <class Config>
HRESULT AddRendererStream(Config* config);

// The first filter of the graph that is an EVR, VMR-9 or VMR-7 with a free
// input for the overlay, or one made for it (a reference); null if none.
IBaseFilter* FindVideoRenderer(IFilterGraph* graph);

// Connects `pin` (which takes the video's frame format) through the graph to
// the first free input of the renderer after its video input that accepts
// it: AYUV before ARGB32 on the EVR, whose substreams are YUV, ARGB32 before
// AYUV on the VMRs, which mix in RGB by default. S_OK at once when the pin is
// already connected.
HRESULT ConnectSubtitleOutput(IBaseFilter* renderer, CSubtitleOutputPin* pin);

}  // namespace zorvi
