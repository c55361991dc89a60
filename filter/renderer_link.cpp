/*
 * Gets a free input besides the video's on an EVR or VMR and connects the overlay pin to it.
 * FindVideoRenderer offers each filter of the graph to AddRendererStream, which settles for a free
 * input or raises the stream count, taking the video off the renderer for that moment.
 * ConnectSubtitleOutput comes afterwards: it prepares the pin with the video's connection type and
 * tries the inputs behind the video's. Throughout, the renderer's first input pin is taken to be
 * the video's. Raw pin, filter and graph pointers that are returned carry a reference, which the
 * callers adopt.
 */
#include "filter/renderer_link.h"

#include <d3d9.h>  // before vmr9.h, which needs its types
#include <dshow.h>
#include <evr.h>
#include <vmr9.h>

#include "filter/subtitle_output_pin.h"
#include "framework/com_ptr.h"
#include "framework/graph_helpers.h"
#include "framework/media_type.h"
#include "platform/trace.h"

namespace zorvi {
namespace {

// The import libraries lack the EVR's configuration interface id.
constexpr IID kIidEvrFilterConfig = {
    0x83e91e85, 0x82c1, 0x4ea7, {0x80, 0x1d, 0x85, 0xdc, 0x50, 0xb7, 0x50, 0x86}};

// The stream count that lets the video share the renderer.
constexpr DWORD kVideoAndOverlay = 2;

// Offers the renderer the overlay stream through the first of the three
// configuration interfaces it has; true when it has an input for it.
bool TakesExtraStream(IBaseFilter* filter) {
  // The first interface found decides: when AddRendererStream fails on it, the later ones are not
  // tried for this filter.
  if (auto evr = CComPtr<IEVRFilterConfig>::Query(filter, kIidEvrFilterConfig))
    return SUCCEEDED(AddRendererStream(evr.Get()));
  if (auto vmr9 = CComPtr<IVMRFilterConfig9>::Query(filter, IID_IVMRFilterConfig9))
    return SUCCEEDED(AddRendererStream(vmr9.Get()));
  if (auto vmr7 = CComPtr<IVMRFilterConfig>::Query(filter, IID_IVMRFilterConfig))
    return SUCCEEDED(AddRendererStream(vmr7.Get()));
  return false;
}

bool IsInput(IPin* pin) {
  PIN_DIRECTION direction;
  return SUCCEEDED(pin->QueryDirection(&direction)) && direction == PINDIR_INPUT;
}

bool IsConnected(IPin* pin) {
  CComPtr<IPin> peer;
  return SUCCEEDED(pin->ConnectedTo(peer.Receive())) && peer;
}

// The graph `filter` belongs to (a reference), or null.
IFilterGraph* GraphOf(IBaseFilter* filter) {
  FILTER_INFO info{};
  if (filter == nullptr || FAILED(filter->QueryFilterInfo(&info))) return nullptr;
  // QueryFilterInfo has added a reference to the graph, and it passes to the caller unchanged.
  return info.pGraph;
}

bool AnyInputConnected(IBaseFilter* filter) {
  CComPtr<IEnumPins> pins;
  if (FAILED(filter->EnumPins(pins.Receive())) || !pins) return false;
  CComPtr<IPin> pin;
  while (pins->Next(1, pin.Receive(), nullptr) == S_OK) {
    if (IsInput(pin.Get()) && IsConnected(pin.Get())) return true;
  }
  return false;
}

// The video connection of a renderer input, undone through the graph for as
// long as the object lives and remade with the type it had.
class CVideoDetour {
 public:
  // Without a peer `upstream_` stays null, nothing is disconnected and Restore has nothing to do.
  // Otherwise the type is read before the disconnect, since an unconnected pin has no connection
  // type to give.
  CVideoDetour(IFilterGraph* graph, IPin* video) : graph_(graph), video_(video) {
    if (FAILED(video->ConnectedTo(upstream_.Receive())) || !upstream_) return;
    AM_MEDIA_TYPE connection{};
    if (SUCCEEDED(video->ConnectionMediaType(&connection))) {
      type_ = connection;
      FreeMediaType(connection);
    }
    graph_->Disconnect(video);
    graph_->Disconnect(upstream_.Get());
  }
  CVideoDetour(const CVideoDetour&) = delete;
  CVideoDetour& operator=(const CVideoDetour&) = delete;

