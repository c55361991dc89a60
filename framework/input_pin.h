// Input pin base: IMemInputPin with allocator notification, the receive checks
// and the flushing state.
#pragma once

#include <atomic>

#include "framework/base_pin.h"

namespace zorvi {

class CBaseInputPin : public CBasePin, public IMemInputPin {
 public:
  CBaseInputPin(CBaseFilter* filter, CCritSec* lock, LPCWSTR name);
  ~CBaseInputPin() override;

  DECLARE_IUNKNOWN
  // IMemInputPin, then the pin's interfaces.
  STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

  // Releases the allocator and forgets the read-only flag.
  HRESULT BreakConnect() override;
  // Streaming starts: flushing state and run-time error cleared.
  HRESULT Active() override;
  // Streaming ends: receiving fails from now on, and the allocator is
  // decommitted so that an upstream thread waiting for a buffer returns.
  HRESULT Inactive() override;

  // IMemInputPin. GetAllocator hands out our own allocator unless upstream
  // notified one.
  STDMETHODIMP GetAllocator(IMemAllocator** allocator) override;
  STDMETHODIMP NotifyAllocator(IMemAllocator* allocator, BOOL readOnly) override;
  STDMETHODIMP GetAllocatorRequirements(ALLOCATOR_PROPERTIES* properties) override;
  // The receive checks: streaming state and run-time error (failures), then a
  // media type change in the sample, which CheckMediaType must accept. S_FALSE
  // while flushing. A derived pin calls this first.
  STDMETHODIMP Receive(IMediaSample* sample) override;
  // Receive for each sample while it answers S_OK.
  STDMETHODIMP ReceiveMultiple(IMediaSample** samples, long count, long* processed) override;
  // S_OK when some connected output pin of the filter goes to a peer that can
  // block, or the filter has no output pin (a renderer).
  STDMETHODIMP ReceiveCanBlock() override;

  // IPin: flushing sets and clears the flushing state (EndFlush also clears
  // the run-time error). Derived pins pass the flush on after calling these.
  STDMETHODIMP BeginFlush() override;
  STDMETHODIMP EndFlush() override;

  // The streaming checks alone: VFW_E_NOT_CONNECTED, VFW_E_WRONG_STATE (not
  // made active, or the filter stopped), VFW_E_RUNTIME_ERROR; S_FALSE while
  // flushing; else S_OK.
  HRESULT CheckStreaming();
  bool IsFlushing() const { return m_bFlushing; }
  bool IsReadOnly() const { return m_bReadOnly; }
  bool IsStreamingActive() const { return m_bActive; }
  // The allocator upstream notified (or we handed out), without a reference.
  IMemAllocator* Allocator() const { return m_pAllocator; }

 protected:
  IMemAllocator* m_pAllocator = nullptr;
  bool m_bReadOnly = false;
  std::atomic<bool> m_bFlushing{false};
  std::atomic<bool> m_bRunTimeError{false};
  std::atomic<bool> m_bActive{false};
};

}  // namespace zorvi
