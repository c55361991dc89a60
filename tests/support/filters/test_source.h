// CTestSource: a push source for graph tests, built on our framework.
//
// Up to three output pins, in this order and with these names:
//   "Audio"     PCM audio (WAVEFORMATEX) whose bytes follow PcmPatternByte of
//               their offset in the stream (patterns.h);
//   "Video"     frames of a chosen subtype and size in a VIDEOINFOHEADER or
//               VIDEOINFOHEADER2, each filled by FillVideoPattern(frame index);
//   "Subtitle"  a list of (bytes, start, stop) samples under a chosen major
//               type, subtype and format.
// Each pin offers exactly one media type and streams on its own worker thread
// from Pause to Stop: NewSegment(position, stop, 1.0), the samples stamped
// relative to that position, EndOfStream at the stop position. Without
// pacing it delivers as fast as downstream takes samples; with pacing each
// sample waits until the filter runs and its stream time reaches the sample's
// start.
//
// Seeking: every pin answers IMediaSeeking (media time only). SetPositions on
// any pin seeks the whole source: while streaming, BeginFlush on every
// connected pin, the workers halt, EndFlush, then every pin starts over with a
// new segment at the new position. GetCurrentPosition is the segment start
// plus the clock time the filter has been running since (frozen while paused).
//
// The filter answers IFileSourceFilter with the chosen file name, so code that
// looks for the media file finds it. Every delivery is logged per pin
// (Delivered), with the sample and buffer pointers, so that tests can check
// ordering, contents and whether a sample passed a filter without a copy.
// All accessors are thread-safe.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <windows.h>
#include <strmif.h>
#include <uuids.h>

#include "framework/am_thread.h"
#include "framework/base_filter.h"
#include "framework/output_pin.h"

namespace zorvi::test {

enum class SourceStream { kAudio = 0, kVideo = 1, kSubtitle = 2 };

struct PcmStreamOptions {
  WORD channels = 2;
  DWORD samplesPerSecond = 48000;
  WORD bitsPerSample = 16;
  // Length of one sample (buffer); rounded down to whole audio frames.
  REFERENCE_TIME sampleDuration = 100000;
  GUID subtype = MEDIASUBTYPE_PCM;
};

struct VideoStreamOptions {
  GUID subtype = MEDIASUBTYPE_RGB32;
  LONG width = 320;
  LONG height = 240;  // negative for a top-down RGB picture
  bool videoInfo2 = false;
  REFERENCE_TIME frameDuration = 400000;  // 25 frames per second
};

struct SubtitleSampleSpec {
  std::string bytes;
  REFERENCE_TIME start = 0;  // media time
  REFERENCE_TIME stop = 0;
  bool hasStart = true;  // false: the sample carries no time at all
  bool hasStop = true;   // false: start only (VFW_S_NO_STOP_TIME)
};

struct SubtitleStreamOptions {
  GUID majorType = MEDIATYPE_Text;
  GUID subtype = GUID_NULL;
  GUID formatType = FORMAT_None;
  std::vector<BYTE> format;
  // Delivered in this order; after a seek to P those still due at P (stop
  // after P, or start at or after P when there is no stop).
  std::vector<SubtitleSampleSpec> samples;
};

struct TestSourceOptions {
  std::optional<PcmStreamOptions> audio;
  std::optional<VideoStreamOptions> video;
  std::optional<SubtitleStreamOptions> subtitle;
  REFERENCE_TIME duration = 50000000;  // 5 s
  // IFileSourceFilter::GetCurFile answers this name; empty: E_FAIL.
  std::wstring fileName = L"C:\\media\\test.avi";
  bool offerFileSource = true;
  bool paced = false;
  // Buffers asked for on each pin's allocator.
  long buffers = 4;
  // NotifyAllocator(..., TRUE): downstream gets read-only buffers.
  bool readOnlyBuffers = false;
  // Use our own allocator even when downstream offers one.
  bool ownAllocator = false;
};

struct DeliveredSample {
  int segment = 0;           // index of the segment (NewSegment) it belongs to, per pin
  REFERENCE_TIME start = 0;  // as stamped: relative to the segment start
  REFERENCE_TIME stop = 0;
  bool hasStart = true;
  bool hasStop = true;
  // Audio: byte offset in the stream. Video: frame index. Subtitle: index
  // into SubtitleStreamOptions::samples.
  std::uint64_t position = 0;
  LONG length = 0;
  const void* sample = nullptr;  // the IMediaSample, for identity checks only
  const BYTE* data = nullptr;
  bool discontinuity = false;
  HRESULT result = S_OK;  // what Deliver answered
};

struct SentSegment {
  REFERENCE_TIME start = 0;
  REFERENCE_TIME stop = 0;
  double rate = 1.0;
};

class CTestSourcePin;

class CTestSource : public CBaseFilter, public IFileSourceFilter {
 public:
  // A new source with one reference.
  static HRESULT Create(const TestSourceOptions& options, CTestSource** result);

