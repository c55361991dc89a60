/*
 * Carries a DirectShow filter through its stopped, paused and running states and passes each
 * change on to the connected pins that the derived class supplies by index. Run goes through Pause
 * when stopped, and Pause activates the pins, so a pin sees Active before Run. State changes, the
 * clock and the graph are written under the filter lock, which is held while the pins are called.
 * The clock and the run start together give the stream time, and the graph's event sink, looked up
 * on joining, receives the filter's events.
 */
#include "framework/base_filter.h"

#include "framework/class_factory.h"
#include "framework/server_registration.h"

#include <cwchar>

#include <control.h>
#include <evcode.h>
#include <vfwmsgs.h>

#include "framework/base_pin.h"
#include "framework/enumerators.h"
#include "framework/exception_guard.h"

namespace zorvi {

CBaseFilter::CBaseFilter(IUnknown* outer, CCritSec* lock, REFCLSID clsid)
    : CUnknown(outer), m_clsid(clsid), m_pLock(lock) {}

// Only the clock is released: the graph and its event sink are held without references.
CBaseFilter::~CBaseFilter() {
  if (m_pClock != nullptr) m_pClock->Release();
}

STDMETHODIMP CBaseFilter::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  if (riid == IID_IBaseFilter) return GetInterface(static_cast<IBaseFilter*>(this), ppv);
  if (riid == IID_IMediaFilter) return GetInterface(static_cast<IMediaFilter*>(this), ppv);
  if (riid == IID_IPersist) return GetInterface(static_cast<IPersist*>(this), ppv);
  if (riid == IID_IAMovieSetup) return GetInterface(static_cast<IAMovieSetup*>(this), ppv);
  return CUnknown::NonDelegatingQueryInterface(riid, ppv);
}

STDMETHODIMP CBaseFilter::Register() {
  const AMOVIESETUP_FILTER* record = FindFilterSetup(m_clsid);
  return record != nullptr ? RegisterFilterSetup(*record) : S_FALSE;
}

STDMETHODIMP CBaseFilter::Unregister() {
  return FindFilterSetup(m_clsid) != nullptr ? UnregisterFilterSetup(m_clsid) : S_FALSE;
}

STDMETHODIMP CBaseFilter::GetClassID(CLSID* clsid) {
  if (clsid == nullptr) return E_POINTER;
  *clsid = m_clsid;
  return S_OK;
}

// A failing pin does not stop the loop, and only the first failure is kept: pins answering S_OK,
// E_FAIL and E_OUTOFMEMORY give E_FAIL. Success codes such as S_FALSE come back as S_OK. The two
// loops below work the same way.
HRESULT CBaseFilter::ActivateConnectedPins() {
  HRESULT result = S_OK;
  const int count = GetPinCount();
  for (int i = 0; i < count; ++i) {
    CBasePin* pin = GetPin(i);
    if (pin == nullptr || !pin->IsConnected()) continue;
    const HRESULT hr = pin->Active();
    if (FAILED(hr) && SUCCEEDED(result)) result = hr;
  }
  return result;
}

HRESULT CBaseFilter::DeactivateConnectedPins() {
  HRESULT result = S_OK;
  const int count = GetPinCount();
  for (int i = 0; i < count; ++i) {
    CBasePin* pin = GetPin(i);
    if (pin == nullptr || !pin->IsConnected()) continue;
    const HRESULT hr = pin->Inactive();
    if (FAILED(hr) && SUCCEEDED(result)) result = hr;
  }
  return result;
}

HRESULT CBaseFilter::RunConnectedPins(REFERENCE_TIME start) {
  HRESULT result = S_OK;
  const int count = GetPinCount();
  for (int i = 0; i < count; ++i) {
    CBasePin* pin = GetPin(i);
    if (pin == nullptr || !pin->IsConnected()) continue;
    const HRESULT hr = pin->Run(start);
    if (FAILED(hr) && SUCCEEDED(result)) result = hr;
  }
  return result;
}

STDMETHODIMP CBaseFilter::Stop() {
  CAutoLock lock(m_pLock);
  HRESULT hr = S_OK;
  // Inactive is called with the filter lock held, so a pin that waits there for its worker needs a
  // worker that can finish without this lock. A failure is returned, but the filter still counts
  // as stopped.
  if (m_State != State_Stopped) hr = DeactivateConnectedPins();
  m_State = State_Stopped;
  return hr;
}

STDMETHODIMP CBaseFilter::Pause() {
  CAutoLock lock(m_pLock);
  if (m_State == State_Stopped) {
    const HRESULT hr = ActivateConnectedPins();
    if (FAILED(hr)) {
      // Half-started pins must not stream while the filter reports stopped.
      DeactivateConnectedPins();
      return hr;
    }
  }
  m_State = State_Paused;
  return S_OK;
}

STDMETHODIMP CBaseFilter::Run(REFERENCE_TIME start) {
  CAutoLock lock(m_pLock);
  if (m_State == State_Stopped) {
    // Pause takes the filter lock a second time on this thread, so the lock must be recursive.
    const HRESULT hr = Pause();
    if (FAILED(hr)) return hr;
  }
  // Set before the pins run, so that a pin asking for StreamTime from its Run already measures
  // from the new start. If a pin then fails, the state stays as it was, which is paused when the
  // filter came from stopped.
  m_tStart = start;
  const HRESULT hr = RunConnectedPins(start);
  if (FAILED(hr)) return hr;
  m_State = State_Running;
  return S_OK;
}

