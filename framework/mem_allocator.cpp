/*
 * Hands out media samples that are slices of one VirtualAlloc block. Commit builds the block and
 * one CMediaSample per slice; GetBuffer takes a sample from the free list, and the sample's last
 * Release brings it back through ReleaseBuffer. m_samples lists the samples that exist and m_free
 * those at home, so their difference in size is the number still out. Properties must be set
 * before Commit, and a Decommit with samples out puts off the freeing until the last one returns.
 * The allocator's lock guards both lists, the properties and the commit state.
 */
#include "framework/mem_allocator.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include "framework/exception_guard.h"

#include <vfwmsgs.h>

#include "framework/media_type.h"

namespace zorvi {
namespace {

// VirtualAlloc returns blocks on this boundary, which bounds the alignment the
// allocator can promise.
constexpr LONG kMaxAlignment = 65536;

// Needs a positive alignment, which the allocator's SetProperties enforces. With value 1016 and
// alignment 16 the division gives 1031 / 16 = 64, hence 1024; a multiple such as 1024 stays as it
// is.
LONGLONG RoundUp(LONGLONG value, LONGLONG alignment) {
  return (value + alignment - 1) / alignment * alignment;
}

}  // namespace

// The sample borrows its buffer: the memory belongs to the allocator's block, and the destructor
// frees only the attached media type.
CMediaSample::CMediaSample(CMemAllocator* allocator, BYTE* buffer, LONG size)
    : m_pAllocator(allocator), m_pBuffer(buffer), m_cbBuffer(size), m_lActual(size) {}

CMediaSample::~CMediaSample() { ClearMediaType(); }

// Wipes what the previous user left, so that no old time stamp, flag or type travels with new
// data. The reference count is not touched; GetBuffer sets it.
void CMediaSample::Reset() {
  m_lActual = m_cbBuffer;
  m_dwFlags = 0;
  m_dwTypeSpecificFlags = 0;
  m_dwStreamId = AM_STREAM_MEDIA;
  m_tStart = m_tStop = 0;
  m_llMediaStart = m_llMediaStop = 0;
  m_bMediaTimeValid = false;
  ClearMediaType();
}

void CMediaSample::ClearMediaType() {
  DeleteMediaType(m_pMediaType);
  m_pMediaType = nullptr;
  // The flag goes together with the type, since it tells downstream that a type is attached.
  m_dwFlags &= ~static_cast<DWORD>(AM_SAMPLE_TYPECHANGED);
}

STDMETHODIMP CMediaSample::QueryInterface(REFIID riid, void** ppv) {
  if (ppv == nullptr) return E_POINTER;
  if (riid == IID_IUnknown || riid == IID_IMediaSample || riid == IID_IMediaSample2) {
    *ppv = static_cast<IMediaSample2*>(this);
    AddRef();
    return S_OK;
  }
  *ppv = nullptr;
  return E_NOINTERFACE;
}

STDMETHODIMP_(ULONG) CMediaSample::AddRef() {
  return static_cast<ULONG>(InterlockedIncrement(&m_cRef));
}

STDMETHODIMP_(ULONG) CMediaSample::Release() {
  const LONG count = InterlockedDecrement(&m_cRef);
  // The allocator may delete this sample; nothing of it is touched afterwards.
  if (count == 0) m_pAllocator->ReleaseBuffer(this);
  // Answered from the local count, because `this` may already be gone.
  return static_cast<ULONG>(count > 0 ? count : 0);
}

STDMETHODIMP CMediaSample::GetPointer(BYTE** buffer) {
  if (buffer == nullptr) return E_POINTER;
  *buffer = m_pBuffer;
  return S_OK;
}

STDMETHODIMP_(LONG) CMediaSample::GetSize() { return m_cbBuffer; }

STDMETHODIMP CMediaSample::GetTime(REFERENCE_TIME* start, REFERENCE_TIME* stop) {
  if (start == nullptr || stop == nullptr) return E_POINTER;
  if ((m_dwFlags & AM_SAMPLE_TIMEVALID) == 0) return VFW_E_SAMPLE_TIME_NOT_SET;
  *start = m_tStart;
  // With only a start time the stop is made up as one unit later: a start of 1000 gives 1000 and
  // 1001, and the success code says that the stop is not real.
  if ((m_dwFlags & AM_SAMPLE_STOPVALID) == 0) {
    *stop = m_tStart + 1;
    return VFW_S_NO_STOP_TIME;
  }
  *stop = m_tStop;
  return S_OK;
}

STDMETHODIMP CMediaSample::SetTime(REFERENCE_TIME* start, REFERENCE_TIME* stop) {
  // A null start clears both times even when `stop` is given, so a stop time never stands alone.
  if (start == nullptr) {
    m_dwFlags &= ~static_cast<DWORD>(AM_SAMPLE_TIMEVALID | AM_SAMPLE_STOPVALID);
    return S_OK;
  }
  m_tStart = *start;
  m_dwFlags |= AM_SAMPLE_TIMEVALID;
  if (stop == nullptr) {
    m_dwFlags &= ~static_cast<DWORD>(AM_SAMPLE_STOPVALID);
  } else {
    m_tStop = *stop;
    m_dwFlags |= AM_SAMPLE_STOPVALID;
  }
  return S_OK;
}

STDMETHODIMP CMediaSample::IsSyncPoint() {
  return (m_dwFlags & AM_SAMPLE_SPLICEPOINT) != 0 ? S_OK : S_FALSE;
}

STDMETHODIMP CMediaSample::SetSyncPoint(BOOL syncPoint) {
  SetFlag(AM_SAMPLE_SPLICEPOINT, syncPoint);
  return S_OK;
}

STDMETHODIMP CMediaSample::IsPreroll() {
  return (m_dwFlags & AM_SAMPLE_PREROLL) != 0 ? S_OK : S_FALSE;
}

STDMETHODIMP CMediaSample::SetPreroll(BOOL preroll) {
  SetFlag(AM_SAMPLE_PREROLL, preroll);
  return S_OK;
}

STDMETHODIMP_(LONG) CMediaSample::GetActualDataLength() { return m_lActual; }

STDMETHODIMP CMediaSample::SetActualDataLength(LONG length) {
  if (length < 0) return E_INVALIDARG;
  // The full buffer size is still allowed; a refused length leaves the old one in force.
  if (length > m_cbBuffer) return VFW_E_BUFFER_OVERFLOW;
  m_lActual = length;
  return S_OK;
}

STDMETHODIMP CMediaSample::GetMediaType(AM_MEDIA_TYPE** type) {
  if (type == nullptr) return E_POINTER;
  *type = nullptr;
  // S_FALSE is the usual answer and means the type has not changed. With S_OK the caller gets its
  // own copy to free, as CBaseInputPin::Receive does.
  if (m_pMediaType == nullptr) return S_FALSE;
  *type = CreateMediaType(m_pMediaType);
  return *type != nullptr ? S_OK : E_OUTOFMEMORY;
}

STDMETHODIMP CMediaSample::SetMediaType(AM_MEDIA_TYPE* type) {
  ClearMediaType();
  if (type == nullptr) return S_OK;
  m_pMediaType = CreateMediaType(type);
  // A failed copy leaves the sample with no type and the flag clear, as ClearMediaType has already
  // run.
  if (m_pMediaType == nullptr) return E_OUTOFMEMORY;
  m_dwFlags |= AM_SAMPLE_TYPECHANGED;
  return S_OK;
}

STDMETHODIMP CMediaSample::IsDiscontinuity() {
  return (m_dwFlags & AM_SAMPLE_DATADISCONTINUITY) != 0 ? S_OK : S_FALSE;
}

STDMETHODIMP CMediaSample::SetDiscontinuity(BOOL discontinuity) {
  SetFlag(AM_SAMPLE_DATADISCONTINUITY, discontinuity);
  return S_OK;
}

STDMETHODIMP CMediaSample::GetMediaTime(LONGLONG* start, LONGLONG* stop) {
  if (start == nullptr || stop == nullptr) return E_POINTER;
  if (!m_bMediaTimeValid) return VFW_E_MEDIA_TIME_NOT_SET;
  *start = m_llMediaStart;
  *stop = m_llMediaStop;
  return S_OK;
}

STDMETHODIMP CMediaSample::SetMediaTime(LONGLONG* start, LONGLONG* stop) {
  if (start == nullptr && stop == nullptr) {
    m_bMediaTimeValid = false;
    return S_OK;
  }
  // Both or neither: a single null is an error and keeps the media times set before.
  if (start == nullptr || stop == nullptr) return E_POINTER;
  m_llMediaStart = *start;
  m_llMediaStop = *stop;
  m_bMediaTimeValid = true;
  return S_OK;
}

STDMETHODIMP CMediaSample::GetProperties(DWORD size, BYTE* properties) {
  if (properties == nullptr) return E_POINTER;
  AM_SAMPLE2_PROPERTIES props = {};
  // A caller with a shorter structure gets just its leading `size` bytes, and cbData tells how
  // many were filled.
  props.cbData = std::min<DWORD>(size, sizeof(props));
  props.dwTypeSpecificFlags = m_dwTypeSpecificFlags;
  props.dwSampleFlags = m_dwFlags;
  props.lActual = m_lActual;
  props.tStart = m_tStart;
  props.tStop = m_tStop;
  props.dwStreamId = m_dwStreamId;
  // This is the sample's own record, not a copy as in GetMediaType: the caller must not free it,
  // and it lasts only until the sample's type changes or is cleared.
  props.pMediaType = m_pMediaType;
  props.pbBuffer = m_pBuffer;
  props.cbBuffer = m_cbBuffer;
  std::memcpy(properties, &props, props.cbData);
  return S_OK;
}

STDMETHODIMP CMediaSample::SetProperties(DWORD size, const BYTE* properties) {
  if (properties == nullptr) return E_POINTER;
  AM_SAMPLE2_PROPERTIES props = {};
  // Everything up to the buffer fields, which belong to the sample.
  constexpr DWORD kSettable = offsetof(AM_SAMPLE2_PROPERTIES, pbBuffer);
  // A structure that ends before the buffer fields is refused whole; there is no partial update.
  // This test and the length test below come before any change to the sample.
  if (size < kSettable) return E_INVALIDARG;
  std::memcpy(&props, properties, kSettable);
  if (props.lActual < 0 || props.lActual > m_cbBuffer) return VFW_E_BUFFER_OVERFLOW;
  if ((props.dwSampleFlags & AM_SAMPLE_TYPECHANGED) != 0) {
    const HRESULT hr = SetMediaType(props.pMediaType);
    if (FAILED(hr)) return hr;
  } else {
    ClearMediaType();
  }
  m_dwTypeSpecificFlags = props.dwTypeSpecificFlags;
  // The flag follows the type actually stored. If the caller sets AM_SAMPLE_TYPECHANGED but passes
  // a null pMediaType, the next line takes the flag out again.
  m_dwFlags = props.dwSampleFlags | (m_dwFlags & AM_SAMPLE_TYPECHANGED);
  if (m_pMediaType == nullptr) m_dwFlags &= ~static_cast<DWORD>(AM_SAMPLE_TYPECHANGED);
  m_lActual = props.lActual;
  m_tStart = props.tStart;
  m_tStop = props.tStop;
  m_dwStreamId = props.dwStreamId;
  return S_OK;
}

CMemAllocator* CMemAllocator::Create() {
  auto* allocator = new (std::nothrow) CMemAllocator();
  // This first reference belongs to the caller, who must release it; CBaseInputPin::GetAllocator
  // keeps it as the pin's own.
  if (allocator != nullptr) allocator->NonDelegatingAddRef();
  return allocator;
}

CMemAllocator::CMemAllocator() : CUnknown(nullptr) { InitializeConditionVariable(&m_bufferFree); }

CMemAllocator::~CMemAllocator() {
  CAutoLock lock(&m_lock);
  // Each sample out holds a reference to the allocator, so with balanced counts all of them are
  // back by now.
  FreeBuffers();
}

STDMETHODIMP CMemAllocator::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  if (riid == IID_IMemAllocator) return GetInterface(static_cast<IMemAllocator*>(this), ppv);
  return CUnknown::NonDelegatingQueryInterface(riid, ppv);
}

