/*
 * Builds a one-pin recording sink and decides which media types that pin takes; the major type
 * must match before the subtype list is consulted.
 */
#include "tests/support/filters/test_audio_sink.h"

#include <algorithm>
#include <new>

#include <uuids.h>

#include "tests/support/filters/test_guids.h"

namespace zorvi::test {

HRESULT CTestAudioSink::Create(const AudioSinkOptions& options, CTestAudioSink** result) {
  if (result == nullptr) return E_POINTER;
  *result = nullptr;
  auto* sink = new (std::nothrow) CTestAudioSink(options);
  if (sink == nullptr) return E_OUTOFMEMORY;
  // A new object counts no references yet; this one goes to the caller, or is dropped below to
  // delete the sink.
  sink->NonDelegatingAddRef();
  // The constructor cannot return a failed AddPin, so the pin count tells.
  if (sink->GetPinCount() != 1) {
    sink->NonDelegatingRelease();
    return E_OUTOFMEMORY;
  }
  *result = sink;
  return S_OK;
}

CTestAudioSink::CTestAudioSink(const AudioSinkOptions& options)
    : CTestRendererBase(kClsidTestAudioSink, options.renderer),
      m_majorType(options.majorType),
      m_subtypes(options.subtypes) {
  AddPin(L"Audio Input");
}

bool CTestAudioSink::AcceptsType(int /*pin*/, const CMediaType& type) {
  if (type.majortype != m_majorType) return false;
  return m_subtypes.empty() ||
         std::find(m_subtypes.begin(), m_subtypes.end(), type.subtype) != m_subtypes.end();
}

}  // namespace zorvi::test
