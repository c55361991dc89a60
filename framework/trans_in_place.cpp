/*
 * Passes media samples from an input pin to an output pin, letting a derived filter transform them
 * in place, and keeps both connections on one media type. A sample enters at the input pin's
 * Receive and goes to the filter's Receive, which copies it if it must, runs Transform and calls
 * the output pin's Deliver. The pins reach each other through the filter's m_pInput and m_pOutput,
 * so type checks, reconnections and allocator choices on one side consult the other. Pause calls
 * StartStreaming before it activates pins; Stop deactivates them before it waits for the receive
 * lock.
 */
#include "framework/trans_in_place.h"

#include <algorithm>
#include <cstring>

#include <vfwmsgs.h>

#include "framework/exception_guard.h"

namespace zorvi {
namespace {

// Keeps the earliest failure while later teardown steps still run: (S_OK, E_FAIL) gives E_FAIL,
// and (E_FAIL, S_OK) gives E_FAIL too. With no failure the result is `next`.
HRESULT FirstFailure(HRESULT first, HRESULT next) { return FAILED(first) ? first : next; }

// Properties a sample carries besides its data.
void CopySampleProperties(IMediaSample* source, IMediaSample* target) {
  REFERENCE_TIME start = 0;
  REFERENCE_TIME stop = 0;
  // Three outcomes matter: S_OK has both times, VFW_S_NO_STOP_TIME is a success code with only a
  // valid start, and the rest means no time at all. A SUCCEEDED test would pass on a meaningless
  // stop time.
  const HRESULT timeResult = source->GetTime(&start, &stop);
  if (timeResult == S_OK) {
    target->SetTime(&start, &stop);
  } else if (timeResult == VFW_S_NO_STOP_TIME) {
    target->SetTime(&start, nullptr);
  } else {
    // Cleared explicitly because the target is a reused allocator buffer; times left from an
    // earlier use must not be delivered with this data.
    target->SetTime(nullptr, nullptr);
  }
  LONGLONG mediaStart = 0;
  LONGLONG mediaStop = 0;
  if (source->GetMediaTime(&mediaStart, &mediaStop) == S_OK) {
    target->SetMediaTime(&mediaStart, &mediaStop);
  } else {
    target->SetMediaTime(nullptr, nullptr);
  }
  // These getters answer S_OK (0) for yes and S_FALSE (1) for no, so the comparison is essential:
  // the raw result used as a BOOL would invert each flag.
  target->SetSyncPoint(source->IsSyncPoint() == S_OK);
  target->SetPreroll(source->IsPreroll() == S_OK);
  target->SetDiscontinuity(source->IsDiscontinuity() == S_OK);
  AM_MEDIA_TYPE* type = nullptr;
  // S_FALSE with a null pointer means the type has not changed since the previous sample. A
  // returned type is allocated for the caller, hence the DeleteMediaType.
  if (source->GetMediaType(&type) == S_OK && type != nullptr) {
    target->SetMediaType(type);
    DeleteMediaType(type);
  }

  // Type-specific flags and the stream id exist only on IMediaSample2.
  IMediaSample2* source2 = nullptr;
  // Both pointers start null so that the releases below work when only one of the two queries
  // succeeded.
  IMediaSample2* target2 = nullptr;
  if (SUCCEEDED(source->QueryInterface(IID_IMediaSample2, reinterpret_cast<void**>(&source2))) &&
      SUCCEEDED(target->QueryInterface(IID_IMediaSample2, reinterpret_cast<void**>(&target2)))) {
    AM_SAMPLE2_PROPERTIES from = {};
    // SetProperties takes the whole structure, so the target's own values are read first and two
    // fields replaced. Writing `from` back instead would hand the target the source's buffer
    // pointer and sizes.
    AM_SAMPLE2_PROPERTIES to = {};
    if (SUCCEEDED(source2->GetProperties(sizeof(from), reinterpret_cast<BYTE*>(&from))) &&
        SUCCEEDED(target2->GetProperties(sizeof(to), reinterpret_cast<BYTE*>(&to)))) {
      to.dwTypeSpecificFlags = from.dwTypeSpecificFlags;
      to.dwStreamId = from.dwStreamId;
      target2->SetProperties(sizeof(to), reinterpret_cast<const BYTE*>(&to));
    }
  }
  if (source2 != nullptr) source2->Release();
  if (target2 != nullptr) target2->Release();
}

}  // namespace

// The filter.

CTransInPlaceFilter::CTransInPlaceFilter(IUnknown* outer, REFCLSID clsid, bool modifiesData,
                                         LPCWSTR inputName, LPCWSTR outputName)
    : CBaseFilter(outer, &m_csFilter, clsid),
      m_bModifiesData(modifiesData),
      m_inputName(inputName != nullptr ? inputName : L"Input"),
      m_outputName(outputName != nullptr ? outputName : L"Output") {}

// The output pin goes first because its position object was built on the input pin.
CTransInPlaceFilter::~CTransInPlaceFilter() {
  delete m_pOutput;
  delete m_pInput;
}

int CTransInPlaceFilter::GetPinCount() { return 2; }

// Creates both pins or neither, so a call after a failed one starts again from two null pointers.
// A derived filter that adds pins has to handle indexes from 2 up itself, since they give null
// here.
CBasePin* CTransInPlaceFilter::GetPin(int n) {
  if (n < 0 || n > 1) return nullptr;
  if (m_pInput == nullptr || m_pOutput == nullptr) {
    CAutoLock lock(&m_csFilter);
    if (m_pInput == nullptr) {
      m_pInput = NewOrNull<CTransInPlaceInputPin>(this, &m_csFilter, m_inputName.c_str());
    }
    // The input must exist before the output: the output's constructor hands m_pInput to its
    // CPosPassThru.
    if (m_pInput != nullptr && m_pOutput == nullptr) {
      m_pOutput = NewOrNull<CTransInPlaceOutputPin>(this, &m_csFilter, m_outputName.c_str());
    }
    if (m_pInput == nullptr || m_pOutput == nullptr) {
      // One pin without the other is no transform.
      delete m_pInput;
      m_pInput = nullptr;
      return nullptr;
    }
  }
  if (n == 0) return m_pInput;
  return m_pOutput;
}

HRESULT CTransInPlaceFilter::StartStreaming() { return S_OK; }
HRESULT CTransInPlaceFilter::StopStreaming() { return S_OK; }

// This and the three handlers below fail with VFW_E_NOT_CONNECTED until GetPin has made the pins;
// after that the output pin's Deliver call decides the result.
HRESULT CTransInPlaceFilter::EndOfStream() {
  if (m_pOutput == nullptr) return VFW_E_NOT_CONNECTED;
  return m_pOutput->DeliverEndOfStream();
}

HRESULT CTransInPlaceFilter::BeginFlush() {
  if (m_pOutput == nullptr) return VFW_E_NOT_CONNECTED;
  return m_pOutput->DeliverBeginFlush();
}

HRESULT CTransInPlaceFilter::EndFlush() {
  if (m_pOutput == nullptr) return VFW_E_NOT_CONNECTED;
  return m_pOutput->DeliverEndFlush();
}

HRESULT CTransInPlaceFilter::NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) {
  if (m_pOutput == nullptr) return VFW_E_NOT_CONNECTED;
  return m_pOutput->DeliverNewSegment(start, stop, rate);
}