// The time-out is ignored because Stop, Pause and Run finish their work before they return,
// leaving no pending transition to wait for.
STDMETHODIMP CBaseFilter::GetState(DWORD /*milliseconds*/, FILTER_STATE* state) {
  if (state == nullptr) return E_POINTER;
  *state = m_State;
  return S_OK;
}

STDMETHODIMP CBaseFilter::SetSyncSource(IReferenceClock* clock) {
  CAutoLock lock(m_pLock);
  // The new clock gains its reference before the old one loses its own; if both are the same
  // object, the reverse order could destroy it.
  if (clock != nullptr) clock->AddRef();
  if (m_pClock != nullptr) m_pClock->Release();
  m_pClock = clock;
  return S_OK;
}

STDMETHODIMP CBaseFilter::GetSyncSource(IReferenceClock** clock) {
  if (clock == nullptr) return E_POINTER;
  CAutoLock lock(m_pLock);
  *clock = m_pClock;
  if (m_pClock != nullptr) m_pClock->AddRef();
  return S_OK;
}

STDMETHODIMP CBaseFilter::EnumPins(IEnumPins** pins) {
  return CEnumPins::Create(this, nullptr, pins);
}

STDMETHODIMP CBaseFilter::FindPin(LPCWSTR id, IPin** pin) {
  if (id == nullptr || pin == nullptr) return E_POINTER;
  *pin = nullptr;
  CAutoLock lock(m_pLock);
  const int count = GetPinCount();
  for (int i = 0; i < count; ++i) {
    CBasePin* candidate = GetPin(i);
    // The first pin with this name wins, so names must be unique within a filter for each pin to
    // be found. The caller owns the reference added below.
    if (candidate != nullptr && candidate->Name() == id) {
      *pin = candidate;
      candidate->AddRef();
      return S_OK;
    }
  }
  return VFW_E_NOT_FOUND;
}

STDMETHODIMP CBaseFilter::QueryFilterInfo(FILTER_INFO* info) {
  if (info == nullptr) return E_POINTER;
  CAutoLock lock(m_pLock);
  // Longer names are cut to leave room for the terminator: with MAX_FILTER_NAME at 128, at most
  // 127 characters are copied.
  const size_t length = m_name.size() < MAX_FILTER_NAME - 1 ? m_name.size() : MAX_FILTER_NAME - 1;
  wmemcpy(info->achName, m_name.c_str(), length);
  info->achName[length] = L'\0';
  info->pGraph = m_pGraph;
  // The caller gets a reference of its own and must release it, although the filter itself holds
  // none.
  if (m_pGraph != nullptr) m_pGraph->AddRef();
  return S_OK;
}

STDMETHODIMP CBaseFilter::JoinFilterGraph(IFilterGraph* graph, LPCWSTR name) {
  // The name first: without memory for it nothing changes.
  std::wstring newName;
  const HRESULT named = GuardResult([&] {
    if (name != nullptr) newName = name;
    return S_OK;
  });
  if (FAILED(named)) return named;
  CAutoLock lock(m_pLock);
  m_pGraph = graph;
  m_pSink = nullptr;
  if (graph != nullptr) {
    // Kept without a reference, like the graph itself.
    if (SUCCEEDED(graph->QueryInterface(IID_IMediaEventSink, reinterpret_cast<void**>(&m_pSink)))) {
      m_pSink->Release();
    } else {
      m_pSink = nullptr;
    }
  }
  // A swap needs no memory, so nothing can fail once the graph has been stored. The old name is
  // freed when newName goes out of scope, after the lock is released.
  m_name.swap(newName);
  return S_OK;
}

STDMETHODIMP CBaseFilter::QueryVendorInfo(LPWSTR* vendorInfo) {
  if (vendorInfo == nullptr) return E_POINTER;
  *vendorInfo = nullptr;
  return E_NOTIMPL;
}

HRESULT CBaseFilter::StreamTime(REFERENCE_TIME* time) {
  if (time == nullptr) return E_POINTER;
  IReferenceClock* clock = m_pClock;
  if (clock == nullptr) return VFW_E_NO_CLOCK;
  const HRESULT hr = clock->GetTime(time);
  if (FAILED(hr)) return hr;
  *time -= m_tStart;
  return S_OK;
}

HRESULT CBaseFilter::NotifyEvent(long code, LONG_PTR param1, LONG_PTR param2) {
  IMediaEventSink* sink = m_pSink;
  if (sink == nullptr) return E_NOTIMPL;
  // The graph tells from this pointer which filter has finished. A sender that passes its own
  // non-zero value keeps it.
  if (code == EC_COMPLETE && param2 == 0) {
    param2 = reinterpret_cast<LONG_PTR>(static_cast<IBaseFilter*>(this));
  }
  return sink->Notify(code, param1, param2);
}

HRESULT CBaseFilter::ReconnectPin(IPin* pin, const AM_MEDIA_TYPE* type) {
  if (m_pGraph == nullptr) return E_NOINTERFACE;
  IFilterGraph2* graph2 = nullptr;
  if (SUCCEEDED(m_pGraph->QueryInterface(IID_IFilterGraph2, reinterpret_cast<void**>(&graph2)))) {
    const HRESULT hr = graph2->ReconnectEx(pin, type);
    graph2->Release();
    return hr;
  }
  // The older Reconnect call has no parameter for a type, so a request for a certain type is
  // refused rather than carried out without it.
  if (type != nullptr) return E_NOINTERFACE;
  return m_pGraph->Reconnect(pin);
}

}  // namespace zorvi
