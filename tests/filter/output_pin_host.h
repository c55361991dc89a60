// Test hosts for "Subtitle Output": a filter with that one pin whose media
// time follows the graph clock as the real filter's does, and a reference
// clock that moves only when the test says so.
#pragma once

#include <windows.h>
#include <strmif.h>

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "filter/media_time_source.h"
#include "filter/subtitle_output_pin.h"
#include "framework/base_filter.h"

namespace zorvi::test {

// A filter owning one CSubtitleOutputPin. Media time: the filter's own rule,
// MediaTimeMs.
class CPinHostFilter : public CBaseFilter, public MediaTimeSource {
 public:
  // A new filter with one reference.
  static CPinHostFilter* Create();

  int GetPinCount() override { return 1; }
  CBasePin* GetPin(int n) override { return n == 0 ? pin_.get() : nullptr; }
  std::uint32_t GetMediaTimeMs(REFERENCE_TIME segmentStart) override;

  CSubtitleOutputPin& Pin() { return *pin_; }

 private:
  CPinHostFilter();
  ~CPinHostFilter() override;

  CCritSec lock_;
  std::unique_ptr<CSubtitleOutputPin> pin_;
};

// An IReferenceClock standing still until Set moves it (forward only).
class CManualClock : public CUnknown, public IReferenceClock {
 public:
  // A new clock with one reference, reading `start`.
  static CManualClock* Create(REFERENCE_TIME start);

  DECLARE_IUNKNOWN
  STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

  STDMETHODIMP GetTime(REFERENCE_TIME* time) override;
  STDMETHODIMP AdviseTime(REFERENCE_TIME base, REFERENCE_TIME offset, HEVENT event,
                          DWORD_PTR* cookie) override;
  STDMETHODIMP AdvisePeriodic(REFERENCE_TIME start, REFERENCE_TIME period, HSEMAPHORE semaphore,
                              DWORD_PTR* cookie) override;
  STDMETHODIMP Unadvise(DWORD_PTR cookie) override;

  // Moves the clock to `time` (never back) and signals what fell due.
  void Set(REFERENCE_TIME time);

 private:
  struct Advise {
    DWORD_PTR cookie;
    REFERENCE_TIME due;
    REFERENCE_TIME period;  // 0 for a one-shot event
    HANDLE handle;
  };

  explicit CManualClock(REFERENCE_TIME start);
  void SignalDue();  // mutex held

  std::mutex mutex_;
  REFERENCE_TIME now_;
  DWORD_PTR nextCookie_ = 1;
  std::vector<Advise> advises_;
};

}  // namespace zorvi::test
