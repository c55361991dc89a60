// A pinless filter of the tests that offers IAMStreamSelect over a table of
// streams, as a splitter offers its tracks, and records what it is asked.
#pragma once

#include <windows.h>
#include <strmif.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "framework/base_filter.h"
#include "framework/critsec.h"

namespace zorvi::test {

struct SelectorStream {
  GUID majorType = GUID_NULL;
  GUID subtype = GUID_NULL;
  std::wstring name;
  bool enabled = false;
  // What Info answers for this stream.
  HRESULT info = S_OK;
};

class CStreamSelectorFilter : public CBaseFilter, public IAMStreamSelect {
 public:
  explicit CStreamSelectorFilter(std::vector<SelectorStream> streams);

  DECLARE_IUNKNOWN
  STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;
  int GetPinCount() override { return 0; }
  CBasePin* GetPin(int) override { return nullptr; }

  // Count reports this many streams when set (more than the table holds).
  void SetReportedCount(DWORD count) { reportedCount_ = count; }
  // Called at the start of every Enable.
  void OnEnable(std::function<void(LONG)> callback) { onEnable_ = std::move(callback); }
  const std::vector<std::pair<LONG, DWORD>>& EnableCalls() const { return enableCalls_; }
  const std::vector<SelectorStream>& Streams() const { return streams_; }

  STDMETHODIMP Count(DWORD* count) override;
  STDMETHODIMP Info(LONG index, AM_MEDIA_TYPE** mediaType, DWORD* flags, LCID* locale, DWORD* group,
                    WCHAR** name, IUnknown** object, IUnknown** unknown) override;
  STDMETHODIMP Enable(LONG index, DWORD flags) override;

 private:
  CCritSec lock_;
  std::vector<SelectorStream> streams_;
  DWORD reportedCount_ = 0;
  std::function<void(LONG)> onEnable_;
  std::vector<std::pair<LONG, DWORD>> enableCalls_;
};

}  // namespace zorvi::test