STDMETHODIMP CMemAllocator::SetProperties(ALLOCATOR_PROPERTIES* request,
                                          ALLOCATOR_PROPERTIES* actual) {
  if (request == nullptr || actual == nullptr) return E_POINTER;
  CAutoLock lock(&m_lock);
  if (m_bCommitted) return VFW_E_ALREADY_COMMITTED;
  // Uncommitted is not enough: after a Decommit, samples may still be in use, and FreeBuffers
  // below would take their memory away.
  if (m_free.size() != m_samples.size()) return VFW_E_BUFFERS_OUTSTANDING;
  const LONG align = request->cbAlign;
  // A power of two has a single bit set, so `align & (align - 1)` is zero: 16 & 15 is 0, while 24
  // & 23 is 16 and is refused.
  if (align <= 0 || align > kMaxAlignment || (align & (align - 1)) != 0) return VFW_E_BADALIGN;
  if (request->cBuffers < 0 || request->cbBuffer < 0 || request->cbPrefix < 0) {
    return E_INVALIDARG;
  }
  // Memory of the old properties is not reused with new ones.
  FreeBuffers();
  m_bDecommitPending = false;
  m_props = *request;
  *actual = m_props;
  return S_OK;
}

STDMETHODIMP CMemAllocator::GetProperties(ALLOCATOR_PROPERTIES* properties) {
  if (properties == nullptr) return E_POINTER;
  CAutoLock lock(&m_lock);
  *properties = m_props;
  return S_OK;
}

