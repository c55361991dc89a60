// The common part of the test renderers (CTestAudioSink, CTestVideoRenderer):
// input pins that record everything they receive, optional pacing by the
// graph clock, seeking passed upstream of the first pin, EC_COMPLETE.
//
// A renderer answers IAMFilterMiscFlags as a renderer, and IMediaSeeking and
// IMediaPosition on the filter, passed to the pin upstream of its first input
// pin (so the graph's IMediaSeeking reaches the source through any filter in
// between that passes seeking on).
//
// Recording: every sample a pin accepts is kept as a RecordedSample with its
// time stamps (GetTime's answer too), data length, a copy of the data or only
// its hash, 32-bit values at chosen byte offsets (probes), the sample and
// buffer pointers, its flags and the segment it arrived in. Segments, flushes
// and ends of stream are counted per pin. All accessors are thread-safe and
// may be called while the graph runs.
//
// Pacing: without it a pin takes samples as fast as they come (fast mode for
// tests). With it Receive holds each sample until the filter runs and its
// stream time reaches the sample's start, as a real renderer does, and lets
// go at once on flush or stop.
//
// End of stream on the first pin sends EC_COMPLETE (once the filter runs: one
// that arrives while paused is sent at Run).
#pragma once

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include <windows.h>
#include <strmif.h>

#include "framework/base_filter.h"
#include "framework/input_pin.h"
#include "framework/mem_allocator.h"
#include "framework/pos_pass_thru.h"

namespace zorvi::test {

// FNV-1a, for records that keep a hash instead of the data.
std::uint64_t HashBytes(const std::uint8_t* data, std::size_t size);

enum class RecordData {
  kFull,       // RecordedSample::data holds a copy of the data
  kHashOnly,   // only hash and probes
  kTimesOnly,  // no hash either: a benchmark measures the sender, not the model
};

struct RendererOptions {
  bool paced = false;
  RecordData recordData = RecordData::kFull;
  // Hand out our own allocator, and refuse any other in NotifyAllocator.
  bool insistOwnAllocator = false;
  // Byte offsets whose 32-bit little-endian values are recorded per sample
  // (CTestVideoRenderer adds the offsets of its probe pixels).
  std::vector<std::size_t> probeOffsets;
};

struct RecordedSample {
  int segment = -1;  // index of the latest NewSegment on the pin; -1 before any
  REFERENCE_TIME segmentStart = 0;
  HRESULT timeResult = S_OK;  // GetTime's answer
  REFERENCE_TIME start = 0;
  REFERENCE_TIME stop = 0;
  LONG length = 0;
  std::vector<BYTE> data;
  std::uint64_t hash = 0;
  std::vector<std::uint32_t> probes;  // 0 for an offset past the data
  const void* sample = nullptr;       // for identity checks only
  const BYTE* buffer = nullptr;
  bool discontinuity = false;
  bool syncPoint = false;
  bool preroll = false;
  bool typeChanged = false;
  // The pin's type when the sample arrived (the attached one if it came with
  // one): the layout the data is read by.
  GUID subtype = GUID_NULL;
  BITMAPINFOHEADER header = {};  // zero for a type without one
  RECT target = {};              // the format's rcTarget; empty: the whole picture
  // The filter's stream time on arrival; 0 when not running.
  REFERENCE_TIME arrival = 0;
};

struct RecordedSegment {
  REFERENCE_TIME start = 0;
  REFERENCE_TIME stop = 0;
  double rate = 1.0;
};

class CTestRendererBase;

class CRecordingInputPin : public CBaseInputPin {
 public:
  CRecordingInputPin(CTestRendererBase* filter, int index, LPCWSTR name);
  ~CRecordingInputPin() override;

  HRESULT CheckMediaType(const CMediaType* type) override;
  HRESULT CompleteConnect(IPin* receivePin) override;
  HRESULT Active() override;
  HRESULT Inactive() override;

