// Output pin base: allocator negotiation with the downstream IMemInputPin and
// delivery of samples, end of stream, flushes and segments.
#pragma once

#include "framework/base_pin.h"

namespace zorvi {

class CBaseOutputPin : public CBasePin {
 public:
  CBaseOutputPin(CBaseFilter* filter, CCritSec* lock, LPCWSTR name);
  ~CBaseOutputPin() override;

  // Also needs the peer's IMemInputPin (VFW_E_NO_TRANSPORT without).
  HRESULT CheckConnect(IPin* pin) override;
  // Agrees the allocator (DecideAllocator).
  HRESULT CompleteConnect(IPin* receivePin) override;
  // Decommits and releases the allocator and the peer's IMemInputPin.
  HRESULT BreakConnect() override;
  // Commits the allocator (VFW_E_NO_ALLOCATOR without one).
  HRESULT Active() override;
  // Decommits the allocator, which makes a waiting GetDeliveryBuffer fail.
  HRESULT Inactive() override;

  // Downstream's allocator first, else our own; DecideBufferSize sets its
  // properties and the peer is notified. Pin lock held.
  virtual HRESULT DecideAllocator(IMemInputPin* pin, IMemAllocator** allocator);
  // Sets the buffer properties on `allocator` from the peer's `request`.
  virtual HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) = 0;
  // A new allocator of our own, with one reference.
  virtual HRESULT InitAllocator(IMemAllocator** allocator);

  // An empty sample from the agreed allocator; may block.
  virtual HRESULT GetDeliveryBuffer(IMediaSample** sample, REFERENCE_TIME* start,
                                    REFERENCE_TIME* stop, DWORD flags);
  // Passes to the peer; VFW_E_NOT_CONNECTED while unconnected. No lock is
  // taken: these run on streaming and flushing threads.
  virtual HRESULT Deliver(IMediaSample* sample);
  virtual HRESULT DeliverEndOfStream();
  virtual HRESULT DeliverBeginFlush();
  virtual HRESULT DeliverEndFlush();
  virtual HRESULT DeliverNewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate);

  // Replaces the allocator in use (the peer already agreed to it).
  void SetAllocator(IMemAllocator* allocator);
  IMemAllocator* Allocator() const { return m_pAllocator; }
  IMemInputPin* PeerInputPin() const { return m_pInputPin; }

  // IPin: only input pins take these.
  STDMETHODIMP EndOfStream() override;
  STDMETHODIMP BeginFlush() override;
  STDMETHODIMP EndFlush() override;

 protected:
  IMemAllocator* m_pAllocator = nullptr;
  IMemInputPin* m_pInputPin = nullptr;
};

}  // namespace zorvi