STDMETHODIMP CMemAllocator::Commit() {
  CAutoLock lock(&m_lock);
  if (m_bCommitted) return S_OK;
  // SetProperties accepts zero counts and sizes; they are turned away only here.
  if (m_props.cBuffers <= 0 || m_props.cbBuffer <= 0) return VFW_E_SIZENOTSET;
  if (m_pMemory != nullptr) {
    // Decommitted with samples still out: the same buffers serve again.
    m_bDecommitPending = false;
    m_bCommitted = true;
    return S_OK;
  }
  const LONGLONG align = m_props.cbAlign;
  // The prefix is rounded up so that the data behind it is aligned too. With cbAlign 16, cbPrefix
  // 4, cbBuffer 1000 and 3 buffers, prefix is 16, stride is 1024 and total is 3072; sample 1 has
  // its data at offset 1040, a multiple of 16.
  const LONGLONG prefix = RoundUp(m_props.cbPrefix, align);
  const LONGLONG stride = RoundUp(prefix + m_props.cbBuffer, align);
  const LONGLONG total = stride * m_props.cBuffers;
  // Where SIZE_T has 32 bits, this stops a total above 2147483647 before the cast below could cut
  // it short.
  if (total > static_cast<LONGLONG>(SIZE_MAX / 2)) return E_OUTOFMEMORY;
  auto* memory = static_cast<BYTE*>(
      VirtualAlloc(nullptr, static_cast<SIZE_T>(total), MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE));
  if (memory == nullptr) return E_OUTOFMEMORY;
  m_pMemory = memory;
  // Room for every sample first, so that the pushes below cannot throw.
  const HRESULT reserved = GuardResult([this] {
    m_samples.reserve(m_props.cBuffers);
    m_free.reserve(m_props.cBuffers);
    return S_OK;
  });
  if (FAILED(reserved)) {
    FreeBuffers();
    return reserved;
  }
  for (LONG i = 0; i < m_props.cBuffers; ++i) {
    auto* sample = NewOrNull<CMediaSample>(this, memory + i * stride + prefix, m_props.cbBuffer);
    if (sample == nullptr) {
      // Deletes the samples made so far and the block, so a failed Commit leaves nothing behind
      // and can be tried again.
      FreeBuffers();
      return E_OUTOFMEMORY;
    }
    m_samples.push_back(sample);
    m_free.push_back(sample);
  }
  m_bCommitted = true;
  return S_OK;
}

