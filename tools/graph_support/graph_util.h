// Small helpers for graph tests with the real filter graph manager.
#pragma once

#include <wrl/client.h>

#include <windows.h>
#include <control.h>
#include <strmif.h>

namespace zorvi::test {

using Microsoft::WRL::ComPtr;

// COM for the calling thread, for the lifetime of the object.
class CComScope {
 public:
  CComScope() : m_hr(CoInitializeEx(nullptr, COINIT_MULTITHREADED)) {}
  ~CComScope() {
    if (SUCCEEDED(m_hr)) CoUninitialize();
  }
  CComScope(const CComScope&) = delete;
  CComScope& operator=(const CComScope&) = delete;
  HRESULT Result() const { return m_hr; }

 private:
  HRESULT m_hr;
};

// Ends the process (exit code 3, so the test fails) when the scope is not
// left within `milliseconds`: a deadlocked graph test then fails instead of
// hanging.
class CWatchdog {
 public:
  CWatchdog(DWORD milliseconds, const char* what);
  ~CWatchdog();
  CWatchdog(const CWatchdog&) = delete;
  CWatchdog& operator=(const CWatchdog&) = delete;

 private:
  static DWORD WINAPI Watch(void* self);
  HANDLE m_done;
  HANDLE m_thread;
  DWORD m_milliseconds;
  const char* m_what;
};

// Samples of an allocator of our own (two of 64 bytes), stamped 0 to 10 ms,
// for calling Receive by hand.
class CSampleSupply {
 public:
  CSampleSupply();
  ~CSampleSupply();
  CSampleSupply(const CSampleSupply&) = delete;
  CSampleSupply& operator=(const CSampleSupply&) = delete;
  // With `changedType`, the sample carries that media type change.
  ComPtr<IMediaSample> Sample(const AM_MEDIA_TYPE* changedType = nullptr);

 private:
  IMemAllocator* m_allocator;
};

// A new CLSID_FilterGraph.
HRESULT CreateFilterGraph(ComPtr<IGraphBuilder>* graph);
// The `index`-th pin of `filter` with direction `direction`; null if none.
ComPtr<IPin> FindPin(IBaseFilter* filter, PIN_DIRECTION direction, int index = 0);
// Waits (up to `milliseconds`) until IMediaControl::GetState answers without
// VFW_S_STATE_INTERMEDIATE; the state reached, or the error.
HRESULT WaitForGraphState(IGraphBuilder* graph, OAFilterState* state, DWORD milliseconds);
// IMediaEvent::WaitForCompletion; S_OK with EC_COMPLETE in `code`.
HRESULT WaitForCompletion(IGraphBuilder* graph, DWORD milliseconds, long* code);

}  // namespace zorvi::test
