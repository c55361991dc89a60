#include "filter/renderer_link.h"

#include <d3d9.h>  // before vmr9.h, which needs its types
#include <dshow.h>
#include <evr.h>
#include <vmr9.h>

#include "filter/subtitle_output_pin.h"
#include "framework/com_ptr.h"
#include "framework/media_type.h"
#include "platform/trace.h"

namespace zorvi {
namespace {

// The import libraries lack the EVR's configuration interface id.
constexpr IID kIidEvrFilterConfig = {
    0x83e91e85, 0x82c1, 0x4ea7, {0x80, 0x1d, 0x85, 0xdc, 0x50, 0xb7, 0x50, 0x86}};

// Offers the renderer one more stream through the first of the three
// configuration interfaces it has; true when it took it.
bool TakesExtraStream(IBaseFilter* filter) {
  if (auto evr = CComPtr<IEVRFilterConfig>::Query(filter, kIidEvrFilterConfig))
    return SUCCEEDED(AddRendererStream(evr.Get()));
  if (auto vmr9 = CComPtr<IVMRFilterConfig9>::Query(filter, IID_IVMRFilterConfig9))
    return SUCCEEDED(AddRendererStream(vmr9.Get()));
  if (auto vmr7 = CComPtr<IVMRFilterConfig>::Query(filter, IID_IVMRFilterConfig))
    return SUCCEEDED(AddRendererStream(vmr7.Get()));
  return false;
}

}  // namespace

IPin* FindFirstInputPin(IBaseFilter* filter) {
  CComPtr<IEnumPins> pins;
  if (filter == nullptr || FAILED(filter->EnumPins(pins.Receive())) || !pins) return nullptr;
  CComPtr<IPin> pin;
  while (pins->Next(1, pin.Receive(), nullptr) == S_OK) {
    PIN_DIRECTION direction;
    if (SUCCEEDED(pin->QueryDirection(&direction)) && direction == PINDIR_INPUT)
      return pin.Detach();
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

  CComPtr<IPin> upstream;
  CMediaType videoType;
  if (SUCCEEDED(video->ConnectedTo(upstream.Receive())) && upstream) {
    AM_MEDIA_TYPE connection{};
    if (SUCCEEDED(video->ConnectionMediaType(&connection))) {
      videoType = connection;
      FreeMediaType(connection);
    }
    video->Disconnect();
    upstream->Disconnect();
  }

  DWORD streams = 0;
  if (FAILED(config->GetNumberOfStreams(&streams))) streams = 0;
  HRESULT hr = config->SetNumberOfStreams(streams + 1 < 2 ? 2 : streams + 1);
  if (FAILED(hr))
    platform::TraceResult(ZT("renderer link: the renderer refused another stream"), hr);
  // The video plays on either way; a refused stream count still fails the link.
  if (upstream) {
    const HRESULT reconnected = upstream->Connect(video.Get(), &videoType);
    if (FAILED(reconnected))
      platform::TraceResult(ZT("renderer link: the video could not be connected again"),
                            reconnected);
    if (SUCCEEDED(hr)) hr = reconnected;
  }
  return hr;
}

template HRESULT AddRendererStream(IEVRFilterConfig*);
template HRESULT AddRendererStream(IVMRFilterConfig9*);
template HRESULT AddRendererStream(IVMRFilterConfig*);

IBaseFilter* FindVideoRenderer(IFilterGraph* graph) {
  CComPtr<IEnumFilters> filters;
  if (graph != nullptr && SUCCEEDED(graph->EnumFilters(filters.Receive())) && filters) {
    CComPtr<IBaseFilter> filter;
    while (filters->Next(1, filter.Receive(), nullptr) == S_OK) {
      if (TakesExtraStream(filter.Get())) return filter.Detach();
    }
  }
  platform::Trace(ZT("renderer link: no EVR, VMR-9 or VMR-7 in the graph took another stream"));
  return nullptr;
}

HRESULT ConnectSubtitleOutput(IBaseFilter* renderer, CSubtitleOutputPin* pin) {
  if (pin->IsConnected()) return S_OK;
  auto first = CComPtr<IPin>::Adopt(FindFirstInputPin(renderer));
  if (first) {
    AM_MEDIA_TYPE video{};
    HRESULT hr = first->ConnectionMediaType(&video);
    if (FAILED(hr)) {
      platform::TraceResult(ZT("renderer link: the video input has no connection type"), hr);
      return hr;
    }
    hr = pin->SetupMediaType(video);
    FreeMediaType(video);
    if (FAILED(hr)) {
      platform::TraceResult(ZT("renderer link: the video's frame format cannot carry the overlay"),
                            hr);
      return hr;
    }
  }

  CComPtr<IEnumPins> pins;
  if (SUCCEEDED(renderer->EnumPins(pins.Receive())) && pins) {
    CComPtr<IPin> candidate;
    while (pins->Next(1, candidate.Receive(), nullptr) == S_OK) {
      if (candidate.Get() == first.Get()) continue;
      for (int position = 0;; ++position) {
        CMediaType type;
        if (pin->GetMediaType(position, &type) != S_OK) break;
        const HRESULT hr = pin->Connect(candidate.Get(), &type);
        if (SUCCEEDED(hr)) return hr;
      }
    }
  }
  platform::Trace(ZT("renderer link: no renderer input after the video's took the overlay"));
  return E_NOINTERFACE;
}

}  // namespace zorvi
