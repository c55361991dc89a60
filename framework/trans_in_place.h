// In-place transform: one input and one output pin of the same media type;
// samples are transformed in their own buffer and passed on. Both pins share
// one allocator when upstream and downstream agree to it; a sample is copied
// only when the allocators differ, or when the filter changes data that
// upstream handed out read-only.
//
// Locks: the filter lock (m_csFilter) is the pin lock of both pins and guards
// state changes and connections; the receive lock (m_csReceive) is held
// around each Receive and EndOfStream of the input pin. Stop takes the filter
// lock, then the receive lock; the filter lock is never taken while streaming.
#pragma once

#include "framework/base_filter.h"
#include "framework/input_pin.h"
#include "framework/output_pin.h"
#include "framework/pos_pass_thru.h"

namespace zorvi {

class CTransInPlaceInputPin;
class CTransInPlaceOutputPin;

class CTransInPlaceFilter : public CBaseFilter {
 public:
  // With `modifiesData` false, Transform only reads, so upstream may hand out
  // read-only buffers and they still pass without a copy.
  CTransInPlaceFilter(IUnknown* outer, REFCLSID clsid, bool modifiesData = true,
                      LPCWSTR inputName = L"Input", LPCWSTR outputName = L"Output");
  ~CTransInPlaceFilter() override;

  // The operations a derived filter overrides, in slot order.
  // 2: the input and the output pin. A derived filter may add pins after them.
  int GetPinCount() override;
  // 0 the input pin, 1 the output pin, both made on the first call (null when
  // memory runs out); other indexes null.
  CBasePin* GetPin(int n) override;
  // S_OK for a type both pins may carry; asked for the types of both pins.
  virtual HRESULT CheckInputType(const CMediaType* type) = 0;
  // Called by Pause (stopped to paused, both pins connected) before any pin is
  // made active, and by Stop after both pins were made inactive, with the
  // filter lock and the receive lock held.
  virtual HRESULT StartStreaming();
  virtual HRESULT StopStreaming();
  // Called by the input pin: EndOfStream with the receive lock, flushes and
  // segments on the caller's thread without our locks. The base passes each
  // to the output pin and returns the downstream result.
  virtual HRESULT EndOfStream();
  virtual HRESULT BeginFlush();
  virtual HRESULT EndFlush();
  virtual HRESULT NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate);
  // Works on the sample's buffer in place, with the receive lock held. S_OK
  // delivers it, S_FALSE drops it, a failure is returned upstream.
  virtual HRESULT Transform(IMediaSample* sample) = 0;
  // Transform and delivery of one sample (a copy when needed); called by the
  // input pin after its receive checks, with the receive lock held.
  virtual HRESULT Receive(IMediaSample* sample);

  // IMediaFilter. Pause: when both transform pins are connected,
  // StartStreaming, then every connected pin made active; otherwise only the
  // state changes. Stop: both transform pins made inactive, then
  // StopStreaming. Run is the base's: Pause first if stopped, then Run on
  // every connected pin.
  STDMETHODIMP Stop() override;
  STDMETHODIMP Pause() override;

  bool ModifiesData() const { return m_bModifiesData; }
  bool IsStreaming() const { return m_bStreaming; }
  // True when the next sample would be copied (the pins use two allocators,
  // or a read-only buffer meets a filter that modifies data).
  bool UsingDifferentAllocators() const;
  CTransInPlaceInputPin* InputPin() const { return m_pInput; }
  CCritSec* ReceiveLock() { return &m_csReceive; }

 protected:
  // A copy of `source` from the output allocator, with its data and properties.
  HRESULT Copy(IMediaSample* source, IMediaSample** copy);
  bool BothPinsConnected() const;

  CCritSec m_csFilter;
  CCritSec m_csReceive;
  CTransInPlaceInputPin* m_pInput = nullptr;
  CTransInPlaceOutputPin* m_pOutput = nullptr;
  const bool m_bModifiesData;
  bool m_bStreaming = false;

 private:
  const std::wstring m_inputName;
  const std::wstring m_outputName;

  friend class CTransInPlaceInputPin;
  friend class CTransInPlaceOutputPin;
};

class CTransInPlaceInputPin : public CBaseInputPin {
 public:
  CTransInPlaceInputPin(CTransInPlaceFilter* filter, CCritSec* lock, LPCWSTR name);

  // CheckInputType, and a connected output's peer must accept the type too.
  HRESULT CheckMediaType(const CMediaType* type) override;
  // The output's connection type, when the output is connected.
  HRESULT GetMediaType(int position, CMediaType* type) override;
  // A connected output of another type is reconnected with ours.
  HRESULT CompleteConnect(IPin* receivePin) override;

  // IMemInputPin. GetAllocator offers the allocator the output uses with
  // downstream, so upstream fills downstream's buffers directly.
  // NotifyAllocator passes upstream's choice on downstream when it can.
  STDMETHODIMP GetAllocator(IMemAllocator** allocator) override;
  STDMETHODIMP NotifyAllocator(IMemAllocator* allocator, BOOL readOnly) override;
  STDMETHODIMP GetAllocatorRequirements(ALLOCATOR_PROPERTIES* properties) override;
  STDMETHODIMP Receive(IMediaSample* sample) override;

  // IPin: on to the filter's handlers.
  STDMETHODIMP EndOfStream() override;
  STDMETHODIMP BeginFlush() override;
  STDMETHODIMP EndFlush() override;
  STDMETHODIMP NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) override;

 private:
  CTransInPlaceFilter* const m_pTransformFilter;
};

class CTransInPlaceOutputPin : public CBaseOutputPin {
 public:
  CTransInPlaceOutputPin(CTransInPlaceFilter* filter, CCritSec* lock, LPCWSTR name);
  ~CTransInPlaceOutputPin() override;

  // IMediaSeeking and IMediaPosition, passed upstream of the input pin; then
  // the pin's interfaces.
  STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

  // CheckInputType, and a type other than the input's must be acceptable to
  // the input's peer (the input is then reconnected).
  HRESULT CheckMediaType(const CMediaType* type) override;
  // The input's connection type, when the input is connected.
  HRESULT GetMediaType(int position, CMediaType* type) override;
  // IPin: what upstream of the input offers, so that the graph builder looks
  // for a downstream filter with all of upstream's types (a renderer
  // registered for PCM only still matches float audio then);
  // VFW_E_NOT_CONNECTED while the input is not connected.
  STDMETHODIMP EnumMediaTypes(IEnumMediaTypes** types) override;
  // A connected input of another type is reconnected with ours.
  HRESULT CompleteConnect(IPin* receivePin) override;
  // Upstream's allocator on to downstream when the input has one and
  // downstream takes it; else the usual negotiation.
  HRESULT DecideAllocator(IMemInputPin* pin, IMemAllocator** allocator) override;
  // At least what the input's allocator has, so that copies fit.
  HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) override;

  // Quality messages go upstream of the input pin.
  STDMETHODIMP Notify(IBaseFilter* self, Quality quality) override;

  // Input allocator `allocator` arrived (readOnly as upstream said): use it
  // downstream too when the filter may and downstream agrees, or make sure
  // the output has an allocator of its own for copies. Pin lock held.
  HRESULT ReconcileAllocator(IMemAllocator* allocator, bool readOnly);

 private:
  // Our own or downstream's allocator, sized for copies of input samples.
  HRESULT NegotiateCopyAllocator();

  CTransInPlaceFilter* const m_pTransformFilter;
  CPosPassThru* m_pPosition = nullptr;
};

}  // namespace zorvi
