// Base of our pins: IPin with type negotiation and IQualityControl. A pin
// shares the lifetime of its filter (its AddRef and Release are the
// filter's); the filter deletes it.
#pragma once

#include <string>

#include <windows.h>
#include <strmif.h>

#include "framework/base_filter.h"
#include "framework/critsec.h"
#include "framework/media_type.h"
#include "framework/unknown.h"

namespace zorvi {

class CBasePin : public CUnknown, public IPin, public IQualityControl {
 public:
  // `lock` is the pin lock, normally the filter lock: connection changes and
  // ConnectionMediaType run under it.
  CBasePin(CBaseFilter* filter, CCritSec* lock, LPCWSTR name, PIN_DIRECTION direction);
  ~CBasePin() override;

  DECLARE_IUNKNOWN
  // IPin, IQualityControl.
  STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;
  STDMETHODIMP_(ULONG) NonDelegatingAddRef() override;
  STDMETHODIMP_(ULONG) NonDelegatingRelease() override;

  // The operations a derived pin overrides, in slot order.
  // S_OK accepts the type; anything else refuses it. Called with the pin lock.
  virtual HRESULT CheckMediaType(const CMediaType* type) = 0;
  // Stores the agreed type in m_mt. Called with the pin lock.
  virtual HRESULT SetMediaType(const CMediaType* type);
  // The preferred type at `position`: S_OK, or VFW_S_NO_MORE_ITEMS past the end
  // (the base offers none).
  virtual HRESULT GetMediaType(int position, CMediaType* type);
  // Checks that `pin` can be our peer (opposite direction); pin lock held.
  virtual HRESULT CheckConnect(IPin* pin);
  // The connection is agreed; a failure undoes it. Pin lock held.
  virtual HRESULT CompleteConnect(IPin* receivePin);
  // Undoes CheckConnect and CompleteConnect. Pin lock held.
  virtual HRESULT BreakConnect();
  // Streaming starts (stopped to paused) or ends (to stopped); called by the
  // filter with the filter lock held, before its state changes.
  virtual HRESULT Active();
  virtual HRESULT Inactive();
  // The filter runs from `start` (reference time of stream time zero).
  virtual HRESULT Run(REFERENCE_TIME start);

  virtual LONG GetMediaTypeVersion() { return m_TypeVersion; }

  bool IsConnected() const { return m_Connected != nullptr; }
  // The peer, without a reference; null while unconnected.
  IPin* GetConnected() const { return m_Connected; }
  const CMediaType& CurrentMediaType() const { return m_mt; }
  PIN_DIRECTION Direction() const { return m_dir; }
  const std::wstring& Name() const { return m_name; }
  CBaseFilter* Filter() const { return m_pFilter; }
  bool IsStopped() const { return m_pFilter->IsStopped(); }

  // IPin. Connect is for output pins and ReceiveConnection for input pins;
  // both refuse while the filter is not stopped.
  STDMETHODIMP Connect(IPin* receivePin, const AM_MEDIA_TYPE* type) override;
  STDMETHODIMP ReceiveConnection(IPin* connector, const AM_MEDIA_TYPE* type) override;
  STDMETHODIMP Disconnect() override;
  STDMETHODIMP ConnectedTo(IPin** pin) override;
  STDMETHODIMP ConnectionMediaType(AM_MEDIA_TYPE* type) override;
  STDMETHODIMP QueryPinInfo(PIN_INFO* info) override;
  STDMETHODIMP QueryDirection(PIN_DIRECTION* direction) override;
  STDMETHODIMP QueryId(LPWSTR* id) override;
  STDMETHODIMP QueryAccept(const AM_MEDIA_TYPE* type) override;
  STDMETHODIMP EnumMediaTypes(IEnumMediaTypes** types) override;
  STDMETHODIMP QueryInternalConnections(IPin** pins, ULONG* count) override;
  STDMETHODIMP EndOfStream() override;
  STDMETHODIMP NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) override;

  // IQualityControl: passed to the sink set with SetSink, if any.
  STDMETHODIMP Notify(IBaseFilter* self, Quality quality) override;
  STDMETHODIMP SetSink(IQualityControl* sink) override;

 protected:
  // One connection attempt with one type; undoes everything on failure.
  HRESULT AttemptConnection(IPin* receivePin, const CMediaType* type);
  // Tries the receiver's types, then ours, each matching `partial`.
  HRESULT NegotiateMediaType(IPin* receivePin, const CMediaType* partial);
  HRESULT TryReceiverTypes(IPin* receivePin, const CMediaType* partial);
  HRESULT TryOwnTypes(IPin* receivePin, const CMediaType* partial);
  void DropConnection();

  std::wstring m_name;
  CBaseFilter* const m_pFilter;
  CCritSec* const m_pLock;
  const PIN_DIRECTION m_dir;
  IPin* m_Connected = nullptr;
  CMediaType m_mt;
  REFERENCE_TIME m_tStart = 0;  // start of the latest NewSegment
  IQualityControl* m_pQSink = nullptr;
  volatile LONG m_TypeVersion = 1;
};

}  // namespace zorvi
