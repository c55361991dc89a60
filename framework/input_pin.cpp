/*
 * Guards the way of samples into a filter: Receive first asks CheckStreaming, then looks at a
 * media type attached to the sample. Three atomic flags carry the state between Active, Inactive,
 * the flush calls and Receive. The pin holds one reference to its allocator, taken in GetAllocator
 * or NotifyAllocator and given up on replacement, in BreakConnect or in the destructor.
 */
#include "framework/input_pin.h"

#include <control.h>
#include <evcode.h>
#include <vfwmsgs.h>

#include "framework/mem_allocator.h"

namespace zorvi {

CBaseInputPin::CBaseInputPin(CBaseFilter* filter, CCritSec* lock, LPCWSTR name)
    : CBasePin(filter, lock, name, PINDIR_INPUT) {}

CBaseInputPin::~CBaseInputPin() {
  if (m_pAllocator != nullptr) m_pAllocator->Release();
}

STDMETHODIMP CBaseInputPin::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  if (riid == IID_IMemInputPin) return GetInterface(static_cast<IMemInputPin*>(this), ppv);
  return CBasePin::NonDelegatingQueryInterface(riid, ppv);
}

HRESULT CBaseInputPin::BreakConnect() {
  if (m_pAllocator != nullptr) {
    m_pAllocator->Release();
    m_pAllocator = nullptr;
  }
  m_bReadOnly = false;
  return S_OK;
}

HRESULT CBaseInputPin::Active() {
  m_bRunTimeError = false;
  m_bFlushing = false;
  m_bActive = true;
  return S_OK;
}

HRESULT CBaseInputPin::Inactive() {
  // Cleared before the decommit, so that a thread which the decommit wakes already finds the pin
  // inactive when it calls Receive.
  m_bActive = false;
  m_bRunTimeError = false;
  m_bFlushing = false;
  if (m_pAllocator == nullptr) return S_OK;
  return m_pAllocator->Decommit();
}

STDMETHODIMP CBaseInputPin::GetAllocator(IMemAllocator** allocator) {
  if (allocator == nullptr) return E_POINTER;
  *allocator = nullptr;
  CAutoLock lock(m_pLock);
  if (m_pAllocator == nullptr) {
    // Create returns the object with one reference, which the pin keeps; the AddRef below is the
    // caller's.
    m_pAllocator = CMemAllocator::Create();
    if (m_pAllocator == nullptr) return E_OUTOFMEMORY;
  }
  *allocator = m_pAllocator;
  m_pAllocator->AddRef();
  return S_OK;
}

STDMETHODIMP CBaseInputPin::NotifyAllocator(IMemAllocator* allocator, BOOL readOnly) {
  if (allocator == nullptr) return E_POINTER;
  CAutoLock lock(m_pLock);
  // The new reference is taken before the old one is dropped, because upstream may notify the
  // allocator the pin already holds, and releasing first could destroy it.
  allocator->AddRef();
  if (m_pAllocator != nullptr) m_pAllocator->Release();
  m_pAllocator = allocator;
  m_bReadOnly = readOnly != FALSE;
  return S_OK;
}

STDMETHODIMP CBaseInputPin::GetAllocatorRequirements(ALLOCATOR_PROPERTIES* /*properties*/) {
  return E_NOTIMPL;
}

HRESULT CBaseInputPin::CheckStreaming() {
  if (!IsConnected()) return VFW_E_NOT_CONNECTED;
  // A pin the filter did not make active, or left active when it stopped.
  if (!m_bActive || IsStopped()) return VFW_E_WRONG_STATE;
  // Flushing is tested before the run-time error, so during a flush the sample gets S_FALSE rather
  // than a failure.
  if (m_bFlushing) return S_FALSE;
  if (m_bRunTimeError) return VFW_E_RUNTIME_ERROR;
  return S_OK;
}

STDMETHODIMP CBaseInputPin::Receive(IMediaSample* sample) {
  if (sample == nullptr) return E_POINTER;
  const HRESULT hr = CheckStreaming();
  // Compared with S_OK, not tested with FAILED, because S_FALSE while flushing must also turn the
  // sample away.
  if (hr != S_OK) return hr;
  AM_MEDIA_TYPE* changed = nullptr;
  if (sample->GetMediaType(&changed) == S_OK && changed != nullptr) {
    CMediaType type(*changed);
    DeleteMediaType(changed);
    // IsValid also catches a copy that ran out of memory for its format block, since such a copy
    // has no major type.
    if (!type.IsValid() || CheckMediaType(&type) != S_OK) {
      // Upstream switched to a type we cannot take: end this stream downstream,
      // then refuse everything until a flush or a restart.
      EndOfStream();
      m_bRunTimeError = true;
      m_pFilter->NotifyEvent(EC_ERRORABORT, VFW_E_TYPE_NOT_ACCEPTED, 0);
      return VFW_E_INVALIDMEDIATYPE;
    }
  }
  return S_OK;
}

STDMETHODIMP CBaseInputPin::ReceiveMultiple(IMediaSample** samples, long count, long* processed) {
  if (samples == nullptr || processed == nullptr) return E_POINTER;
  *processed = 0;
  HRESULT hr = S_OK;
  while (*processed < count) {
    hr = Receive(samples[*processed]);
    // S_FALSE stops the batch as well. `processed` counts the accepted samples only: if the third
    // of five is refused, it is 2.
    if (hr != S_OK) break;
    ++*processed;
  }
  return hr;
}

STDMETHODIMP CBaseInputPin::ReceiveCanBlock() {
  int outputs = 0;
  const int count = m_pFilter->GetPinCount();
  for (int i = 0; i < count; ++i) {
    CBasePin* pin = m_pFilter->GetPin(i);
    if (pin == nullptr || pin->Direction() != PINDIR_OUTPUT) continue;
    // Counted before the connection test, so a filter whose outputs are all unconnected answers
    // S_FALSE, while one without outputs answers S_OK.
    ++outputs;
    IPin* peer = pin->GetConnected();
    if (peer == nullptr) continue;
    IMemInputPin* input = nullptr;
    if (FAILED(peer->QueryInterface(IID_IMemInputPin, reinterpret_cast<void**>(&input)))) {
      // A peer without IMemInputPin is not ours to judge: assume it blocks.
      return S_OK;
    }
    const HRESULT hr = input->ReceiveCanBlock();
    input->Release();
    // Anything but a plain S_FALSE, failures included, counts as a peer that may block.
    if (hr != S_FALSE) return S_OK;
  }
  return outputs == 0 ? S_OK : S_FALSE;
}

STDMETHODIMP CBaseInputPin::BeginFlush() {
  m_bFlushing = true;
  return S_OK;
}

STDMETHODIMP CBaseInputPin::EndFlush() {
  m_bFlushing = false;
  m_bRunTimeError = false;
  return S_OK;
}

}  // namespace zorvi
