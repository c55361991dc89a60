// A trivial in-place transform for the framework's graph tests: wave-format
// audio in, the same audio out. It counts what the framework calls on it and can carry
// an extra input pin (index 2) that takes any type, to check which pins the
// state changes reach.
#pragma once

#include <atomic>
#include <mutex>
#include <vector>

#include "framework/input_pin.h"
#include "framework/trans_in_place.h"

namespace zorvi::test {

// {5E1D0A10-6A3B-4C1E-9F2D-7A0B1C2D3E10}
inline constexpr CLSID kClsidPassThrough = {
    0x5e1d0a10, 0x6a3b, 0x4c1e, {0x9f, 0x2d, 0x7a, 0x0b, 0x1c, 0x2d, 0x3e, 0x10}};

// Takes anything; remembers whether the filter made it active.
class CExtraInputPin : public CBaseInputPin {
 public:
  CExtraInputPin(CBaseFilter* filter, CCritSec* lock);
  HRESULT CheckMediaType(const CMediaType* type) override;
  HRESULT Active() override;
  HRESULT Inactive() override;
  int ActiveCalls() const { return m_activeCalls; }
  int InactiveCalls() const { return m_inactiveCalls; }

 private:
  std::atomic<int> m_activeCalls{0};
  std::atomic<int> m_inactiveCalls{0};
};

struct PassThroughOptions {
  bool modifiesData = false;
  bool extraPin = false;
};

class CPassThroughFilter : public CTransInPlaceFilter {
 public:
  static HRESULT Create(const PassThroughOptions& options, CPassThroughFilter** result);

  int GetPinCount() override;
  CBasePin* GetPin(int n) override;
  HRESULT CheckInputType(const CMediaType* type) override;
  HRESULT StartStreaming() override;
  HRESULT StopStreaming() override;
  HRESULT Transform(IMediaSample* sample) override;

  CExtraInputPin* ExtraPin() const { return m_pExtra; }
  int StartCalls() const { return m_starts; }
  int StopCalls() const { return m_stops; }
  // The samples Transform saw, in order (for identity checks only).
  std::vector<const void*> TransformedSamples();
  // Whether StopStreaming ran with both the filter and the receive lock.
  bool StopHadLocks() const { return m_stopHadLocks; }

 private:
  CPassThroughFilter(const PassThroughOptions& options);
  ~CPassThroughFilter() override;

  CExtraInputPin* m_pExtra = nullptr;
  std::atomic<int> m_starts{0};
  std::atomic<int> m_stops{0};
  std::atomic<bool> m_stopHadLocks{true};
  std::mutex m_mutex;
  std::vector<const void*> m_transformed;
};

}  // namespace zorvi::test
