#include "filter/renderer_link.h"

#include <d3d9.h>  // before vmr9.h, which needs its types
#include <dshow.h>
#include <evr.h>
#include <vmr9.h>

#include "filter/subtitle_output_pin.h"
#include "framework/com_ptr.h"
#include "framework/media_type.h"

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
  if (!video) return E_NOINTERFACE;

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
  // The video plays on either way; a refused stream count still fails the link.
  if (upstream) {
    const HRESULT reconnected = upstream->Connect(video.Get(), &videoType);
    if (SUCCEEDED(hr)) hr = reconnected;
  }
  return hr;
}

template HRESULT AddRendererStream(IEVRFilterConfig*);
template HRESULT AddRendererStream(IVMRFilterConfig9*);
template HRESULT AddRendererStream(IVMRFilterConfig*);

IBaseFilter* FindVideoRenderer(IFilterGraph* graph) {
  CComPtr<IEnumFilters> filters;
  if (graph == nullptr || FAILED(graph->EnumFilters(filters.Receive())) || !filters)
    return nullptr;
  CComPtr<IBaseFilter> filter;
  while (filters->Next(1, filter.Receive(), nullptr) == S_OK) {
    if (TakesExtraStream(filter.Get())) return filter.Detach();
  }
  return nullptr;
}

HRESULT ConnectSubtitleOutput(IBaseFilter* renderer, CSubtitleOutputPin* pin) {
  if (pin->IsConnected()) return S_OK;
  auto first = CComPtr<IPin>::Adopt(FindFirstInputPin(renderer));
  if (first) {
    AM_MEDIA_TYPE video{};
    HRESULT hr = first->ConnectionMediaType(&video);
    if (FAILED(hr)) return hr;
    hr = pin->SetupMediaType(video);
    FreeMediaType(video);
    if (FAILED(hr)) return hr;
  }

  CComPtr<IEnumPins> pins;
  if (FAILED(renderer->EnumPins(pins.Receive())) || !pins) return E_NOINTERFACE;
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
  return E_NOINTERFACE;
}

}  // namespace zorvi
