/*
 * Models a renderer that keeps a record of what its input pins receive, so that a test can check
 * it afterwards. The pins run on the sender's thread: they let the base class handle a call, then
 * hand a record to the filter, which stores it by pin index and wakes the waiting test. With
 * pacing on, Receive then holds the sender until the sample is due. m_recordMutex guards the
 * records and the pending completion, m_gateMutex serves the pacing wait, and the code here never
 * holds both at once. Pin 0 alone drives seeking and EC_COMPLETE.
 */
#include "tools/graph_support/test_renderer_base.h"

#include <algorithm>

#include <chrono>
#include <cstring>
#include <new>

#include <amvideo.h>
#include <control.h>
#include <dvdmedia.h>
#include <uuids.h>
#include <evcode.h>
#include <vfwmsgs.h>

#include "tools/graph_support/allocations_allowed.h"

namespace zorvi::test {

// The multiplication after each byte makes the result depend on byte order as well as content.
// With size 0 the data is not touched, so Receive may pass null then.
std::uint64_t HashBytes(const std::uint8_t* data, std::size_t size) {
  std::uint64_t hash = 0xCBF29CE484222325ull;
  for (std::size_t i = 0; i < size; ++i) {
    hash ^= data[i];
    hash *= 0x100000001B3ull;
  }
  return hash;
}

// The pin.

CRecordingInputPin::CRecordingInputPin(CTestRendererBase* filter, int index, LPCWSTR name)
    : CBaseInputPin(filter, &filter->m_lock, name), m_pRenderer(filter), m_index(index) {}

CRecordingInputPin::~CRecordingInputPin() {
  if (m_pOwnAllocator != nullptr) m_pOwnAllocator->Release();
}

// The filter decides, and it is told the pin index, so the pins of one filter can accept different
// types.
HRESULT CRecordingInputPin::CheckMediaType(const CMediaType* type) {
  if (type == nullptr) return E_POINTER;
  return m_pRenderer->AcceptsType(m_index, *type) ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
}

// The filter's own step runs after the base has succeeded, and its failure becomes the result of
// the connection.
HRESULT CRecordingInputPin::CompleteConnect(IPin* receivePin) {
  const HRESULT hr = CBaseInputPin::CompleteConnect(receivePin);
  if (FAILED(hr)) return hr;
  return m_pRenderer->CompleteInputConnect(m_index, receivePin);
}

HRESULT CRecordingInputPin::Active() {
  const HRESULT hr = CBaseInputPin::Active();
  m_pRenderer->RecordActive(m_index, true);
  return hr;
}

HRESULT CRecordingInputPin::Inactive() {
  const HRESULT hr = CBaseInputPin::Inactive();
  m_pRenderer->RecordActive(m_index, false);
  // Comes after the base call, so that a Receive held in WaitUntilDue wakes to the new state and
  // can return.
  m_pRenderer->WakeWaiters();
  return hr;
}

// When the filter insists on its own allocator, it is created on the first request and kept. The
// pin holds one reference until its destructor, and each caller gets another.
STDMETHODIMP CRecordingInputPin::GetAllocator(IMemAllocator** allocator) {
  if (!m_pRenderer->RecordingOptions().insistOwnAllocator) {
    return CBaseInputPin::GetAllocator(allocator);
  }
  if (allocator == nullptr) return E_POINTER;
  CAutoLock lock(m_pLock);
  if (m_pOwnAllocator == nullptr) {
    m_pOwnAllocator = m_pRenderer->CreateOwnAllocator(m_index);
    if (m_pOwnAllocator == nullptr) return E_OUTOFMEMORY;
  }
  *allocator = m_pOwnAllocator;
  m_pOwnAllocator->AddRef();
  return S_OK;
}

STDMETHODIMP CRecordingInputPin::NotifyAllocator(IMemAllocator* allocator, BOOL readOnly) {
  // A sender that settles on a different allocator is turned down here, which makes the connection
  // depend on its using ours.
  if (m_pRenderer->RecordingOptions().insistOwnAllocator && allocator != m_pOwnAllocator) {
    return E_FAIL;
  }
  return CBaseInputPin::NotifyAllocator(allocator, readOnly);
}

// The records are the test's, not the sender's: they never meet an allocation
// failure that a test arms for the sender (allocations_allowed.h).

STDMETHODIMP CRecordingInputPin::Receive(IMediaSample* sample) {
  const CAllocationsAllowed recording;
  HRESULT hr = CBaseInputPin::Receive(sample);
  // S_FALSE, the answer during a flush, is passed on as well as errors; such samples leave no
  // record.
  if (hr != S_OK) return hr;
  RecordedSample record;
  record.segmentStart = m_tStart;
  record.timeResult = sample->GetTime(&record.start, &record.stop);
  record.length = sample->GetActualDataLength();
  BYTE* data = nullptr;
  sample->GetPointer(&data);
  record.buffer = data;
  record.sample = sample;
  record.discontinuity = sample->IsDiscontinuity() == S_OK;
  record.syncPoint = sample->IsSyncPoint() == S_OK;
  record.preroll = sample->IsPreroll() == S_OK;
  AM_MEDIA_TYPE* type = nullptr;
  if (sample->GetMediaType(&type) == S_OK && type != nullptr) {
    // The sender switched to the type it took: this and the later samples are
    // laid out by it (the base pin checked it).
    record.typeChanged = true;
    const CMediaType attached(*type);
    // GetMediaType gave us a copy to free; `attached` holds its own by now.
    DeleteMediaType(type);
    CAutoLock lock(m_pLock);
    SetMediaType(&attached);
  }
  // Must follow the type change above, so that the sample that brings a new type is recorded with
  // the new layout.
  RecordLayout(record);
  // A missing buffer or a length that is not positive counts as 0, which keeps the hash, the copy
  // and the probes away from the pointer.
  const size_t length =
      record.length > 0 && data != nullptr ? static_cast<size_t>(record.length) : 0;
  const RecordData what = m_pRenderer->RecordingOptions().recordData;
  if (what != RecordData::kTimesOnly) record.hash = HashBytes(data, length);
  if (what == RecordData::kFull && length > 0) {
    record.data.assign(data, data + length);
  }
  for (size_t offset : m_pRenderer->ProbeOffsets(m_index)) {
    std::uint32_t value = 0;
    // A probe needs four bytes inside the sample: with length 64, offset 60 is read and offset 61
    // gives 0. The value is stored either way, so probes stay in step with the offsets. memcpy
    // allows unaligned offsets.
    if (offset + sizeof(value) <= length) std::memcpy(&value, data + offset, sizeof(value));
    record.probes.push_back(value);
  }
  // Stream time has a meaning only while the filter runs; in pause the arrival keeps its initial
  // value.
  if (m_pRenderer->State() == State_Running) m_pRenderer->StreamTime(&record.arrival);
  // Copied out because the record is moved away before the wait needs them.
  const REFERENCE_TIME start = record.start;
  const bool timed = SUCCEEDED(record.timeResult);
  m_pRenderer->Record(m_index, std::move(record));
  // The sample is recorded before the wait, so a test sees it on arrival and not when it is due. A
  // sample without a start time is not held.
  if (m_pRenderer->RecordingOptions().paced && timed) m_pRenderer->WaitUntilDue(this, start);
  return S_OK;
}

STDMETHODIMP CRecordingInputPin::EndOfStream() {
  const CAllocationsAllowed recording;
  // An end of stream that arrives while the pin cannot stream is answered with that state and not
  // counted.
  const HRESULT hr = CheckStreaming();
  if (hr != S_OK) return hr;
  m_pRenderer->RecordEndOfStream(m_index);
  return S_OK;
}

STDMETHODIMP CRecordingInputPin::BeginFlush() {
  const CAllocationsAllowed recording;
  // The base marks the pin as flushing first; a held Receive that was woken earlier would find
  // nothing changed and go back to sleep.
  CBaseInputPin::BeginFlush();
  m_pRenderer->RecordFlush(m_index, true);
  m_pRenderer->WakeWaiters();
  return S_OK;
}

STDMETHODIMP CRecordingInputPin::EndFlush() {
  const CAllocationsAllowed recording;
  CBaseInputPin::EndFlush();
  m_pRenderer->RecordFlush(m_index, false);
  return S_OK;
}

STDMETHODIMP CRecordingInputPin::NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop,
                                            double rate) {
  const CAllocationsAllowed recording;
  CBaseInputPin::NewSegment(start, stop, rate);
  // Recorded even when no sample follows; Record ties later samples to the newest segment.
  m_pRenderer->RecordSegment(m_index, {start, stop, rate});
  return S_OK;
}