// Looks at the two transform pins only; pins added by a derived filter do not count.
bool CTransInPlaceFilter::BothPinsConnected() const {
  return m_pInput != nullptr && m_pOutput != nullptr && m_pInput->IsConnected() &&
         m_pOutput->IsConnected();
}

// Evaluated for each sample, so a new allocator agreement takes effect on the next one. With one
// shared allocator, a read-only input forces a copy if the filter modifies data, but not if it
// only reads.
bool CTransInPlaceFilter::UsingDifferentAllocators() const {
  if (m_pInput == nullptr || m_pOutput == nullptr) return false;
  if (m_pInput->Allocator() != m_pOutput->Allocator()) return true;
  return m_bModifiesData && m_pInput->IsReadOnly();
}

// On success the caller owns one reference to the copy and must release it; on failure `*copy`
// stays null and the target buffer has already gone back to its allocator.
HRESULT CTransInPlaceFilter::Copy(IMediaSample* source, IMediaSample** copy) {
  *copy = nullptr;
  IMediaSample* target = nullptr;
  // May block until downstream frees a buffer. Stop relies on the allocator being decommitted to
  // end this wait.
  HRESULT hr = m_pOutput->GetDeliveryBuffer(&target, nullptr, nullptr, 0);
  if (FAILED(hr)) return hr;
  const LONG length = source->GetActualDataLength();
  BYTE* from = nullptr;
  BYTE* to = nullptr;
  // A 5000-byte sample does not fit a 4096-byte target and fails here, before any byte is written.
  // DecideBufferSize asks for at least upstream's buffer size to avoid this case.
  if (length < 0 || length > target->GetSize()) {
    // Cutting the data short would corrupt the stream.
    target->Release();
    return VFW_E_BUFFER_OVERFLOW;
  }
  hr = source->GetPointer(&from);
  if (SUCCEEDED(hr)) hr = target->GetPointer(&to);
  if (SUCCEEDED(hr)) hr = target->SetActualDataLength(length);
  if (FAILED(hr)) {
    target->Release();
    return hr;
  }
  if (length > 0) std::memcpy(to, from, static_cast<size_t>(length));
  CopySampleProperties(source, target);
  *copy = target;
  return S_OK;
}

