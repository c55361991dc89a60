/*
 * Implements an in-place filter that leaves the audio untouched and records what the framework
 * does to it, for tests to ask about afterwards. Starts, stops and activations of the extra pin
 * are counted in atomics, and the samples seen go into a list behind a mutex, since streaming and
 * test code may run on different threads.
 */
#include "tests/framework/pass_through_filter.h"

#include <new>

#include <uuids.h>
#include <vfwmsgs.h>

namespace zorvi::test {

CExtraInputPin::CExtraInputPin(CBaseFilter* filter, CCritSec* lock)
    : CBaseInputPin(filter, lock, L"Extra Input") {}

HRESULT CExtraInputPin::CheckMediaType(const CMediaType* type) {
  return type != nullptr ? S_OK : E_POINTER;
}

HRESULT CExtraInputPin::Active() {
  // Counted before the base call, so an activation that fails there counts too.
  ++m_activeCalls;
  return CBaseInputPin::Active();
}

HRESULT CExtraInputPin::Inactive() {
  ++m_inactiveCalls;
  return CBaseInputPin::Inactive();
}

HRESULT CPassThroughFilter::Create(const PassThroughOptions& options, CPassThroughFilter** result) {
  if (result == nullptr) return E_POINTER;
  auto* filter = new (std::nothrow) CPassThroughFilter(options);
  if (filter == nullptr) return E_OUTOFMEMORY;
  // This reference belongs to the caller, who must release it.
  filter->NonDelegatingAddRef();
  *result = filter;
  return S_OK;
}

CPassThroughFilter::CPassThroughFilter(const PassThroughOptions& options)
    : CTransInPlaceFilter(nullptr, kClsidPassThrough, options.modifiesData, L"Media Input",
                          L"Media Output") {
  if (options.extraPin) m_pExtra = new CExtraInputPin(this, &m_csFilter);
}

CPassThroughFilter::~CPassThroughFilter() { delete m_pExtra; }

int CPassThroughFilter::GetPinCount() { return m_pExtra != nullptr ? 3 : 2; }

CBasePin* CPassThroughFilter::GetPin(int n) {
  // Null when the filter was made without the extra pin, in step with GetPinCount giving 2.
  if (n == 2) return m_pExtra;
  return CTransInPlaceFilter::GetPin(n);
}

// Audio described by a wave format: a rule of this test filter's own (the
// product's filter is checked through itself in the filter tests).
HRESULT CPassThroughFilter::CheckInputType(const CMediaType* type) {
  if (type == nullptr) return E_POINTER;
  const bool wave = type->majortype == MEDIATYPE_Audio && type->formattype == FORMAT_WaveFormatEx;
  return wave ? S_OK : VFW_E_INVALID_MEDIA_TYPE;
}

HRESULT CPassThroughFilter::StartStreaming() {
  ++m_starts;
  return S_OK;
}

HRESULT CPassThroughFilter::StopStreaming() {
  ++m_stops;
  // The flag is only ever cleared, so one stop without either lock shows however many good ones
  // follow.
  if (!m_csFilter.IsOwnedByCurrentThread() || !m_csReceive.IsOwnedByCurrentThread()) {
    m_stopHadLocks = false;
  }
  return S_OK;
}

HRESULT CPassThroughFilter::Transform(IMediaSample* sample) {
  std::lock_guard<std::mutex> lock(m_mutex);
  // Keeps the bare address without a reference: it may be compared, not followed.
  m_transformed.push_back(sample);
  return S_OK;
}

std::vector<const void*> CPassThroughFilter::TransformedSamples() {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_transformed;
}

}  // namespace zorvi::test