void CRecordingInputPin::RecordLayout(RecordedSample& record) {
  // The lock keeps m_mt from being replaced while its format block is read.
  CAutoLock lock(m_pLock);
  record.subtype = m_mt.subtype;
  if (m_mt.pbFormat == nullptr) return;
  // The block size is checked before the cast. Formats other than these two leave the header and
  // target of the record as they were.
  if (m_mt.formattype == FORMAT_VideoInfo && m_mt.cbFormat >= sizeof(VIDEOINFOHEADER)) {
    const auto* info = reinterpret_cast<const VIDEOINFOHEADER*>(m_mt.pbFormat);
    record.header = info->bmiHeader;
    record.target = info->rcTarget;
  } else if (m_mt.formattype == FORMAT_VideoInfo2 && m_mt.cbFormat >= sizeof(VIDEOINFOHEADER2)) {
    const auto* info = reinterpret_cast<const VIDEOINFOHEADER2*>(m_mt.pbFormat);
    record.header = info->bmiHeader;
    record.target = info->rcTarget;
  }
}

// The filter.

CTestRendererBase::CTestRendererBase(REFCLSID clsid, const RendererOptions& options)
    : CBaseFilter(nullptr, &m_lock, clsid), m_options(options) {}

CTestRendererBase::~CTestRendererBase() {
  // The position object was built on pin 0, so it is released before the pins are destroyed.
  if (m_pPosition != nullptr) m_pPosition->NonDelegatingRelease();
  m_pins.clear();
}

