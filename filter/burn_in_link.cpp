/*
 * Splices a filter into the video connection of a DirectShow graph and takes it out again.
 * Insertion finds a renderer's connected video input, the pin feeding it and their media type, and
 * checks that type before the graph is changed; then it adds the filter and replaces the one
 * connection with two of the same type. Removal collects the neighbouring pins and the type first,
 * because a filter taken out of the graph has no connections left to ask about.
 */
#include "filter/burn_in_link.h"

#include <uuids.h>
#include <vfwmsgs.h>

#include "filter/burn_in_filter.h"
#include "framework/com_ptr.h"
#include "framework/graph_helpers.h"
#include "framework/media_type.h"
#include "platform/trace.h"

namespace zorvi {
namespace {

constexpr wchar_t kBurnInName[] = L"Zorvi Subtitle Burn-In";

// Returns the first pin in enumeration order with the wanted direction, or null when none matches
// or the pins cannot be enumerated.
CComPtr<IPin> PinOf(IBaseFilter* filter, PIN_DIRECTION wanted) {
  CComPtr<IEnumPins> pins;
  if (FAILED(filter->EnumPins(pins.Receive())) || !pins) return {};
  CComPtr<IPin> pin;
  while (pins->Next(1, pin.Receive(), nullptr) == S_OK) {
    PIN_DIRECTION direction;
    if (SUCCEEDED(pin->QueryDirection(&direction)) && direction == wanted) return pin;
  }
  return {};
}

CComPtr<IPin> PeerOf(IPin* pin) {
  CComPtr<IPin> peer;
  if (pin == nullptr || FAILED(pin->ConnectedTo(peer.Receive()))) return {};
  return peer;
}

bool ConnectionTypeOf(IPin* pin, CMediaType& type) {
  AM_MEDIA_TYPE connection{};
  if (FAILED(pin->ConnectionMediaType(&connection))) return false;
  type = connection;
  // ConnectionMediaType allocates the format block for its caller, so it is freed here once `type`
  // has been assigned.
  FreeMediaType(connection);
  return true;
}

// The connected video input of the first filter that renders: no output pin.
CComPtr<IPin> FindVideoRendererInput(IFilterGraph* graph, IBaseFilter* skip) {
  for (const auto& filter : GraphFilters(graph)) {
    // A filter with an output pin passes its video on, so it is not the end of the chain.
    if (filter.Get() == skip || PinOf(filter.Get(), PINDIR_OUTPUT)) continue;
    CComPtr<IEnumPins> pins;
    if (FAILED(filter->EnumPins(pins.Receive())) || !pins) continue;
    CComPtr<IPin> pin;
    while (pins->Next(1, pin.Receive(), nullptr) == S_OK) {
      CMediaType type;
      if (PeerOf(pin.Get()) && ConnectionTypeOf(pin.Get(), type) &&
          type.majortype == MEDIATYPE_Video)
        return pin;
    }
  }
  return {};
}

}  // namespace

HRESULT InsertBurnInFilter(IFilterGraph* graph, IBaseFilter* burnIn) {
  CComPtr<IPin> rendererInput = FindVideoRendererInput(graph, burnIn);
  // PeerOf accepts null, so a missing renderer ends in the same VFW_E_NOT_FOUND as a missing
  // connection.
  CComPtr<IPin> upstream = PeerOf(rendererInput.Get());
  CMediaType type;
  if (!upstream || !ConnectionTypeOf(rendererInput.Get(), type)) {
    platform::Trace(ZT("burn-in: no video renderer with a connected video input"));
    return VFW_E_NOT_FOUND;
  }
  BurnInFrame layout;
  if (!BurnInLayoutOf(type, layout)) {
    platform::Trace(ZT("burn-in: the video's frame format cannot be written"));
    return VFW_E_INVALID_MEDIA_TYPE;
  }
  HRESULT hr = graph->AddFilter(burnIn, kBurnInName);
  if (FAILED(hr)) return hr;
  CComPtr<IPin> input = PinOf(burnIn, PINDIR_INPUT);
  CComPtr<IPin> output = PinOf(burnIn, PINDIR_OUTPUT);
  // Disconnect breaks only the end it is given, so both pins need a call.
  graph->Disconnect(rendererInput.Get());
  graph->Disconnect(upstream.Get());
  // Renderer side first, so that the decoder is then offered the renderer's
  // own allocator through ours, as it was before.
  hr = graph->ConnectDirect(output.Get(), rendererInput.Get(), &type);
  if (SUCCEEDED(hr)) hr = graph->ConnectDirect(upstream.Get(), input.Get(), &type);
  if (FAILED(hr)) {
    platform::TraceResult(ZT("burn-in: the filter could not be connected"), hr);
    // Removing the filter also breaks whichever new connection was made, which frees both outer
    // pins for the direct one.
    graph->RemoveFilter(burnIn);
    const HRESULT restored = graph->ConnectDirect(upstream.Get(), rendererInput.Get(), &type);
    if (FAILED(restored))
      platform::TraceResult(ZT("burn-in: the video could not be connected again"), restored);
  }
  // This stays the insertion's failure even when the direct connection was restored.
  return hr;
}

bool IsInGraph(IBaseFilter* burnIn, IFilterGraph* graph) {
  if (burnIn == nullptr || graph == nullptr) return false;
  FILTER_INFO info{};
  if (FAILED(burnIn->QueryFilterInfo(&info))) return false;
  bool same = false;
  if (info.pGraph != nullptr) {
    // COM guarantees a stable identity only for IUnknown, so two interface pointers to one graph
    // are compared through it.
    auto mine = CComPtr<IUnknown>::Query(info.pGraph, IID_IUnknown);
    auto theirs = CComPtr<IUnknown>::Query(graph, IID_IUnknown);
    same = mine.Get() == theirs.Get();
    info.pGraph->Release();
  }
  return same;
}

void RemoveBurnInFilter(IFilterGraph* graph, IBaseFilter* burnIn) {
  if (!IsInGraph(burnIn, graph)) return;
  CComPtr<IPin> upstream = PeerOf(PinOf(burnIn, PINDIR_INPUT).Get());
  CComPtr<IPin> output = PinOf(burnIn, PINDIR_OUTPUT);
  CComPtr<IPin> downstream = PeerOf(output.Get());
  CMediaType type;
  const bool typed = downstream && ConnectionTypeOf(output.Get(), type);
  graph->RemoveFilter(burnIn);
  // With either side unconnected there is nothing to join, and the filter just stays removed.
  if (!upstream || !typed) return;
  const HRESULT hr = graph->ConnectDirect(upstream.Get(), downstream.Get(), &type);
  if (FAILED(hr)) platform::TraceResult(ZT("burn-in: the video could not be connected again"), hr);
}

}  // namespace zorvi