// `work` is either the caller's sample or our copy, and only the copy is ours to release.
HRESULT CTransInPlaceFilter::Receive(IMediaSample* sample) {
  IMediaSample* work = sample;
  if (UsingDifferentAllocators()) {
    const HRESULT hr = Copy(sample, &work);
    if (FAILED(hr)) return hr;
  }
  // Guarded here too, so that a copy is released whatever the transform does.
  HRESULT hr = GuardResult([&] { return Transform(work); });
  // Only an exact S_OK delivers. Deliver's own result goes back unchanged, so an S_FALSE from
  // downstream still reaches upstream, whereas S_FALSE from Transform means a dropped sample and
  // becomes S_OK to keep upstream sending.
  if (hr == S_OK) {
    hr = m_pOutput->Deliver(work);
  } else if (hr == S_FALSE) {
    hr = S_OK;
  }
  if (work != sample) work->Release();
  return hr;
}

STDMETHODIMP CTransInPlaceFilter::Pause() {
  CAutoLock lock(&m_csFilter);
  // From running, or without both pins connected, only the state changes and m_bStreaming stays as
  // it was.
  if (m_State == State_Stopped && BothPinsConnected()) {
    HRESULT hr = StartStreaming();
    // The state is still stopped here and no pin is active, so there is nothing to undo;
    // StopStreaming is not called for a StartStreaming that failed.
    if (FAILED(hr)) return hr;
    m_bStreaming = true;
    hr = ActivateConnectedPins();
    if (FAILED(hr)) {
      // Half-started pins must not stream while the filter reports stopped.
      DeactivateConnectedPins();
      // Taken after the pins are deactivated, in the same order as in Stop, so that a Receive
      // already under way can finish first.
      CAutoLock receive(&m_csReceive);
      StopStreaming();
      m_bStreaming = false;
      return hr;
    }
  }
  m_State = State_Paused;
  return S_OK;
}

STDMETHODIMP CTransInPlaceFilter::Stop() {
  CAutoLock lock(&m_csFilter);
  if (m_State == State_Stopped) return S_OK;
  HRESULT result = S_OK;
  // Set only by a Pause that found both pins connected, which is why the pin pointers need no null
  // check here.
  if (m_bStreaming) {
    // Both pins go inactive before the receive lock: that decommits the
    // allocators, so a Receive waiting for a buffer returns and frees the lock.
    result = m_pInput->Inactive();
    // Runs even if the input pin failed to go inactive; the filter ends up stopped in any case,
    // and the caller gets the first error.
    result = FirstFailure(result, m_pOutput->Inactive());
    CAutoLock receive(&m_csReceive);
    result = FirstFailure(result, StopStreaming());
    m_bStreaming = false;
  }
  m_State = State_Stopped;
  return result;
}

// The input pin.

CTransInPlaceInputPin::CTransInPlaceInputPin(CTransInPlaceFilter* filter, CCritSec* lock,
                                             LPCWSTR name)
    : CBaseInputPin(filter, lock, name), m_pTransformFilter(filter) {}