bool CTestRendererBase::AddPin(LPCWSTR name) {
  CAutoLock lock(&m_lock);
  // The same index addresses m_pins and m_records, so both must grow together and in the same
  // order.
  const int index = static_cast<int>(m_pins.size());
  auto* pin = new (std::nothrow) CRecordingInputPin(this, index, name);
  if (pin == nullptr) return false;
  m_pins.emplace_back(pin);
  {
    std::lock_guard<std::mutex> records(m_recordMutex);
    m_records.emplace_back();
  }
  if (index == 0) {
    m_pPosition = new (std::nothrow) CPosPassThru(GetOwner(), pin);
    // The object is aggregated, so an ordinary AddRef would count on the filter itself and keep it
    // alive forever. If the allocation failed, the pin is still added and seeking queries go to
    // the base class.
    if (m_pPosition != nullptr) m_pPosition->NonDelegatingAddRef();
  }
  // Tells existing pin enumerators that the set of pins has changed.
  IncrementPinVersion();
  return true;
}

STDMETHODIMP CTestRendererBase::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  // Seeking requests go through pin 0 to the filters upstream, since a renderer has no position of
  // its own.
  if ((riid == IID_IMediaSeeking || riid == IID_IMediaPosition) && m_pPosition != nullptr) {
    return m_pPosition->NonDelegatingQueryInterface(riid, ppv);
  }
  if (riid == IID_IAMFilterMiscFlags) {
    return GetInterface(static_cast<IAMFilterMiscFlags*>(this), ppv);
  }
  return CBaseFilter::NonDelegatingQueryInterface(riid, ppv);
}

int CTestRendererBase::GetPinCount() {
  CAutoLock lock(&m_lock);
  return static_cast<int>(m_pins.size());
}

CBasePin* CTestRendererBase::GetPin(int n) {
  CAutoLock lock(&m_lock);
  if (n < 0 || n >= static_cast<int>(m_pins.size())) return nullptr;
  return m_pins[n].get();
}

STDMETHODIMP_(ULONG) CTestRendererBase::GetMiscFlags() { return AM_FILTER_MISC_FLAGS_IS_RENDERER; }

std::vector<std::size_t> CTestRendererBase::ProbeOffsets(int /*pin*/) {
  return m_options.probeOffsets;
}

HRESULT CTestRendererBase::CompleteInputConnect(int /*pin*/, IPin* /*connector*/) { return S_OK; }

IMemAllocator* CTestRendererBase::CreateOwnAllocator(int /*pin*/) {
  return CMemAllocator::Create();
}