STDMETHODIMP CMemAllocator::Decommit() {
  CAutoLock lock(&m_lock);
  if (!m_bCommitted) return S_OK;
  m_bCommitted = false;
  // Wakes every waiter, not just one: none of them can get a buffer any more, and each must return
  // from GetBuffer with VFW_E_NOT_COMMITTED.
  WakeAllConditionVariable(&m_bufferFree);
  if (m_free.size() == m_samples.size()) {
    FreeBuffers();
  } else {
    // Samples still out point into the block, so it must outlive this call; ReleaseBuffer frees it
    // when the last one is back, unless a new Commit takes it over first.
    m_bDecommitPending = true;
  }
  return S_OK;
}

STDMETHODIMP CMemAllocator::GetBuffer(IMediaSample** sample, REFERENCE_TIME* /*start*/,
                                      REFERENCE_TIME* /*stop*/, DWORD flags) {
  if (sample == nullptr) return E_POINTER;
  *sample = nullptr;
  CMediaSample* taken = nullptr;
  {
    CAutoLock lock(&m_lock);
    for (;;) {
      // Tested again after each wake, since the wake may come from Decommit or another thread may
      // have taken the buffer first.
      if (!m_bCommitted) return VFW_E_NOT_COMMITTED;
      if (!m_free.empty()) break;
      if ((flags & AM_GBF_NOWAIT) != 0) return VFW_E_TIMEOUT;
      m_lock.SleepOn(&m_bufferFree, INFINITE);
    }
    taken = m_free.back();
    m_free.pop_back();
    taken->Reset();
    // Set directly, not through AddRef: the count is zero while the sample is in the free list,
    // and the caller receives the first reference.
    taken->m_cRef = 1;
  }
  // Each sample out holds the allocator.
  GetOwner()->AddRef();
  *sample = taken;
  return S_OK;
}

