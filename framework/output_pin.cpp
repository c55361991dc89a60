/*
 * Links an output pin to its peer and sends samples and stream events across. CheckConnect stores
 * the peer's IMemInputPin, CompleteConnect then stores an allocator both sides accept, and Active
 * commits it so that GetDeliveryBuffer can hand out samples for Deliver. BreakConnect drops both
 * stored pointers. Samples travel through m_pInputPin, while end of stream, flushes and segments
 * go to the peer pin in m_Connected.
 */
#include "framework/output_pin.h"

#include <vfwmsgs.h>

#include "framework/mem_allocator.h"

namespace zorvi {

CBaseOutputPin::CBaseOutputPin(CBaseFilter* filter, CCritSec* lock, LPCWSTR name)
    : CBasePin(filter, lock, name, PINDIR_OUTPUT) {}

// Inside a destructor this resolves to this class's own BreakConnect, not to an override further
// down. After an earlier BreakConnect both pointers are null, so nothing is released twice.
CBaseOutputPin::~CBaseOutputPin() { BreakConnect(); }

HRESULT CBaseOutputPin::CheckConnect(IPin* pin) {
  HRESULT hr = CBasePin::CheckConnect(pin);
  if (FAILED(hr)) return hr;
  // An earlier check may have left a pointer here; overwriting it would leak its reference.
  if (m_pInputPin != nullptr) m_pInputPin->Release();
  m_pInputPin = nullptr;
  hr = pin->QueryInterface(IID_IMemInputPin, reinterpret_cast<void**>(&m_pInputPin));
  if (FAILED(hr)) {
    m_pInputPin = nullptr;
    return VFW_E_NO_TRANSPORT;
  }
  return S_OK;
}

HRESULT CBaseOutputPin::CompleteConnect(IPin* /*receivePin*/) {
  IMemAllocator* allocator = nullptr;
  const HRESULT hr = DecideAllocator(m_pInputPin, &allocator);
  if (FAILED(hr)) return hr;
  SetAllocator(allocator);
  // DecideAllocator returned one reference and SetAllocator took its own, so the first is given
  // back.
  allocator->Release();
  return S_OK;
}

HRESULT CBaseOutputPin::BreakConnect() {
  if (m_pAllocator != nullptr) {
    m_pAllocator->Decommit();
    m_pAllocator->Release();
    m_pAllocator = nullptr;
  }
  if (m_pInputPin != nullptr) m_pInputPin->Release();
  m_pInputPin = nullptr;
  return S_OK;
}

HRESULT CBaseOutputPin::Active() {
  if (m_pAllocator == nullptr) return VFW_E_NO_ALLOCATOR;
  return m_pAllocator->Commit();
}

HRESULT CBaseOutputPin::Inactive() {
  if (m_pAllocator == nullptr) return VFW_E_NO_ALLOCATOR;
  return m_pAllocator->Decommit();
}

HRESULT CBaseOutputPin::DecideAllocator(IMemInputPin* pin, IMemAllocator** allocator) {
  if (pin == nullptr || allocator == nullptr) return E_POINTER;
  *allocator = nullptr;
  ALLOCATOR_PROPERTIES required = {};
  // The result is ignored: a peer that states no requirements leaves the zeros, and the alignment
  // is then raised from 0 to 1.
  pin->GetAllocatorRequirements(&required);
  if (required.cbAlign == 0) required.cbAlign = 1;

  HRESULT hr = pin->GetAllocator(allocator);
  if (SUCCEEDED(hr) && *allocator != nullptr) {
    // A copy, because DecideBufferSize may change the request and the second attempt must start
    // from the peer's own figures.
    ALLOCATOR_PROPERTIES request = required;
    hr = DecideBufferSize(*allocator, &request);
    if (SUCCEEDED(hr)) hr = pin->NotifyAllocator(*allocator, FALSE);
    if (SUCCEEDED(hr)) return S_OK;
  }
  // The peer's allocator can be refused at either step above. Its reference must go before
  // InitAllocator overwrites the pointer; the error is dropped, and the caller sees the outcome of
  // the second attempt.
  if (*allocator != nullptr) (*allocator)->Release();
  *allocator = nullptr;

  hr = InitAllocator(allocator);
  if (FAILED(hr)) return hr;
  ALLOCATOR_PROPERTIES request = required;
  hr = DecideBufferSize(*allocator, &request);
  if (SUCCEEDED(hr)) hr = pin->NotifyAllocator(*allocator, FALSE);
  if (SUCCEEDED(hr)) return S_OK;
  (*allocator)->Release();
  *allocator = nullptr;
  return hr;
}

HRESULT CBaseOutputPin::InitAllocator(IMemAllocator** allocator) {
  *allocator = CMemAllocator::Create();
  return *allocator != nullptr ? S_OK : E_OUTOFMEMORY;
}

HRESULT CBaseOutputPin::GetDeliveryBuffer(IMediaSample** sample, REFERENCE_TIME* start,
                                          REFERENCE_TIME* stop, DWORD flags) {
  if (sample == nullptr) return E_POINTER;
  *sample = nullptr;
  IMemAllocator* allocator = m_pAllocator;
  if (allocator == nullptr) return VFW_E_NO_ALLOCATOR;
  return allocator->GetBuffer(sample, start, stop, flags);
}

HRESULT CBaseOutputPin::Deliver(IMediaSample* sample) {
  IMemInputPin* input = m_pInputPin;
  if (input == nullptr) return VFW_E_NOT_CONNECTED;
  return input->Receive(sample);
}

HRESULT CBaseOutputPin::DeliverEndOfStream() {
  IPin* peer = m_Connected;
  if (peer == nullptr) return VFW_E_NOT_CONNECTED;
  return peer->EndOfStream();
}

HRESULT CBaseOutputPin::DeliverBeginFlush() {
  IPin* peer = m_Connected;
  if (peer == nullptr) return VFW_E_NOT_CONNECTED;
  return peer->BeginFlush();
}

HRESULT CBaseOutputPin::DeliverEndFlush() {
  IPin* peer = m_Connected;
  if (peer == nullptr) return VFW_E_NOT_CONNECTED;
  return peer->EndFlush();
}

HRESULT CBaseOutputPin::DeliverNewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) {
  IPin* peer = m_Connected;
  if (peer == nullptr) return VFW_E_NOT_CONNECTED;
  return peer->NewSegment(start, stop, rate);
}

void CBaseOutputPin::SetAllocator(IMemAllocator* allocator) {
  // AddRef comes first so that passing the allocator already in use is harmless: a count of 1 goes
  // to 2 and back to 1, never through 0.
  if (allocator != nullptr) allocator->AddRef();
  if (m_pAllocator != nullptr) m_pAllocator->Release();
  m_pAllocator = allocator;
}

STDMETHODIMP CBaseOutputPin::EndOfStream() { return E_UNEXPECTED; }
STDMETHODIMP CBaseOutputPin::BeginFlush() { return E_UNEXPECTED; }
STDMETHODIMP CBaseOutputPin::EndFlush() { return E_UNEXPECTED; }

}  // namespace zorvi