STDMETHODIMP CTestRendererBase::Stop() {
  const HRESULT hr = CBaseFilter::Stop();
  {
    std::lock_guard<std::mutex> lock(m_recordMutex);
    // An end of stream not yet reported is dropped, or the next Run would report it for a stream
    // that was stopped.
    m_completePending = false;
  }
  WakeWaiters();
  return hr;
}

STDMETHODIMP CTestRendererBase::Pause() {
  const HRESULT hr = CBaseFilter::Pause();
  WakeWaiters();
  return hr;
}

STDMETHODIMP CTestRendererBase::Run(REFERENCE_TIME start) {
  const HRESULT hr = CBaseFilter::Run(start);
  WakeWaiters();
  // Reports an end of stream that arrived during pause, when EC_COMPLETE could not be sent yet.
  SendCompleteIfDue();
  return hr;
}

void CTestRendererBase::Record(int pin, RecordedSample sample) {
  std::lock_guard<std::mutex> lock(m_recordMutex);
  PinRecords& records = m_records[pin];
  // Index of the newest segment: 1 after two NewSegment calls, and -1 when none has been recorded.
  sample.segment = static_cast<int>(records.segments.size()) - 1;
  records.samples.push_back(std::move(sample));
  m_recordChanged.notify_all();
}

void CTestRendererBase::RecordSegment(int pin, const RecordedSegment& segment) {
  std::lock_guard<std::mutex> lock(m_recordMutex);
  m_records[pin].segments.push_back(segment);
  m_recordChanged.notify_all();
}

void CTestRendererBase::RecordEndOfStream(int pin) {
  {
    std::lock_guard<std::mutex> lock(m_recordMutex);
    ++m_records[pin].endOfStream;
    if (pin == 0) m_completePending = true;
    m_recordChanged.notify_all();
  }
  // In pause the completion stays pending until Run sends it.
  if (State() == State_Running) SendCompleteIfDue();
}

void CTestRendererBase::RecordFlush(int pin, bool begin) {
  std::lock_guard<std::mutex> lock(m_recordMutex);
  if (begin) {
    ++m_records[pin].beginFlush;
    // A flush takes back an end of stream that was not yet reported.
    if (pin == 0) m_completePending = false;
  } else {
    ++m_records[pin].endFlush;
  }
  m_recordChanged.notify_all();
}

// Does not notify, because neither of the record waits looks at this flag.
void CTestRendererBase::RecordActive(int pin, bool active) {
  std::lock_guard<std::mutex> lock(m_recordMutex);
  m_records[pin].active = active;
}

// Testing and clearing the flag under one lock lets a single caller win when Run and
// RecordEndOfStream get here together, so one end gives one event. The event is sent after
// unlocking, so the call into the graph is made without the mutex.
void CTestRendererBase::SendCompleteIfDue() {
  {
    std::lock_guard<std::mutex> lock(m_recordMutex);
    if (!m_completePending) return;
    m_completePending = false;
    ++m_completeEvents;
  }
  NotifyEvent(EC_COMPLETE, S_OK, 0);
}

void CTestRendererBase::WakeWaiters() {
  // Callers change the state first and then take this mutex. A waiter has therefore either seen
  // the change or is already asleep and gets the notification; without the lock it could miss
  // both.
  std::lock_guard<std::mutex> lock(m_gateMutex);
  m_gateChanged.notify_all();
}

// Returns true when the sample is due or no stream time is available, and false when a flush, a
// stop or an inactive pin ends the wait.
bool CTestRendererBase::WaitUntilDue(CRecordingInputPin* pin, REFERENCE_TIME start) {
  std::unique_lock<std::mutex> lock(m_gateMutex);
  for (;;) {
    if (pin->IsFlushing() || !pin->IsStreamingActive() || IsStopped()) return false;
    // Sleep until the sample is due, as a renderer's clock advise would; a
    // state change or flush wakes us early. Polling would make the model's
    // own cost swamp what it measures.
    REFERENCE_TIME wait = 20 * 10000;
    if (State() == State_Running) {
      REFERENCE_TIME now = 0;
      if (FAILED(StreamTime(&now)) || now >= start) return true;
      // In 100 ns units: with start 500000 and now 450000 the rest is 50000, or 5 ms. Longer waits
      // are cut to 20 ms and then checked again.
      wait = std::min<REFERENCE_TIME>(start - now, wait);
    }
    // Dividing by 10 turns 100 ns units into microseconds. The floor of 500 keeps a nearly due
    // sample from causing a busy loop.
    m_gateChanged.wait_for(lock,
                           std::chrono::microseconds(std::max<REFERENCE_TIME>(wait / 10, 500)));
  }
}