// Accepts a type that differs from the output's current one if downstream would take it;
// CompleteConnect then carries out the switch.
HRESULT CTransInPlaceInputPin::CheckMediaType(const CMediaType* type) {
  if (type == nullptr) return E_POINTER;
  const HRESULT hr = m_pTransformFilter->CheckInputType(type);
  // S_FALSE counts as success to a caller using SUCCEEDED, so a refusal by CheckInputType is
  // turned into a real error code.
  if (hr != S_OK) return FAILED(hr) ? hr : VFW_E_TYPE_NOT_ACCEPTED;
  CTransInPlaceOutputPin* output = m_pTransformFilter->m_pOutput;
  if (output != nullptr && output->IsConnected() && *type != output->CurrentMediaType()) {
    // The output carries whatever we take: its peer must take it too.
    return output->GetConnected()->QueryAccept(type) == S_OK ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
  }
  return S_OK;
}

// Offers at most one type, at position 0, to steer upstream towards what the output already
// carries and spare a reconnection.
HRESULT CTransInPlaceInputPin::GetMediaType(int position, CMediaType* type) {
  if (type == nullptr) return E_POINTER;
  if (position < 0) return E_INVALIDARG;
  CAutoLock lock(m_pLock);
  CTransInPlaceOutputPin* output = m_pTransformFilter->m_pOutput;
  if (position == 0 && output != nullptr && output->IsConnected()) {
    return type->Set(output->CurrentMediaType());
  }
  return VFW_S_NO_MORE_ITEMS;
}

HRESULT CTransInPlaceInputPin::CompleteConnect(IPin* receivePin) {
  HRESULT hr = CBaseInputPin::CompleteConnect(receivePin);
  if (FAILED(hr)) return hr;
  CTransInPlaceOutputPin* output = m_pTransformFilter->m_pOutput;
  if (output != nullptr && output->IsConnected() && m_mt != output->CurrentMediaType()) {
    // Passing our m_mt makes the two types equal, so the output's CompleteConnect finds no
    // difference and does not reconnect us in turn.
    hr = m_pTransformFilter->ReconnectPin(output, &m_mt);
  }
  return hr;
}

// Falls back to the base's allocator while the output is unconnected or has no allocator yet. The
// caller receives its own reference.
STDMETHODIMP CTransInPlaceInputPin::GetAllocator(IMemAllocator** allocator) {
  if (allocator == nullptr) return E_POINTER;
  *allocator = nullptr;
  CAutoLock lock(m_pLock);
  CTransInPlaceOutputPin* output = m_pTransformFilter->m_pOutput;
  if (output != nullptr && output->IsConnected() && output->Allocator() != nullptr) {
    *allocator = output->Allocator();
    (*allocator)->AddRef();
    return S_OK;
  }
  return CBaseInputPin::GetAllocator(allocator);
}

STDMETHODIMP CTransInPlaceInputPin::NotifyAllocator(IMemAllocator* allocator, BOOL readOnly) {
  CAutoLock lock(m_pLock);
  // The base goes first: if it refuses the allocator, downstream is never told of it.
  const HRESULT hr = CBaseInputPin::NotifyAllocator(allocator, readOnly);
  if (FAILED(hr)) return hr;
  CTransInPlaceOutputPin* output = m_pTransformFilter->m_pOutput;
  if (output != nullptr && output->IsConnected()) {
    // Without an agreement downstream the samples are copied.
    output->ReconcileAllocator(allocator, readOnly != FALSE);
  }
  return S_OK;
}

// Downstream's needs are reported as ours because upstream may end up filling buffers that go
// straight through. With no downstream pin there is nothing to ask for.
STDMETHODIMP CTransInPlaceInputPin::GetAllocatorRequirements(ALLOCATOR_PROPERTIES* properties) {
  if (properties == nullptr) return E_POINTER;
  CTransInPlaceOutputPin* output = m_pTransformFilter->m_pOutput;
  IMemInputPin* downstream = output != nullptr ? output->PeerInputPin() : nullptr;
  if (downstream == nullptr) return E_NOTIMPL;
  return downstream->GetAllocatorRequirements(properties);
}

