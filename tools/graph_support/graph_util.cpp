/*
 * Supplies the parts a graph test needs around the code under test: media samples made by hand, a
 * time limit, graph creation, pin lookup and waits with a timeout. CSampleSupply and CWatchdog tie
 * their resources to a scope, while the free functions pass on the HRESULT of the call that
 * decided the outcome.
 */
#include "tools/graph_support/graph_util.h"

#include <cstdio>

#include <uuids.h>

#include "framework/mem_allocator.h"

namespace zorvi::test {

CSampleSupply::CSampleSupply() : m_allocator(CMemAllocator::Create()) {
  // Two buffers of 64 bytes, alignment 1, no prefix. The size must be set before Commit, since a
  // committed allocator refuses changes.
  ALLOCATOR_PROPERTIES request = {2, 64, 1, 0};
  ALLOCATOR_PROPERTIES actual = {};
  m_allocator->SetProperties(&request, &actual);
  m_allocator->Commit();
}

CSampleSupply::~CSampleSupply() {
  m_allocator->Decommit();
  m_allocator->Release();
}

ComPtr<IMediaSample> CSampleSupply::Sample(const AM_MEDIA_TYPE* changedType) {
  ComPtr<IMediaSample> sample;
  if (FAILED(m_allocator->GetBuffer(&sample, nullptr, nullptr, 0))) return nullptr;
  REFERENCE_TIME start = 0;
  // Times count 100 ns units, so 100000 is 10 ms.
  REFERENCE_TIME stop = 100000;
  sample->SetTime(&start, &stop);
  if (changedType != nullptr) sample->SetMediaType(const_cast<AM_MEDIA_TYPE*>(changedType));
  return sample;
}

CWatchdog::CWatchdog(DWORD milliseconds, const char* what)
    : m_done(CreateEventW(nullptr, TRUE, FALSE, nullptr)),
      m_milliseconds(milliseconds),
      m_what(what) {
  // Started in the body, after the members are set, because Watch reads them at once. The text
  // behind `what` is not copied and must outlive the object.
  m_thread = CreateThread(nullptr, 0, &CWatchdog::Watch, this, 0, nullptr);
}

CWatchdog::~CWatchdog() {
  SetEvent(m_done);
  if (m_thread != nullptr) {
    // The thread uses m_done and this object, so it must have ended before either goes away.
    WaitForSingleObject(m_thread, INFINITE);
    CloseHandle(m_thread);
  }
  CloseHandle(m_done);
}

DWORD WINAPI CWatchdog::Watch(void* self) {
  auto* watchdog = static_cast<CWatchdog*>(self);
  if (WaitForSingleObject(watchdog->m_done, watchdog->m_milliseconds) == WAIT_TIMEOUT) {
    std::fprintf(stderr, "watchdog: %s did not finish within %lu ms\n", watchdog->m_what,
                 static_cast<unsigned long>(watchdog->m_milliseconds));
    std::fflush(stderr);
    // Ends the process without running destructors, which could wait on the same deadlock; hence
    // the explicit flush before it.
    TerminateProcess(GetCurrentProcess(), 3);
  }
  return 0;
}

HRESULT CreateFilterGraph(ComPtr<IGraphBuilder>* graph) {
  return CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                          reinterpret_cast<void**>(graph->ReleaseAndGetAddressOf()));
}

ComPtr<IPin> FindPin(IBaseFilter* filter, PIN_DIRECTION direction, int index) {
  ComPtr<IEnumPins> pins;
  if (FAILED(filter->EnumPins(&pins))) return nullptr;
  ComPtr<IPin> pin;
  while (pins->Next(1, pin.ReleaseAndGetAddressOf(), nullptr) == S_OK) {
    PIN_DIRECTION found;
    // The index counts down on pins of the wanted direction alone. With index 1, the first match
    // lowers it to 0 and the second is returned.
    if (SUCCEEDED(pin->QueryDirection(&found)) && found == direction && index-- == 0) return pin;
  }
  return nullptr;
}

HRESULT WaitForGraphState(IGraphBuilder* graph, OAFilterState* state, DWORD milliseconds) {
  ComPtr<IMediaControl> control;
  HRESULT hr =
      graph->QueryInterface(IID_IMediaControl, reinterpret_cast<void**>(control.GetAddressOf()));
  if (FAILED(hr)) return hr;
  return control->GetState(static_cast<LONG>(milliseconds), state);
}

HRESULT WaitForCompletion(IGraphBuilder* graph, DWORD milliseconds, long* code) {
  ComPtr<IMediaEvent> events;
  HRESULT hr =
      graph->QueryInterface(IID_IMediaEvent, reinterpret_cast<void**>(events.GetAddressOf()));
  if (FAILED(hr)) return hr;
  return events->WaitForCompletion(static_cast<LONG>(milliseconds), code);
}

}  // namespace zorvi::test