  DECLARE_IUNKNOWN
  STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

  int GetPinCount() override;
  CBasePin* GetPin(int n) override;

  // IFileSourceFilter
  STDMETHODIMP Load(LPCOLESTR fileName, const AM_MEDIA_TYPE* type) override;
  STDMETHODIMP GetCurFile(LPOLESTR* fileName, AM_MEDIA_TYPE* type) override;

  STDMETHODIMP Pause() override;
  STDMETHODIMP Run(REFERENCE_TIME start) override;

  // The pin of a stream (no reference); null when the source has none.
  IPin* Pin(SourceStream stream);

  std::vector<DeliveredSample> Delivered(SourceStream stream);
  std::vector<SentSegment> Segments(SourceStream stream);
  int EndOfStreamCount(SourceStream stream);
  int SeekCount();
  // Wait (with a timeout, for watchdogs) for the stream's end of stream
  // after the latest (re)start, or for a number of logged deliveries.
  bool WaitForEndOfStream(SourceStream stream, DWORD milliseconds);
  bool WaitForDelivered(SourceStream stream, std::size_t count, DWORD milliseconds);
  // Forgets the logs (not the segment counters).
  void ClearLog();

  const TestSourceOptions& Options() const { return m_options; }
  REFERENCE_TIME Duration() const { return m_options.duration; }

  // The whole source's seek; what SetPositions on a pin ends in.
  HRESULT Seek(REFERENCE_TIME start, REFERENCE_TIME stop);
  void GetPositions(REFERENCE_TIME* start, REFERENCE_TIME* stop);
  REFERENCE_TIME CurrentPosition();

 private:
  friend class CTestSourcePin;
  explicit CTestSource(const TestSourceOptions& options);
  ~CTestSource() override;

  void Log(SourceStream stream, const DeliveredSample& sample);
  void LogSegment(SourceStream stream, const SentSegment& segment);
  void LogEndOfStream(SourceStream stream);
  void NoteStreamStart(SourceStream stream);
  REFERENCE_TIME ClockNow();

  CCritSec m_lock;
  const TestSourceOptions m_options;
  std::wstring m_fileName;
  std::vector<std::unique_ptr<CTestSourcePin>> m_pins;
  CTestSourcePin* m_byStream[3] = {nullptr, nullptr, nullptr};

  // Position state, guarded by its own lock: workers read it while the
  // filter lock is held by a seek that waits for them.
  CCritSec m_positionLock;
  REFERENCE_TIME m_start = 0;
  REFERENCE_TIME m_stop = 0;
  // Time played in the current segment before the latest Run, and the clock
  // time from which the latest Run counts.
  REFERENCE_TIME m_playedBeforeRun = 0;
  REFERENCE_TIME m_runBase = 0;

  std::mutex m_logMutex;
  std::condition_variable m_logChanged;
  std::vector<DeliveredSample> m_delivered[3];
  std::vector<SentSegment> m_segments[3];
  int m_endOfStream[3] = {0, 0, 0};
  bool m_endedSinceStart[3] = {false, false, false};
  int m_seekCount = 0;
};

}  // namespace zorvi::test