// The streaming calls run the derived filter's code, which may throw.

STDMETHODIMP CTransInPlaceInputPin::Receive(IMediaSample* sample) {
  // Held across the base's check and the whole transform and delivery, so Stop cannot call
  // StopStreaming in the middle of a sample.
  CAutoLock lock(m_pTransformFilter->ReceiveLock());
  const HRESULT hr = CBaseInputPin::Receive(sample);
  // Includes S_FALSE, which is a success code but still means the sample is not to be processed.
  if (hr != S_OK) return hr;
  return GuardResult([&] { return m_pTransformFilter->Receive(sample); });
}

STDMETHODIMP CTransInPlaceInputPin::EndOfStream() {
  CAutoLock lock(m_pTransformFilter->ReceiveLock());
  const HRESULT hr = CheckStreaming();
  if (hr != S_OK) return hr;
  return GuardResult([this] { return m_pTransformFilter->EndOfStream(); });
}

// Takes no receive lock: a Receive blocked downstream holds it, and passing the flush on is what
// releases that Receive. Waiting here would deadlock.
STDMETHODIMP CTransInPlaceInputPin::BeginFlush() {
  CBaseInputPin::BeginFlush();
  return GuardResult([this] { return m_pTransformFilter->BeginFlush(); });
}

STDMETHODIMP CTransInPlaceInputPin::EndFlush() {
  // Downstream is ready again before we take samples again.
  const HRESULT hr = GuardResult([this] { return m_pTransformFilter->EndFlush(); });
  CBaseInputPin::EndFlush();
  return hr;
}

STDMETHODIMP CTransInPlaceInputPin::NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop,
                                               double rate) {
  CBaseInputPin::NewSegment(start, stop, rate);
  return GuardResult([&] { return m_pTransformFilter->NewSegment(start, stop, rate); });
}

// The output pin.

CTransInPlaceOutputPin::CTransInPlaceOutputPin(CTransInPlaceFilter* filter, CCritSec* lock,
                                               LPCWSTR name)
    : CBaseOutputPin(filter, lock, name), m_pTransformFilter(filter) {
  // The position object is aggregated on the pin's owner, so references taken through its
  // interfaces count there. The pin keeps its one non-delegating reference until its destructor;
  // null after a failed allocation only costs the seeking interfaces.
  m_pPosition = NewOrNull<CPosPassThru>(GetOwner(), filter->m_pInput);
  if (m_pPosition != nullptr) m_pPosition->NonDelegatingAddRef();
}

CTransInPlaceOutputPin::~CTransInPlaceOutputPin() {
  if (m_pPosition != nullptr) m_pPosition->NonDelegatingRelease();
}

STDMETHODIMP CTransInPlaceOutputPin::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  if (riid == IID_IMediaSeeking || riid == IID_IMediaPosition) {
    if (m_pPosition == nullptr) {
      if (ppv != nullptr) *ppv = nullptr;
      return E_NOINTERFACE;
    }
    return m_pPosition->NonDelegatingQueryInterface(riid, ppv);
  }
  return CBaseOutputPin::NonDelegatingQueryInterface(riid, ppv);
}

// Mirror of the input pin's check, with upstream asked instead of downstream.
HRESULT CTransInPlaceOutputPin::CheckMediaType(const CMediaType* type) {
  if (type == nullptr) return E_POINTER;
  const HRESULT hr = m_pTransformFilter->CheckInputType(type);
  if (hr != S_OK) return FAILED(hr) ? hr : VFW_E_TYPE_NOT_ACCEPTED;
  CTransInPlaceInputPin* input = m_pTransformFilter->m_pInput;
  if (input != nullptr && input->IsConnected() && *type != input->CurrentMediaType()) {
    // Only if upstream can switch to it: the input is reconnected then.
    return input->GetConnected()->QueryAccept(type) == S_OK ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
  }
  return S_OK;
}

HRESULT CTransInPlaceOutputPin::GetMediaType(int position, CMediaType* type) {
  if (type == nullptr) return E_POINTER;
  if (position < 0) return E_INVALIDARG;
  CAutoLock lock(m_pLock);
  CTransInPlaceInputPin* input = m_pTransformFilter->m_pInput;
  if (position == 0 && input != nullptr && input->IsConnected()) {
    return type->Set(input->CurrentMediaType());
  }
  return VFW_S_NO_MORE_ITEMS;
}