// Returns a copy made under the lock, so a test can examine it while samples keep arriving. An
// unknown pin gives an empty result, as in the getters below.
std::vector<RecordedSample> CTestRendererBase::Samples(int pin) {
  std::lock_guard<std::mutex> lock(m_recordMutex);
  if (pin < 0 || pin >= static_cast<int>(m_records.size())) return {};
  return m_records[pin].samples;
}

std::vector<RecordedSegment> CTestRendererBase::Segments(int pin) {
  std::lock_guard<std::mutex> lock(m_recordMutex);
  if (pin < 0 || pin >= static_cast<int>(m_records.size())) return {};
  return m_records[pin].segments;
}

int CTestRendererBase::EndOfStreamCount(int pin) {
  std::lock_guard<std::mutex> lock(m_recordMutex);
  if (pin < 0 || pin >= static_cast<int>(m_records.size())) return 0;
  return m_records[pin].endOfStream;
}

int CTestRendererBase::BeginFlushCount(int pin) {
  std::lock_guard<std::mutex> lock(m_recordMutex);
  if (pin < 0 || pin >= static_cast<int>(m_records.size())) return 0;
  return m_records[pin].beginFlush;
}

int CTestRendererBase::EndFlushCount(int pin) {
  std::lock_guard<std::mutex> lock(m_recordMutex);
  if (pin < 0 || pin >= static_cast<int>(m_records.size())) return 0;
  return m_records[pin].endFlush;
}

bool CTestRendererBase::IsPinActive(int pin) {
  std::lock_guard<std::mutex> lock(m_recordMutex);
  if (pin < 0 || pin >= static_cast<int>(m_records.size())) return false;
  return m_records[pin].active;
}

int CTestRendererBase::CompleteEventCount() {
  std::lock_guard<std::mutex> lock(m_recordMutex);
  return m_completeEvents;
}

// `count` is the total since the last ClearRecords, not the number of new samples, so the call
// returns at once if enough are there. False means a timeout or an unknown pin.
bool CTestRendererBase::WaitForSamples(int pin, std::size_t count, DWORD milliseconds) {
  std::unique_lock<std::mutex> lock(m_recordMutex);
  if (pin < 0 || pin >= static_cast<int>(m_records.size())) return false;
  return m_recordChanged.wait_for(lock, std::chrono::milliseconds(milliseconds),
                                  [&] { return m_records[pin].samples.size() >= count; });
}

// An end of stream recorded earlier also satisfies this; call ClearRecords first to wait for a new
// one.
bool CTestRendererBase::WaitForEndOfStream(int pin, DWORD milliseconds) {
  std::unique_lock<std::mutex> lock(m_recordMutex);
  if (pin < 0 || pin >= static_cast<int>(m_records.size())) return false;
  return m_recordChanged.wait_for(lock, std::chrono::milliseconds(milliseconds),
                                  [&] { return m_records[pin].endOfStream > 0; });
}

void CTestRendererBase::ClearRecords() {
  std::lock_guard<std::mutex> lock(m_recordMutex);
  for (PinRecords& records : m_records) {
    // `active` mirrors the present state of the pin and is not a past event, so it survives. The
    // segments do go, so later samples carry segment -1 until the next NewSegment.
    const bool active = records.active;
    records = PinRecords();
    records.active = active;
  }
  m_completeEvents = 0;
}

// Joins the samples in order of arrival. Sample data is stored only under RecordData::kFull; with
// other settings the result is empty.
std::vector<BYTE> CTestRendererBase::AllBytes(int pin) {
  std::lock_guard<std::mutex> lock(m_recordMutex);
  std::vector<BYTE> bytes;
  if (pin < 0 || pin >= static_cast<int>(m_records.size())) return bytes;
  for (const RecordedSample& sample : m_records[pin].samples) {
    bytes.insert(bytes.end(), sample.data.begin(), sample.data.end());
  }
  return bytes;
}

}  // namespace zorvi::test