STDMETHODIMP CMemAllocator::ReleaseBuffer(IMediaSample* sample) {
  if (sample == nullptr) return E_POINTER;
  {
    CAutoLock lock(&m_lock);
    auto* ours = static_cast<CMediaSample*>(sample);
    // The pointer is only compared until it is found among our samples. One that is already in the
    // free list is refused, as a double entry would hand the same buffer to two users.
    if (std::find(m_samples.begin(), m_samples.end(), ours) == m_samples.end() ||
        std::find(m_free.begin(), m_free.end(), ours) != m_free.end()) {
      return E_INVALIDARG;
    }
    // Cannot throw: Commit reserved room for every sample, and the test above rules out
    // duplicates.
    m_free.push_back(ours);
    if (m_bDecommitPending && m_free.size() == m_samples.size()) {
      // This also deletes the sample being returned, which is why CMediaSample::Release touches no
      // member after its call.
      FreeBuffers();
      m_bDecommitPending = false;
    } else {
      WakeConditionVariable(&m_bufferFree);
    }
  }
  // Gives back the reference taken in GetBuffer. It may be the last one and destroy the allocator,
  // so it comes after the block above has let go of m_lock, which is a member.
  GetOwner()->Release();
  return S_OK;
}

LONG CMemAllocator::OutstandingCount() {
  CAutoLock lock(&m_lock);
  return static_cast<LONG>(m_samples.size() - m_free.size());
}

// The caller must hold m_lock and have no sample out. Samples are deleted through m_samples alone,
// because m_free holds the same pointers. It also copes with the half-built state of a failed
// Commit.
void CMemAllocator::FreeBuffers() {
  for (CMediaSample* sample : m_samples) delete sample;
  m_samples.clear();
  m_free.clear();
  if (m_pMemory != nullptr) VirtualFree(m_pMemory, 0, MEM_RELEASE);
  m_pMemory = nullptr;
}

}  // namespace zorvi