STDMETHODIMP CTransInPlaceOutputPin::EnumMediaTypes(IEnumMediaTypes** types) {
  if (types == nullptr) return E_POINTER;
  *types = nullptr;
  CAutoLock lock(m_pLock);
  CTransInPlaceInputPin* input = m_pTransformFilter->m_pInput;
  if (input == nullptr || !input->IsConnected()) return VFW_E_NOT_CONNECTED;
  // Upstream's list is not filtered by CheckInputType; an unsuitable type is refused later, in
  // CheckMediaType.
  return input->GetConnected()->EnumMediaTypes(types);
}

HRESULT CTransInPlaceOutputPin::CompleteConnect(IPin* receivePin) {
  HRESULT hr = CBaseOutputPin::CompleteConnect(receivePin);
  if (FAILED(hr)) return hr;
  CTransInPlaceInputPin* input = m_pTransformFilter->m_pInput;
  if (input != nullptr && input->IsConnected() && m_mt != input->CurrentMediaType()) {
    hr = m_pTransformFilter->ReconnectPin(input, &m_mt);
  }
  return hr;
}

// Used while the output connects. If the input already has an allocator, it is offered downstream
// first; a refusal, or read-only buffers for a filter that modifies data, leads to the base's
// negotiation.
HRESULT CTransInPlaceOutputPin::DecideAllocator(IMemInputPin* pin, IMemAllocator** allocator) {
  if (pin == nullptr || allocator == nullptr) return E_POINTER;
  *allocator = nullptr;
  CTransInPlaceInputPin* input = m_pTransformFilter->m_pInput;
  IMemAllocator* upstream = input != nullptr && input->IsConnected() ? input->Allocator() : nullptr;
  if (upstream != nullptr) {
    const bool readOnly = input->IsReadOnly();
    if (!(m_pTransformFilter->ModifiesData() && readOnly) &&
        SUCCEEDED(pin->NotifyAllocator(upstream, readOnly ? TRUE : FALSE))) {
      *allocator = upstream;
      // The reference handed to the caller, separate from the one the input pin keeps.
      upstream->AddRef();
      return S_OK;
    }
  }
  return CBaseOutputPin::DecideAllocator(pin, allocator);
}

// Takes the larger of the request and upstream's values, field by field: a request of 1 buffer of
// 8192 bytes against upstream's 4 of 4096 becomes 4 of 8192.
HRESULT CTransInPlaceOutputPin::DecideBufferSize(IMemAllocator* allocator,
                                                 ALLOCATOR_PROPERTIES* request) {
  if (allocator == nullptr || request == nullptr) return E_POINTER;
  ALLOCATOR_PROPERTIES wanted = *request;
  CTransInPlaceInputPin* input = m_pTransformFilter->m_pInput;
  ALLOCATOR_PROPERTIES upstream = {};
  if (input != nullptr && input->Allocator() != nullptr &&
      SUCCEEDED(input->Allocator()->GetProperties(&upstream))) {
    wanted.cBuffers = std::max(wanted.cBuffers, upstream.cBuffers);
    wanted.cbBuffer = std::max(wanted.cbBuffer, upstream.cbBuffer);
    wanted.cbAlign = std::max(wanted.cbAlign, upstream.cbAlign);
    wanted.cbPrefix = std::max(wanted.cbPrefix, upstream.cbPrefix);
  }
  if (wanted.cBuffers < 1) wanted.cBuffers = 1;
  // Reached when neither side named a size. A fixed-size type with lSampleSize 4 gives 4 bytes;
  // otherwise 1, since an allocator cannot be set up with empty buffers.
  if (wanted.cbBuffer < 1) {
    wanted.cbBuffer =
        m_mt.bFixedSizeSamples && m_mt.lSampleSize > 0 ? static_cast<LONG>(m_mt.lSampleSize) : 1;
  }
  if (wanted.cbAlign < 1) wanted.cbAlign = 1;
  ALLOCATOR_PROPERTIES actual = {};
  const HRESULT hr = allocator->SetProperties(&wanted, &actual);
  if (FAILED(hr)) return hr;
  // An allocator may succeed yet grant less than asked. Buffers that are too small would make Copy
  // fail, so that is an error here; a smaller buffer count is accepted.
  return actual.cbBuffer < wanted.cbBuffer ? E_FAIL : S_OK;
}

