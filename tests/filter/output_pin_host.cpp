/*
 * Backs the output pin tests with a filter that owns one pin and a clock moved by hand. The filter
 * computes media time from its clock, state and start time. The clock keeps pending advises in one
 * list under a mutex; registering an advise or calling Set runs SignalDue, so signals fire on the
 * calling thread and no timer is involved.
 */
#include "tests/filter/output_pin_host.h"

#include <new>

#include <vfwmsgs.h>

namespace zorvi::test {
namespace {

// {5E1D0A10-6A3B-4C1E-9F2D-7A0B1C2D3E10}
constexpr CLSID kClsidPinHost = {
    0x5e1d0a10, 0x6a3b, 0x4c1e, {0x9f, 0x2d, 0x7a, 0x0b, 0x1c, 0x2d, 0x3e, 0x10}};

}  // namespace

CPinHostFilter* CPinHostFilter::Create() {
  auto* filter = new (std::nothrow) CPinHostFilter();
  // The object starts with no references, so this one belongs to the caller, whose Release
  // destroys the filter.
  if (filter != nullptr) filter->NonDelegatingAddRef();
  return filter;
}

CPinHostFilter::CPinHostFilter()
    : CBaseFilter(nullptr, &lock_, kClsidPinHost),
      pin_(std::make_unique<CSubtitleOutputPin>(this, &lock_, this)) {}

CPinHostFilter::~CPinHostFilter() = default;

std::uint32_t CPinHostFilter::GetMediaTimeMs(REFERENCE_TIME segmentStart) {
  return MediaTimeMs(m_pClock, m_State, m_tStart, segmentStart);
}

CManualClock* CManualClock::Create(REFERENCE_TIME start) {
  auto* clock = new (std::nothrow) CManualClock(start);
  if (clock != nullptr) clock->NonDelegatingAddRef();
  return clock;
}

CManualClock::CManualClock(REFERENCE_TIME start) : CUnknown(nullptr), now_(start) {}

STDMETHODIMP CManualClock::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  if (riid == IID_IReferenceClock) return GetInterface(static_cast<IReferenceClock*>(this), ppv);
  return CUnknown::NonDelegatingQueryInterface(riid, ppv);
}

STDMETHODIMP CManualClock::GetTime(REFERENCE_TIME* time) {
  if (time == nullptr) return E_POINTER;
  std::lock_guard<std::mutex> lock(mutex_);
  *time = now_;
  return S_OK;
}

STDMETHODIMP CManualClock::AdviseTime(REFERENCE_TIME base, REFERENCE_TIME offset, HEVENT event,
                                      DWORD_PTR* cookie) {
  if (cookie == nullptr) return E_POINTER;
  std::lock_guard<std::mutex> lock(mutex_);
  *cookie = nextCookie_++;
  advises_.push_back({*cookie, base + offset, 0, reinterpret_cast<HANDLE>(event)});
  // A time already reached is signalled before the call returns and its entry dropped, so a later
  // Unadvise with that cookie gives S_FALSE.
  SignalDue();
  return S_OK;
}

STDMETHODIMP CManualClock::AdvisePeriodic(REFERENCE_TIME start, REFERENCE_TIME period,
                                          HSEMAPHORE semaphore, DWORD_PTR* cookie) {
  if (cookie == nullptr) return E_POINTER;
  // Zero marks a one-shot entry in the list, and SignalDue divides by the period otherwise.
  if (period <= 0) return E_INVALIDARG;
  std::lock_guard<std::mutex> lock(mutex_);
  *cookie = nextCookie_++;
  advises_.push_back({*cookie, start, period, reinterpret_cast<HANDLE>(semaphore)});
  SignalDue();
  return S_OK;
}

STDMETHODIMP CManualClock::Unadvise(DWORD_PTR cookie) {
  std::lock_guard<std::mutex> lock(mutex_);
  for (auto it = advises_.begin(); it != advises_.end(); ++it) {
    if (it->cookie == cookie) {
      advises_.erase(it);
      return S_OK;
    }
  }
  return S_FALSE;
}

void CManualClock::Set(REFERENCE_TIME time) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (time > now_) now_ = time;
  SignalDue();
}

void CManualClock::SignalDue() {
  for (auto it = advises_.begin(); it != advises_.end();) {
    if (it->due > now_) {
      ++it;
    } else if (it->period == 0) {
      SetEvent(it->handle);
      it = advises_.erase(it);
    } else {
      // Counts each period missed in a jump: due 100, period 50 and now 220 give 120 / 50 + 1 = 3
      // releases (100, 150, 200), and due becomes 250, past now.
      const REFERENCE_TIME periods = (now_ - it->due) / it->period + 1;
      ReleaseSemaphore(it->handle, static_cast<LONG>(periods), nullptr);
      it->due += periods * it->period;
      ++it;
    }
  }
}

}  // namespace zorvi::test