  STDMETHODIMP GetAllocator(IMemAllocator** allocator) override;
  STDMETHODIMP NotifyAllocator(IMemAllocator* allocator, BOOL readOnly) override;
  STDMETHODIMP Receive(IMediaSample* sample) override;
  STDMETHODIMP EndOfStream() override;
  STDMETHODIMP BeginFlush() override;
  STDMETHODIMP EndFlush() override;
  STDMETHODIMP NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) override;

  int Index() const { return m_index; }

 private:
  void RecordLayout(RecordedSample& record);

  CTestRendererBase* const m_pRenderer;
  const int m_index;
  IMemAllocator* m_pOwnAllocator = nullptr;
};

class CTestRendererBase : public CBaseFilter, public IAMFilterMiscFlags {
 public:
  DECLARE_IUNKNOWN
  // IMediaSeeking, IMediaPosition (through the first pin), IAMFilterMiscFlags.
  STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

  int GetPinCount() override;
  CBasePin* GetPin(int n) override;

  STDMETHODIMP Stop() override;
  STDMETHODIMP Pause() override;
  STDMETHODIMP Run(REFERENCE_TIME start) override;

  // IAMFilterMiscFlags
  STDMETHODIMP_(ULONG) GetMiscFlags() override;

  // The type test of pin `pin`.
  virtual bool AcceptsType(int pin, const CMediaType& type) = 0;
  // Probe offsets for samples of pin `pin` (the options' offsets by default).
  virtual std::vector<std::size_t> ProbeOffsets(int pin);
  // The last step of a connection to pin `pin` (the pin has its type and
  // peer); a failure breaks the connection. S_OK by default.
  virtual HRESULT CompleteInputConnect(int pin, IPin* connector);
  // The allocator pin `pin` hands out with insistOwnAllocator (one reference).
  virtual IMemAllocator* CreateOwnAllocator(int pin);

  const RendererOptions& RecordingOptions() const { return m_options; }

  // Records of pin `pin`.
  std::vector<RecordedSample> Samples(int pin);
  std::vector<RecordedSegment> Segments(int pin);
  int EndOfStreamCount(int pin);
  int BeginFlushCount(int pin);
  int EndFlushCount(int pin);
  bool IsPinActive(int pin);
  int CompleteEventCount();
  // Watchdog waits: false on timeout.
  bool WaitForSamples(int pin, std::size_t count, DWORD milliseconds);
  bool WaitForEndOfStream(int pin, DWORD milliseconds);
  // Forgets samples, segments and counters of every pin.
  void ClearRecords();
  // The data of all samples of pin `pin`, in order (kFull only).
  std::vector<BYTE> AllBytes(int pin);

 protected:
  CTestRendererBase(REFCLSID clsid, const RendererOptions& options);
  ~CTestRendererBase() override;

  // Adds an input pin (the first one gets the seeking pass-through); with
  // the filter lock.
  bool AddPin(LPCWSTR name);

  CCritSec m_lock;

 private:
  friend class CRecordingInputPin;

  struct PinRecords {
    std::vector<RecordedSample> samples;
    std::vector<RecordedSegment> segments;
    int endOfStream = 0;
    int beginFlush = 0;
    int endFlush = 0;
    bool active = false;
  };

  void Record(int pin, RecordedSample sample);
  void RecordSegment(int pin, const RecordedSegment& segment);
  void RecordEndOfStream(int pin);
  void RecordFlush(int pin, bool begin);
  void RecordActive(int pin, bool active);
  // Pacing: waits while the sample is not due; false when flushing or stopped.
  bool WaitUntilDue(CRecordingInputPin* pin, REFERENCE_TIME start);
  void WakeWaiters();
  void SendCompleteIfDue();

  const RendererOptions m_options;
  std::vector<std::unique_ptr<CRecordingInputPin>> m_pins;
  CPosPassThru* m_pPosition = nullptr;

  std::mutex m_recordMutex;
  std::condition_variable m_recordChanged;
  std::vector<PinRecords> m_records;
  bool m_completePending = false;
  int m_completeEvents = 0;

  std::mutex m_gateMutex;
  std::condition_variable m_gateChanged;
};

}  // namespace zorvi::test