// Reached only through ReconcileAllocator, which the input pin calls, so m_pInput exists.
HRESULT CTransInPlaceOutputPin::NegotiateCopyAllocator() {
  if (m_pInputPin == nullptr) return VFW_E_NOT_CONNECTED;
  IMemAllocator* upstream = m_pTransformFilter->m_pInput->Allocator();
  ALLOCATOR_PROPERTIES required = {};
  // The result is ignored: a pin without requirements leaves the zeros, and DecideBufferSize
  // raises those to usable values.
  m_pInputPin->GetAllocatorRequirements(&required);
  if (required.cbAlign == 0) required.cbAlign = 1;

  // Downstream's own allocator, unless that is upstream's.
  IMemAllocator* allocator = nullptr;
  if (SUCCEEDED(m_pInputPin->GetAllocator(&allocator)) && allocator != nullptr) {
    ALLOCATOR_PROPERTIES request = required;
    // Upstream's allocator is excluded because copies need buffers of their own. If downstream's
    // allocator cannot be sized or is refused, the code below tries one of ours.
    if (allocator != upstream && SUCCEEDED(DecideBufferSize(allocator, &request)) &&
        SUCCEEDED(m_pInputPin->NotifyAllocator(allocator, FALSE))) {
      SetAllocator(allocator);
      allocator->Release();
      return S_OK;
    }
    allocator->Release();
    allocator = nullptr;
  }
  HRESULT hr = InitAllocator(&allocator);
  if (FAILED(hr)) return hr;
  ALLOCATOR_PROPERTIES request = required;
  hr = DecideBufferSize(allocator, &request);
  if (SUCCEEDED(hr)) hr = m_pInputPin->NotifyAllocator(allocator, FALSE);
  if (SUCCEEDED(hr)) SetAllocator(allocator);
  // Drops the local reference on success and failure alike.
  allocator->Release();
  return hr;
}

// Three cases: read-only buffers with a filter that modifies data go straight to copying; an
// allocator already in use and writable needs nothing; any other is offered downstream, with
// copying as the fallback.
HRESULT CTransInPlaceOutputPin::ReconcileAllocator(IMemAllocator* allocator, bool readOnly) {
  if (m_pInputPin == nullptr) return VFW_E_NOT_CONNECTED;
  const bool shareable = !(m_pTransformFilter->ModifiesData() && readOnly);
  if (shareable) {
    if (allocator == m_pAllocator && !readOnly) return S_OK;
    // Downstream hears of read-only buffers even when it has that allocator.
    if (SUCCEEDED(m_pInputPin->NotifyAllocator(allocator, readOnly ? TRUE : FALSE))) {
      SetAllocator(allocator);
      return S_OK;
    }
  }
  // Two allocators: ours must hold copies of what upstream sends.
  return NegotiateCopyAllocator();
}

STDMETHODIMP CTransInPlaceOutputPin::Notify(IBaseFilter* self, Quality quality) {
  // A sink set explicitly takes precedence over the route upstream.
  if (m_pQSink != nullptr) return m_pQSink->Notify(self, quality);
  CTransInPlaceInputPin* input = m_pTransformFilter->m_pInput;
  IPin* upstream = input != nullptr ? input->GetConnected() : nullptr;
  if (upstream == nullptr) return VFW_E_NOT_CONNECTED;
  IQualityControl* control = nullptr;
  if (FAILED(upstream->QueryInterface(IID_IQualityControl, reinterpret_cast<void**>(&control)))) {
    return E_NOTIMPL;
  }
  // The filter names itself as the sender, because to upstream the message comes from this filter
  // and not from the one downstream that raised it.
  const HRESULT hr = control->Notify(static_cast<IBaseFilter*>(m_pTransformFilter), quality);
  control->Release();
  return hr;
}

}  // namespace zorvi
