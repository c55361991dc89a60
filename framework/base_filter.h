// Base of our DirectShow filters: IBaseFilter with its state, clock, graph and
// name, and IAMovieSetup over the filter's record in the module's factory
// table. The derived class owns the pins and hands them out by index.
#pragma once

#include <string>

#include <windows.h>
#include <strmif.h>

#include "framework/critsec.h"
#include "framework/unknown.h"

namespace zorvi {

class CBasePin;

class CBaseFilter : public CUnknown, public IBaseFilter, public IAMovieSetup {
 public:
  // `lock` is the filter lock: it guards state, clock and graph, and the
  // derived class normally makes it the pin lock of its pins as well.
  CBaseFilter(IUnknown* outer, CCritSec* lock, REFCLSID clsid);
  ~CBaseFilter() override;

  DECLARE_IUNKNOWN
  // IBaseFilter, IMediaFilter, IPersist, IAMovieSetup.
  STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

  // The pins, in order; GetPin may return null for an index it has no pin for.
  virtual int GetPinCount() = 0;
  virtual CBasePin* GetPin(int n) = 0;
  // Bumped whenever the set of pins changes; pin enumerators then report
  // VFW_E_ENUM_OUT_OF_SYNC.
  virtual LONG GetPinVersion() { return m_PinVersion; }
  void IncrementPinVersion() { InterlockedIncrement(&m_PinVersion); }

  // IPersist
  STDMETHODIMP GetClassID(CLSID* clsid) override;

  // IMediaFilter. Stop makes every connected pin inactive; Pause from stopped
  // makes every connected pin active (all under the filter lock, before the
  // state changes); Run pauses first when stopped, then runs every connected
  // pin. A derived filter overrides these for another state model.
  STDMETHODIMP Stop() override;
  STDMETHODIMP Pause() override;
  STDMETHODIMP Run(REFERENCE_TIME start) override;
  STDMETHODIMP GetState(DWORD milliseconds, FILTER_STATE* state) override;
  STDMETHODIMP SetSyncSource(IReferenceClock* clock) override;
  STDMETHODIMP GetSyncSource(IReferenceClock** clock) override;

  // IBaseFilter
  STDMETHODIMP EnumPins(IEnumPins** pins) override;
  STDMETHODIMP FindPin(LPCWSTR id, IPin** pin) override;
  STDMETHODIMP QueryFilterInfo(FILTER_INFO* info) override;
  // The graph is held without a reference (it holds the filter).
  STDMETHODIMP JoinFilterGraph(IFilterGraph* graph, LPCWSTR name) override;
  STDMETHODIMP QueryVendorInfo(LPWSTR* vendorInfo) override;

  // IAMovieSetup: the filter's own entry in the DirectShow filter category,
  // from the factory table row of its class ID; S_FALSE for a class the
  // module's table has no filter record for.
  STDMETHODIMP Register() override;
  STDMETHODIMP Unregister() override;

  // Helpers for derived filters and pins.
  CCritSec* FilterLock() const { return m_pLock; }
  FILTER_STATE State() const { return m_State; }
  bool IsStopped() const { return m_State == State_Stopped; }
  REFERENCE_TIME StartTime() const { return m_tStart; }
  IFilterGraph* Graph() const { return m_pGraph; }
  // The clock time minus the run start; VFW_E_NO_CLOCK without a clock.
  HRESULT StreamTime(REFERENCE_TIME* time);
  // Sends an event to the graph's event sink; EC_COMPLETE carries this filter.
  HRESULT NotifyEvent(long code, LONG_PTR param1, LONG_PTR param2);
  // Asks the graph to reconnect `pin` with `type` (or any type for null).
  HRESULT ReconnectPin(IPin* pin, const AM_MEDIA_TYPE* type);

 protected:
  // Calls Active, Inactive or Run on every connected pin; the first failure
  // is returned, after the others were called.
  HRESULT ActivateConnectedPins();
  HRESULT DeactivateConnectedPins();
  HRESULT RunConnectedPins(REFERENCE_TIME start);

  FILTER_STATE m_State = State_Stopped;
  IReferenceClock* m_pClock = nullptr;
  REFERENCE_TIME m_tStart = 0;
  CLSID m_clsid;
  CCritSec* const m_pLock;
  std::wstring m_name;
  IFilterGraph* m_pGraph = nullptr;
  IMediaEventSink* m_pSink = nullptr;
  volatile LONG m_PinVersion = 1;
};

}  // namespace zorvi