  // Reconnects the video; S_OK when there was nothing to reconnect.
  HRESULT Restore() {
    if (!upstream_) return S_OK;
    const HRESULT hr = graph_->ConnectDirect(upstream_.Get(), video_, &type_);
    // Forgetting the peer makes a second Restore do nothing, so a caller can restore early to get
    // the result and the destructor will not connect again.
    upstream_.Reset();
    if (FAILED(hr))
      platform::TraceResult(ZT("renderer link: the video could not be connected again"), hr);
    return hr;
  }
  ~CVideoDetour() { Restore(); }

 private:
  IFilterGraph* const graph_;
  // Both pointers are borrowed, so their owners must outlive the detour; AddRendererStream
  // declares its own smart pointers before it for that reason.
  IPin* const video_;
  CComPtr<IPin> upstream_;
  CMediaType type_;
};

// The stream count a renderer reports, with a VMR that is not mixing yet
// counted as its one video stream; false when the count cannot be read.
template <class Config>
bool ReadStreamCount(Config* config, DWORD& streams, HRESULT& hr) {
  streams = 0;
  hr = config->GetNumberOfStreams(&streams);
  if (hr == VFW_E_VMR_NOT_IN_MIXER_MODE) {
    // Counted as one stream, such a VMR stays below kVideoAndOverlay and goes on to have its count
    // raised.
    streams = 1;
    hr = S_OK;
  }
  return SUCCEEDED(hr);
}

}  // namespace

IPin* FindFirstInputPin(IBaseFilter* filter) {
  CComPtr<IEnumPins> pins;
  if (filter == nullptr || FAILED(filter->EnumPins(pins.Receive())) || !pins) return nullptr;
  CComPtr<IPin> pin;
  while (pins->Next(1, pin.Receive(), nullptr) == S_OK) {
    if (IsInput(pin.Get())) return pin.Detach();
  }
  return nullptr;
}

IPin* FindFreeInputPin(IBaseFilter* filter, IPin* video) {
  CComPtr<IEnumPins> pins;
  if (filter == nullptr || FAILED(filter->EnumPins(pins.Receive())) || !pins) return nullptr;
  // Pins enumerated before `video` are passed over; with a null `video` every pin is considered.
  bool afterVideo = video == nullptr;
  CComPtr<IPin> pin;
  while (pins->Next(1, pin.Receive(), nullptr) == S_OK) {
    if (pin.Get() == video) {
      afterVideo = true;
    } else if (afterVideo && IsInput(pin.Get()) && !IsConnected(pin.Get())) {
      return pin.Detach();
    }
  }
  return nullptr;
}

template <class Config>
HRESULT AddRendererStream(Config* config) {
  auto renderer = CComPtr<IBaseFilter>::Query(config, IID_IBaseFilter);
  auto video = CComPtr<IPin>::Adopt(FindFirstInputPin(renderer.Get()));
  if (!video) {
    platform::Trace(ZT("renderer link: the renderer has no video input"));
    return E_NOINTERFACE;
  }
  // Only the existence of a free pin matters here; the temporary gives its reference back at once.
  if (CComPtr<IPin>::Adopt(FindFreeInputPin(renderer.Get(), video.Get()))) return S_OK;

  DWORD streams = 0;
  HRESULT hr = S_OK;
  if (!ReadStreamCount(config, streams, hr)) {
    platform::TraceResult(ZT("renderer link: the renderer does not tell its stream count"), hr);
    return hr;
  }
  // A count of 1 goes on to be raised to 2. A count of 2 or more without a free input ends here,
  // before the video has been disconnected.
  if (streams >= kVideoAndOverlay) {
    platform::Trace(ZT("renderer link: the renderer's streams are configured and all taken"));
    return VFW_E_WRONG_STATE;
  }
  auto graph = CComPtr<IFilterGraph>::Adopt(GraphOf(renderer.Get()));
  if (!graph) return E_UNEXPECTED;

  // From here on each return reconnects the video, through Restore or the destructor.
  CVideoDetour detour(graph.Get(), video.Get());
  // The video is off by now, so a connected input belongs to some other stream, and the count may
  // only be set while no input is connected.
  if (AnyInputConnected(renderer.Get())) {
    platform::Trace(ZT("renderer link: another input of the renderer is connected"));
    return VFW_E_WRONG_STATE;
  }
  hr = config->SetNumberOfStreams(kVideoAndOverlay);
  if (FAILED(hr))
    platform::TraceResult(ZT("renderer link: the renderer refused another stream"), hr);
  // The video plays on either way; a refused stream count still fails the link.
  const HRESULT reconnected = detour.Restore();
  return FAILED(hr) ? hr : reconnected;
}

// The template's body is visible only in this source file, so the three configuration interfaces
// are instantiated here for callers elsewhere.
template HRESULT AddRendererStream(IEVRFilterConfig*);
template HRESULT AddRendererStream(IVMRFilterConfig9*);
template HRESULT AddRendererStream(IVMRFilterConfig*);

IBaseFilter* FindVideoRenderer(IFilterGraph* graph) {
  for (auto& filter : GraphFilters(graph)) {
    // Asking can already change the renderer's stream count. A filter that fails is passed over
    // and the search goes on with the next.
    if (TakesExtraStream(filter.Get())) return filter.Detach();
  }
  platform::Trace(ZT("renderer link: no EVR, VMR-9 or VMR-7 in the graph took another stream"));
  return nullptr;
}

namespace {

// Tries the pin's frame formats on `input` in the renderer's preferred order.
HRESULT ConnectOverlayTo(IFilterGraph* graph, CSubtitleOutputPin* pin, IPin* input, bool yuvFirst) {
  // This is the result when the pin offers neither format; otherwise the last refusal is returned.
  HRESULT hr = VFW_E_NO_ACCEPTABLE_TYPES;
  // Position 0 is the YUV format and position 1 the RGB one, so the order is 0, 1 for the EVR and
  // 1, 0 for a VMR.
  const int order[] = {yuvFirst ? 0 : 1, yuvFirst ? 1 : 0};
  for (const int position : order) {
    CMediaType type;
    if (pin->GetMediaType(position, &type) != S_OK) continue;
    hr = graph->ConnectDirect(pin, input, &type);
    if (SUCCEEDED(hr)) return hr;
  }
  return hr;
}

HRESULT SetupOverlayFormat(IPin* video, CSubtitleOutputPin* pin) {
  AM_MEDIA_TYPE type{};
  HRESULT hr = video->ConnectionMediaType(&type);
  if (FAILED(hr)) {
    platform::TraceResult(ZT("renderer link: the video input has no connection type"), hr);
    return hr;
  }
  // The pin has to know the video's format before ConnectOverlayTo asks it for media types.
  hr = pin->SetupMediaType(type);
  FreeMediaType(type);
  if (FAILED(hr))
    platform::TraceResult(ZT("renderer link: the video's frame format cannot carry the overlay"),
                          hr);
  return hr;
}

}  // namespace

HRESULT ConnectSubtitleOutput(IBaseFilter* renderer, CSubtitleOutputPin* pin) {
  if (pin->IsConnected()) return S_OK;
  auto video = CComPtr<IPin>::Adopt(FindFirstInputPin(renderer));
  if (video) {
    const HRESULT hr = SetupOverlayFormat(video.Get(), pin);
    if (FAILED(hr)) return hr;
  }
  auto graph = CComPtr<IFilterGraph>::Adopt(GraphOf(renderer));
  if (!graph) return E_UNEXPECTED;
  // Only the presence of the interface counts: it marks the renderer as an EVR.
  const bool yuvFirst = static_cast<bool>(CComPtr<IUnknown>::Query(renderer, kIidEvrFilterConfig));

  CComPtr<IEnumPins> pins;
  if (SUCCEEDED(renderer->EnumPins(pins.Receive())) && pins) {
    // When no video input was found, no pin has to be waited for and each free input is a
    // candidate.
    bool afterVideo = !video;
    CComPtr<IPin> candidate;
    while (pins->Next(1, candidate.Receive(), nullptr) == S_OK) {
      if (candidate.Get() == video.Get()) {
        afterVideo = true;
        continue;
      }
      if (!afterVideo || !IsInput(candidate.Get()) || IsConnected(candidate.Get())) continue;
      const HRESULT hr = ConnectOverlayTo(graph.Get(), pin, candidate.Get(), yuvFirst);
      // A refusal by one input is not final; the loop moves on to the next free one.
      if (SUCCEEDED(hr)) return hr;
    }
  }
  platform::Trace(ZT("renderer link: no free renderer input after the video's took the overlay"));
  return E_NOINTERFACE;
}

}  // namespace zorvi
