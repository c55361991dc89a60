// Our memory allocator: IMemAllocator handing out CMediaSample buffers from
// one block of memory. A sample returns to the allocator when its last
// reference goes; every sample out keeps the allocator alive.
#pragma once

#include <vector>

#include <windows.h>
#include <strmif.h>

#include "framework/critsec.h"
#include "framework/unknown.h"

namespace zorvi {

class CMemAllocator;

class CMediaSample : public IMediaSample2 {
 public:
  CMediaSample(CMemAllocator* allocator, BYTE* buffer, LONG size);
  virtual ~CMediaSample();
  CMediaSample(const CMediaSample&) = delete;
  CMediaSample& operator=(const CMediaSample&) = delete;

  // IUnknown
  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override;
  STDMETHODIMP_(ULONG) AddRef() override;
  STDMETHODIMP_(ULONG) Release() override;

  // IMediaSample
  STDMETHODIMP GetPointer(BYTE** buffer) override;
  STDMETHODIMP_(LONG) GetSize() override;
  STDMETHODIMP GetTime(REFERENCE_TIME* start, REFERENCE_TIME* stop) override;
  STDMETHODIMP SetTime(REFERENCE_TIME* start, REFERENCE_TIME* stop) override;
  STDMETHODIMP IsSyncPoint() override;
  STDMETHODIMP SetSyncPoint(BOOL syncPoint) override;
  STDMETHODIMP IsPreroll() override;
  STDMETHODIMP SetPreroll(BOOL preroll) override;
  STDMETHODIMP_(LONG) GetActualDataLength() override;
  STDMETHODIMP SetActualDataLength(LONG length) override;
  STDMETHODIMP GetMediaType(AM_MEDIA_TYPE** type) override;
  STDMETHODIMP SetMediaType(AM_MEDIA_TYPE* type) override;
  STDMETHODIMP IsDiscontinuity() override;
  STDMETHODIMP SetDiscontinuity(BOOL discontinuity) override;
  STDMETHODIMP GetMediaTime(LONGLONG* start, LONGLONG* stop) override;
  STDMETHODIMP SetMediaTime(LONGLONG* start, LONGLONG* stop) override;

  // IMediaSample2
  STDMETHODIMP GetProperties(DWORD size, BYTE* properties) override;
  STDMETHODIMP SetProperties(DWORD size, const BYTE* properties) override;

 private:
  friend class CMemAllocator;
  // Fresh state for the next GetBuffer.
  void Reset();
  void SetFlag(DWORD flag, BOOL on) {
    if (on) {
      m_dwFlags |= flag;
    } else {
      m_dwFlags &= ~flag;
    }
  }
  void ClearMediaType();

  CMemAllocator* const m_pAllocator;
  BYTE* const m_pBuffer;
  const LONG m_cbBuffer;
  volatile LONG m_cRef = 0;
  LONG m_lActual;
  DWORD m_dwFlags = 0;
  DWORD m_dwTypeSpecificFlags = 0;
  DWORD m_dwStreamId = AM_STREAM_MEDIA;
  REFERENCE_TIME m_tStart = 0;
  REFERENCE_TIME m_tStop = 0;
  LONGLONG m_llMediaStart = 0;
  LONGLONG m_llMediaStop = 0;
  bool m_bMediaTimeValid = false;
  AM_MEDIA_TYPE* m_pMediaType = nullptr;
};

class CMemAllocator : public CUnknown, public IMemAllocator {
 public:
  // A new allocator with one reference; null when memory runs out.
  static CMemAllocator* Create();

  DECLARE_IUNKNOWN
  STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

  // IMemAllocator
  STDMETHODIMP SetProperties(ALLOCATOR_PROPERTIES* request, ALLOCATOR_PROPERTIES* actual) override;
  STDMETHODIMP GetProperties(ALLOCATOR_PROPERTIES* properties) override;
  STDMETHODIMP Commit() override;
  STDMETHODIMP Decommit() override;
  // Blocks until a buffer is free unless AM_GBF_NOWAIT; fails with
  // VFW_E_NOT_COMMITTED once decommitted, also for callers already waiting.
  STDMETHODIMP GetBuffer(IMediaSample** sample, REFERENCE_TIME* start, REFERENCE_TIME* stop,
                         DWORD flags) override;
  // Called by a sample of this allocator when its last reference goes.
  STDMETHODIMP ReleaseBuffer(IMediaSample* sample) override;

  // Samples handed out and not yet returned.
  LONG OutstandingCount();

 protected:
  CMemAllocator();
  ~CMemAllocator() override;

 private:
  // Frees samples and memory; the lock is held and no sample is out.
  void FreeBuffers();

  CCritSec m_lock;
  CONDITION_VARIABLE m_bufferFree;
  ALLOCATOR_PROPERTIES m_props = {};
  bool m_bCommitted = false;
  bool m_bDecommitPending = false;
  BYTE* m_pMemory = nullptr;
  std::vector<CMediaSample*> m_samples;
  std::vector<CMediaSample*> m_free;
};

}  // namespace zorvi
