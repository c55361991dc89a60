/*
 * Streams generated audio, video and subtitle samples from a DirectShow source filter with one
 * output pin for each stream in the options. Each pin is also its own worker thread: Active sends
 * it a run request, and StreamSegment then plans, fills, delivers and logs samples until the
 * segment ends or another request arrives. Positions and logs live in the filter and are shared by
 * the pins, so a seek on one pin goes to CTestSource::Seek, which flushes, halts and restarts
 * every streaming pin. The filter lock is taken before the position lock or the log mutex, and the
 * workers' own code here uses just those two.
 */
#include "tests/support/filters/test_source.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <new>

#include <amvideo.h>
#include <dvdmedia.h>
#include <mmreg.h>
#include <vfwmsgs.h>

#include "framework/media_type.h"
#include "tests/support/allocation_failure.h"
#include "tests/support/filters/patterns.h"
#include "tests/support/filters/test_guids.h"

namespace zorvi::test {
namespace {

// REFERENCE_TIME counts units of 100 ns.
constexpr REFERENCE_TIME kUnitsPerSecond = 10000000;

// Sent with CallWorker, which blocks until the worker replies. StreamSegment merely checks that a
// request is pending; ThreadProc takes it and answers.
enum Request : DWORD { kRequestRun = 1, kRequestHalt = 2, kRequestExit = 3 };

WORD BitsPerPixel(const GUID& subtype) {
  if (subtype == MEDIASUBTYPE_RGB24) return 24;
  if (subtype == MEDIASUBTYPE_RGB565 || subtype == MEDIASUBTYPE_RGB555 ||
      subtype == MEDIASUBTYPE_YUY2 || subtype == MEDIASUBTYPE_UYVY) {
    return 16;
  }
  // 'I420' has no name in the SDK headers: its FOURCC is the subtype's first field.
  if (subtype == MEDIASUBTYPE_NV12 || subtype == MEDIASUBTYPE_YV12 ||
      subtype == MEDIASUBTYPE_IYUV || subtype.Data1 == MAKEFOURCC('I', '4', '2', '0')) {
    return 12;
  }
  // Every subtype not named above counts as 32 bits, RGB32 and ARGB32 among them.
  return 32;
}

bool IsRgb(const GUID& subtype) {
  return subtype == MEDIASUBTYPE_RGB32 || subtype == MEDIASUBTYPE_ARGB32 ||
         subtype == MEDIASUBTYPE_RGB24 || subtype == MEDIASUBTYPE_RGB565 ||
         subtype == MEDIASUBTYPE_RGB555;
}

BITMAPINFOHEADER MakeBitmapHeader(const VideoStreamOptions& video) {
  BITMAPINFOHEADER header = {};
  header.biSize = sizeof(header);
  header.biWidth = video.width;
  header.biHeight = video.height;
  header.biPlanes = 1;
  header.biBitCount = BitsPerPixel(video.subtype);
  // A YUV subtype made from a FOURCC carries that code in its first field, and the bitmap header
  // wants the same code as its compression.
  header.biCompression = IsRgb(video.subtype) ? BI_RGB : video.subtype.Data1;
  // A negative height marks a top-down image; sizes and rectangles need the number of rows without
  // the sign.
  const LONG rows = video.height < 0 ? -video.height : video.height;
  if (header.biBitCount == 12) {
    // A full-size luma plane plus two chroma planes of a quarter each: 320 x 240 gives 115200
    // bytes.
    header.biSizeImage = static_cast<DWORD>(video.width * rows * 3 / 2);
  } else {
    // Packed rows are padded to a multiple of four bytes: 5 pixels of 24 bits are 120 bits, (120 +
    // 31) / 32 = 4 words, so 16 bytes.
    const LONG stride = (video.width * header.biBitCount + 31) / 32 * 4;
    header.biSizeImage = static_cast<DWORD>(stride * rows);
  }
  return header;
}

// The options of the given stream must be present, as they are dereferenced unchecked; the
// filter's constructor makes pins just for streams that have them.
CMediaType MakeMediaType(SourceStream stream, const TestSourceOptions& options) {
  CMediaType type;
  switch (stream) {
    case SourceStream::kAudio: {
      const PcmStreamOptions& audio = *options.audio;
      WAVEFORMATEX format = {};
      format.wFormatTag = WAVE_FORMAT_PCM;
      format.nChannels = audio.channels;
      format.nSamplesPerSec = audio.samplesPerSecond;
      format.wBitsPerSample = audio.bitsPerSample;
      // Bytes of one frame over all channels: 2 channels of 16 bits give 4, and at 48000 Hz the
      // next line gives 192000 bytes per second.
      format.nBlockAlign = static_cast<WORD>(audio.channels * audio.bitsPerSample / 8);
      format.nAvgBytesPerSec = audio.samplesPerSecond * format.nBlockAlign;
      type.SetType(&MEDIATYPE_Audio);
      type.SetSubtype(&audio.subtype);
      type.SetFormatType(&FORMAT_WaveFormatEx);
      type.SetFormat(reinterpret_cast<const BYTE*>(&format), sizeof(format));
      type.SetSampleSize(format.nBlockAlign);
      break;
    }
    case SourceStream::kVideo: {
      const VideoStreamOptions& video = *options.video;
      const BITMAPINFOHEADER header = MakeBitmapHeader(video);
      const LONG rows = video.height < 0 ? -video.height : video.height;
      type.SetType(&MEDIATYPE_Video);
      type.SetSubtype(&video.subtype);
      if (video.videoInfo2) {
        VIDEOINFOHEADER2 info = {};
        info.rcSource = {0, 0, video.width, rows};
        info.rcTarget = info.rcSource;
        info.AvgTimePerFrame = video.frameDuration;
        // Using the picture's own dimensions as the aspect ratio declares square pixels.
        info.dwPictAspectRatioX = static_cast<DWORD>(video.width);
        info.dwPictAspectRatioY = static_cast<DWORD>(rows);
        info.bmiHeader = header;
        type.SetFormatType(&FORMAT_VideoInfo2);
        type.SetFormat(reinterpret_cast<const BYTE*>(&info), sizeof(info));
      } else {
        VIDEOINFOHEADER info = {};
        info.rcSource = {0, 0, video.width, rows};
        info.rcTarget = info.rcSource;
        info.AvgTimePerFrame = video.frameDuration;
        info.bmiHeader = header;
        type.SetFormatType(&FORMAT_VideoInfo);
        type.SetFormat(reinterpret_cast<const BYTE*>(&info), sizeof(info));
      }
      type.SetSampleSize(header.biSizeImage);
      type.SetTemporalCompression(FALSE);
      break;
    }
    case SourceStream::kSubtitle: {
      const SubtitleStreamOptions& subtitle = *options.subtitle;
      type.SetType(&subtitle.majorType);
      type.SetSubtype(&subtitle.subtype);
      type.SetFormatType(&subtitle.formatType);
      // Without format bytes the type keeps its format GUID but has no format block.
      if (!subtitle.format.empty()) {
        type.SetFormat(subtitle.format.data(), static_cast<ULONG>(subtitle.format.size()));
      }
      type.SetVariableSize();
      break;
    }
  }
  return type;
}

const wchar_t* PinName(SourceStream stream) {
  switch (stream) {
    case SourceStream::kAudio:
      return L"Audio";
    case SourceStream::kVideo:
      return L"Video";
    case SourceStream::kSubtitle:
      return L"Subtitle";
  }
  return L"";
}

int Index(SourceStream stream) { return static_cast<int>(stream); }

}  // namespace

// One output pin with its worker thread and its seeking interface.
class CTestSourcePin : public CBaseOutputPin, public CAMThread, public IMediaSeeking {
 public:
  // The type is built once and compared against from then on. It needs the filter's options, which
  // are in place because the filter creates its pins in its constructor's body, after its member
  // initializers. The pin shares the filter's lock.
  CTestSourcePin(CTestSource* filter, SourceStream stream)
      : CBaseOutputPin(filter, &filter->m_lock, PinName(stream)),
        m_source(filter),
        m_stream(stream),
        m_type(MakeMediaType(stream, filter->Options())) {}

  // The worker uses this object's members and virtual functions, so it must have ended before they
  // are destroyed, even if Inactive was not called.
  ~CTestSourcePin() override {
    if (ThreadExists()) {
      CallWorker(kRequestExit);
      Close();
    }
  }

  SourceStream Stream() const { return m_stream; }

  DECLARE_IUNKNOWN
  STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override {
    // The base output pin does not offer IMediaSeeking, so a query from downstream or the graph is
    // answered here.
    if (riid == IID_IMediaSeeking) return GetInterface(static_cast<IMediaSeeking*>(this), ppv);
    return CBaseOutputPin::NonDelegatingQueryInterface(riid, ppv);
  }

  HRESULT CheckMediaType(const CMediaType* type) override {
    if (type == nullptr) return E_POINTER;
    // Exactly the one type the stream has, format block included.
    return *type == m_type ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
  }

  HRESULT GetMediaType(int position, CMediaType* type) override {
    if (type == nullptr) return E_POINTER;
    if (position < 0) return E_INVALIDARG;
    // One type is on offer, at position 0; this code tells the enumerator that the list has ended.
    if (position > 0) return VFW_S_NO_MORE_ITEMS;
    return type->Set(m_type);
  }

  // Tries the downstream pin's allocator first, unless ownAllocator is set, and falls back to one
  // of its own if any step of that fails. On success the caller holds a reference to the
  // allocator; on failure of the sizing or the notification the reference is released and the
  // pointer cleared.
  HRESULT DecideAllocator(IMemInputPin* pin, IMemAllocator** allocator) override {
    const BOOL readOnly = m_source->Options().readOnlyBuffers ? TRUE : FALSE;
    ALLOCATOR_PROPERTIES required = {};
    // An input pin may have no requirements and return E_NOTIMPL. The result is ignored because
    // the zeros left in place are raised to usable values in DecideBufferSize.
    pin->GetAllocatorRequirements(&required);
    if (required.cbAlign == 0) required.cbAlign = 1;
    *allocator = nullptr;
    if (!m_source->Options().ownAllocator && SUCCEEDED(pin->GetAllocator(allocator))) {
      ALLOCATOR_PROPERTIES request = required;
      if (SUCCEEDED(DecideBufferSize(*allocator, &request)) &&
          SUCCEEDED(pin->NotifyAllocator(*allocator, readOnly))) {
        return S_OK;
      }
      (*allocator)->Release();
      *allocator = nullptr;
    }
    HRESULT hr = InitAllocator(allocator);
    if (FAILED(hr)) return hr;
    ALLOCATOR_PROPERTIES request = required;
    hr = DecideBufferSize(*allocator, &request);
    if (SUCCEEDED(hr)) hr = pin->NotifyAllocator(*allocator, readOnly);
    if (FAILED(hr)) {
      (*allocator)->Release();
      *allocator = nullptr;
    }
    return hr;
  }

  // Takes the larger of the downstream wish and the stream's own need, field by field. With a
  // request of 1 buffer of 4096 bytes, options of 4 buffers and samples of 1920 bytes, it asks for
  // 4 buffers of 4096.
  HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) override {
    ALLOCATOR_PROPERTIES wanted = *request;
    wanted.cBuffers = std::max(wanted.cBuffers, m_source->Options().buffers);
    wanted.cbBuffer = std::max(wanted.cbBuffer, BufferSize());
    if (wanted.cbAlign < 1) wanted.cbAlign = 1;
    ALLOCATOR_PROPERTIES actual = {};
    const HRESULT hr = allocator->SetProperties(&wanted, &actual);
    if (FAILED(hr)) return hr;
    // SetProperties may succeed with less than was asked. Fill writes the planned length without
    // looking at the buffer's size, so a smaller buffer must be refused here.
    return actual.cbBuffer < BufferSize() ? E_FAIL : S_OK;
  }

  HRESULT Active() override {
    // The base class commits the allocator, which has to happen before the worker asks for its
    // first buffer.
    HRESULT hr = CBaseOutputPin::Active();
    if (FAILED(hr)) return hr;
    if (!ThreadExists() && !Create()) return E_FAIL;
    // Returns as soon as the worker has accepted the request, not when the segment is done.
    return static_cast<HRESULT>(CallWorker(kRequestRun));
  }

  HRESULT Inactive() override {
    // Decommitting first ends a wait for a buffer.
    const HRESULT hr = CBaseOutputPin::Inactive();
    // The call returns on the worker's reply, Close once the thread itself has ended. The next
    // Active creates a new thread, while m_segmentIndex goes on counting across both.
    if (ThreadExists()) {
      CallWorker(kRequestExit);
      Close();
    }
    return hr;
  }

  // Halts the worker between samples (for a seek); true if it was streaming.
  bool Halt() {
    // A worker that has finished its segment and waits for a request also answers, and gives true.
    // If Deliver may be blocked downstream, begin a flush before calling this, or the reply can be
    // long in coming.
    if (!ThreadExists()) return false;
    CallWorker(kRequestHalt);
    return true;
  }
  void Restart() {
    // Starts a new segment from the filter's present positions, also on a stream that had already
    // reached its end.
    if (ThreadExists()) CallWorker(kRequestRun);
  }

  // IMediaSeeking
  STDMETHODIMP GetCapabilities(DWORD* capabilities) override {
    if (capabilities == nullptr) return E_POINTER;
    *capabilities = kCapabilities;
    return S_OK;
  }
  STDMETHODIMP CheckCapabilities(DWORD* capabilities) override {
    if (capabilities == nullptr) return E_POINTER;
    const DWORD asked = *capabilities;
    *capabilities &= kCapabilities;
    // S_OK when all the asked capabilities exist, S_FALSE when some do and E_FAIL when none does.
    // The caller's value is reduced to the supported ones in each case; asking for nothing gives
    // S_OK.
    if (*capabilities == asked) return S_OK;
    return *capabilities != 0 ? S_FALSE : E_FAIL;
  }
  STDMETHODIMP IsFormatSupported(const GUID* format) override {
    if (format == nullptr) return E_POINTER;
    return *format == TIME_FORMAT_MEDIA_TIME ? S_OK : S_FALSE;
  }
  STDMETHODIMP QueryPreferredFormat(GUID* format) override { return GetTimeFormat(format); }
  STDMETHODIMP GetTimeFormat(GUID* format) override {
    if (format == nullptr) return E_POINTER;
    *format = TIME_FORMAT_MEDIA_TIME;
    return S_OK;
  }
  STDMETHODIMP IsUsingTimeFormat(const GUID* format) override { return IsFormatSupported(format); }
  STDMETHODIMP SetTimeFormat(const GUID* format) override {
    if (format == nullptr) return E_POINTER;
    return *format == TIME_FORMAT_MEDIA_TIME ? S_OK : E_INVALIDARG;
  }
  STDMETHODIMP GetDuration(LONGLONG* duration) override {
    if (duration == nullptr) return E_POINTER;
    *duration = m_source->Duration();
    return S_OK;
  }
  STDMETHODIMP GetStopPosition(LONGLONG* stop) override {
    if (stop == nullptr) return E_POINTER;
    REFERENCE_TIME start;
    m_source->GetPositions(&start, stop);
    return S_OK;
  }
  STDMETHODIMP GetCurrentPosition(LONGLONG* current) override {
    if (current == nullptr) return E_POINTER;
    *current = m_source->CurrentPosition();
    return S_OK;
  }
  STDMETHODIMP ConvertTimeFormat(LONGLONG* target, const GUID* targetFormat, LONGLONG source,
                                 const GUID* sourceFormat) override {
    if (target == nullptr) return E_POINTER;
    // A null format stands for the current one, which is media time here, so every accepted
    // conversion is a plain copy.
    const bool targetOk = targetFormat == nullptr || *targetFormat == TIME_FORMAT_MEDIA_TIME;
    const bool sourceOk = sourceFormat == nullptr || *sourceFormat == TIME_FORMAT_MEDIA_TIME;
    if (!targetOk || !sourceOk) return E_INVALIDARG;
    *target = source;
    return S_OK;
  }
  // Works out the new start and stop from the present ones, clamps them to the stream and passes
  // them to the filter, so that all pins move together. A null pointer is an error just for a
  // position that is to change.
  STDMETHODIMP SetPositions(LONGLONG* current, DWORD currentFlags, LONGLONG* stop,
                            DWORD stopFlags) override {
    REFERENCE_TIME start = 0;
    REFERENCE_TIME end = 0;
    m_source->GetPositions(&start, &end);
    const REFERENCE_TIME oldStart = start;
    const REFERENCE_TIME oldEnd = end;
    const DWORD currentMode = currentFlags & AM_SEEKING_PositioningBitsMask;
    const DWORD stopMode = stopFlags & AM_SEEKING_PositioningBitsMask;
    if (currentMode != AM_SEEKING_NoPositioning) {
      if (current == nullptr) return E_POINTER;
      start = currentMode == AM_SEEKING_AbsolutePositioning ? *current : start + *current;
    }
    if (stopMode != AM_SEEKING_NoPositioning) {
      if (stop == nullptr) return E_POINTER;
      if (stopMode == AM_SEEKING_AbsolutePositioning) {
        end = *stop;
      } else if (stopMode == AM_SEEKING_RelativePositioning) {
        end += *stop;
      } else {
        // Incremental: the stop counts from the new start, which is why the start is worked out
        // first. A start of 2 s and an increment of 3 s stop at 5 s.
        end = start + *stop;
      }
    }
    const REFERENCE_TIME duration = m_source->Duration();
    // The start is clamped first because it is the lower bound of the stop. With a duration of 10
    // s, a start of 12 s and a stop of 4 s both become 10 s, an empty segment.
    start = std::clamp<REFERENCE_TIME>(start, 0, duration);
    end = std::clamp<REFERENCE_TIME>(end, start, duration);
    // Callers that ask for the time get the clamped absolute position, even if they passed a
    // relative one.
    if ((currentFlags & AM_SEEKING_ReturnTime) != 0 && current != nullptr) *current = start;
    if ((stopFlags & AM_SEEKING_ReturnTime) != 0 && stop != nullptr) *stop = end;
    // A call that changes nothing must not flush the graph. A given current position does seek,
    // even to the same place, since playback may have moved on from it.
    if (start == oldStart && end == oldEnd && currentMode == AM_SEEKING_NoPositioning) return S_OK;
    return m_source->Seek(start, end);
  }
  STDMETHODIMP GetPositions(LONGLONG* current, LONGLONG* stop) override {
    if (current == nullptr || stop == nullptr) return E_POINTER;
    REFERENCE_TIME start;
    m_source->GetPositions(&start, stop);
    *current = m_source->CurrentPosition();
    return S_OK;
  }
  STDMETHODIMP GetAvailable(LONGLONG* earliest, LONGLONG* latest) override {
    if (earliest != nullptr) *earliest = 0;
    if (latest != nullptr) *latest = m_source->Duration();
    return S_OK;
  }
  // Segments are sent at rate 1.0, so no other rate is accepted.
  STDMETHODIMP SetRate(double rate) override { return rate == 1.0 ? S_OK : E_INVALIDARG; }
  STDMETHODIMP GetRate(double* rate) override {
    if (rate == nullptr) return E_POINTER;
    *rate = 1.0;
    return S_OK;
  }
  STDMETHODIMP GetPreroll(LONGLONG* preroll) override {
    if (preroll == nullptr) return E_POINTER;
    *preroll = 0;
    return S_OK;
  }

 protected:
  DWORD ThreadProc() override {
    // The source is the test's: an allocation failure a test arms for the
    // filters downstream never reaches it (allocation_failure.h).
    const CAllocationsAllowed sourceThread;
    for (;;) {
      const DWORD request = GetRequest();
      switch (request) {
        case kRequestRun:
          // The reply must come before streaming: Active and Restart wait for it, and
          // StreamSegment may block in Deliver for as long as the graph is paused.
          Reply(S_OK);
          StreamSegment();
          break;
        case kRequestHalt:
          // Nothing is left to stop here. The pending request has already made StreamSegment
          // return, and the loop now waits for the next one.
          Reply(S_OK);
          break;
        case kRequestExit:
          Reply(S_OK);
          return 0;
        default:
          Reply(static_cast<DWORD>(E_NOTIMPL));
          break;
      }
    }
  }

 private:
  static constexpr DWORD kCapabilities = AM_SEEKING_CanSeekAbsolute | AM_SEEKING_CanSeekForwards |
                                         AM_SEEKING_CanSeekBackwards | AM_SEEKING_CanGetCurrentPos |
                                         AM_SEEKING_CanGetStopPos | AM_SEEKING_CanGetDuration;

  // What the next sample of the segment holds.
  struct Planned {
    // Place in the whole stream, not in the segment: a byte offset for audio, a frame index for
    // video, an index into the samples for subtitles. Fill derives the contents from it.
    std::uint64_t position = 0;
    // Both times are relative to the start of the segment, as sample times must be, and can be
    // negative.
    REFERENCE_TIME start = 0;
    REFERENCE_TIME stop = 0;
    bool hasStart = true;
    bool hasStop = true;
    LONG length = 0;
  };

  // The largest sample the stream can produce; no planned length exceeds it.
  LONG BufferSize() const {
    const TestSourceOptions& options = m_source->Options();
    switch (m_stream) {
      case SourceStream::kAudio:
        return static_cast<LONG>(FramesPerSample() * BlockAlign());
      case SourceStream::kVideo:
        return static_cast<LONG>(MakeBitmapHeader(*options.video).biSizeImage);
      case SourceStream::kSubtitle: {
        // Starting at 1 keeps the buffer size above zero when there are no samples or all are
        // empty.
        size_t largest = 1;
        for (const auto& sample : options.subtitle->samples) {
          largest = std::max(largest, sample.bytes.size());
        }
        return static_cast<LONG>(largest);
      }
    }
    return 1;
  }

  std::uint64_t BlockAlign() const {
    const PcmStreamOptions& audio = *m_source->Options().audio;
    return static_cast<std::uint64_t>(audio.channels) * audio.bitsPerSample / 8;
  }
  std::uint64_t FramesPerSample() const {
    const PcmStreamOptions& audio = *m_source->Options().audio;
    // Rounds down: 10 ms at 48000 Hz is 48000 * 100000 / 10000000 = 480 frames. The minimum of one
    // keeps PlanNext moving, which would otherwise plan empty samples without end.
    const std::uint64_t frames =
        static_cast<std::uint64_t>(audio.samplesPerSecond) * audio.sampleDuration / kUnitsPerSecond;
    return frames > 0 ? frames : 1;
  }
  std::uint64_t FrameAt(REFERENCE_TIME time) const {
    return static_cast<std::uint64_t>(time) * m_source->Options().audio->samplesPerSecond /
           kUnitsPerSecond;
  }
  // Rounds down, as FrameAt does, so going there and back can lose a frame: at 44100 Hz frame 1
  // lies at 226 units, and FrameAt(226) is 0. The cursor therefore counts frames, and times are
  // derived from it.
  REFERENCE_TIME TimeOfFrame(std::uint64_t frame) const {
    return static_cast<REFERENCE_TIME>(frame * kUnitsPerSecond /
                                       m_source->Options().audio->samplesPerSecond);
  }

  // Positions the segment's cursor.
  void BeginSegment() {
    const TestSourceOptions& options = m_source->Options();
    switch (m_stream) {
      case SourceStream::kAudio:
        m_next = FrameAt(m_segmentStart);
        m_end = FrameAt(m_segmentStop);
        break;
      case SourceStream::kVideo: {
        const REFERENCE_TIME frame = options.video->frameDuration;
        // The start rounds down and the stop rounds up, so frames cut by either edge are included.
        // With frames of 400000 units, a segment from 500000 to 900000 covers frames 1 and 2. The
        // frame duration must not be zero.
        m_next = static_cast<std::uint64_t>(m_segmentStart / frame);
        m_end = static_cast<std::uint64_t>((m_segmentStop + frame - 1) / frame);
        break;
      }
      case SourceStream::kSubtitle:
        // Subtitles are scanned from the first sample in each segment; PlanNext skips those that
        // are over. The segment's stop does not limit them.
        m_next = 0;
        m_end = options.subtitle->samples.size();
        break;
    }
  }

  // Describes the next sample and moves the cursor past it. False means that the segment has no
  // more samples, which StreamSegment turns into end of stream.
  bool PlanNext(Planned* planned) {
    const TestSourceOptions& options = m_source->Options();
    switch (m_stream) {
      case SourceStream::kAudio: {
        if (m_next >= m_end) return false;
        // The last sample may be shorter: with 480 frames per sample and an end at 1000, the
        // samples hold 480, 480 and 40 frames.
        const std::uint64_t last = std::min(m_next + FramesPerSample(), m_end);
        planned->position = m_next * BlockAlign();
        planned->start = TimeOfFrame(m_next) - m_segmentStart;
        // The next sample computes its start from the same frame, so rounding leaves no gap or
        // overlap between the two.
        planned->stop = TimeOfFrame(last) - m_segmentStart;
        planned->length = static_cast<LONG>((last - m_next) * BlockAlign());
        m_next = last;
        return true;
      }
      case SourceStream::kVideo: {
        if (m_next >= m_end) return false;
        const REFERENCE_TIME frame = options.video->frameDuration;
        planned->position = m_next;
        // Negative for a first frame that began before the segment: frame 1 of 400000 units in a
        // segment from 500000 starts at -100000.
        planned->start = static_cast<REFERENCE_TIME>(m_next) * frame - m_segmentStart;
        planned->stop = planned->start + frame;
        planned->length = BufferSize();
        ++m_next;
        return true;
      }
      case SourceStream::kSubtitle: {
        const auto& samples = options.subtitle->samples;
        while (m_next < m_end) {
          const SubtitleSampleSpec& spec = samples[m_next];
          // A sample with both times is due if it ends after the segment's start, so text already
          // on screen is sent again. For a segment from 5 s, one of 3 s to 6 s goes out as -2 s to
          // 1 s, and one of 3 s to 5 s is skipped. With a start alone, the start decides; without
          // a start, the sample is always due.
          const bool due = spec.hasStart && spec.hasStop
                               ? spec.stop > m_segmentStart
                               : !spec.hasStart || spec.start >= m_segmentStart;
          if (due) break;
          ++m_next;
        }
        if (m_next >= m_end) return false;
        const SubtitleSampleSpec& spec = samples[m_next];
        planned->position = m_next;
        planned->hasStart = spec.hasStart;
        // A stop time counts only together with a start, because a sample without a start is sent
        // with no times at all.
        planned->hasStop = spec.hasStart && spec.hasStop;
        planned->start = spec.start - m_segmentStart;
        planned->stop = spec.stop - m_segmentStart;
        planned->length = static_cast<LONG>(spec.bytes.size());
        ++m_next;
        return true;
      }
    }
    return false;
  }

  void Fill(const Planned& planned, BYTE* data) {
    switch (m_stream) {
      case SourceStream::kAudio:
        FillPcmPattern(planned.position, data, static_cast<size_t>(planned.length));
        break;
      case SourceStream::kVideo:
        FillVideoPattern(planned.position, data, static_cast<size_t>(planned.length));
        break;
      case SourceStream::kSubtitle: {
        const std::string& bytes = m_source->Options().subtitle->samples[planned.position].bytes;
        if (!bytes.empty()) std::memcpy(data, bytes.data(), bytes.size());
        break;
      }
    }
  }

  // Paced mode: waits until the filter runs and the sample is due. False when
  // a request came first.
  bool WaitUntilDue(REFERENCE_TIME start) {
    for (;;) {
      // Looks for a request without taking it; ThreadProc still has to receive and answer it.
      if (CheckRequest(nullptr)) return false;
      // Sleep until due rather than poll; a request wakes us early.
      REFERENCE_TIME wait = 20 * 10000;
      // Unless the filter is running, stream time does not advance, so the state is looked at
      // again every 20 ms or when a request arrives.
      if (m_source->State() == State_Running) {
        REFERENCE_TIME now = 0;
        // Without a clock StreamTime fails; the sample then goes out at once instead of waiting
        // for ever.
        if (FAILED(m_source->StreamTime(&now)) || now >= start) return true;
        // The cap of 20 ms makes a change of state show soon, however far off the sample is.
        wait = std::min<REFERENCE_TIME>(start - now, wait);
      }
      // The wait is converted to milliseconds. Less than one, such as 5000 units, would round to 0
      // and make the loop spin, so it waits at least 1 ms.
      WaitForSingleObject(GetRequestHandle(),
                          static_cast<DWORD>(std::max<REFERENCE_TIME>(wait / 10000, 1)));
    }
  }

  void StreamSegment() {
    // The worker keeps its own copy of the positions, so one segment uses the same pair
    // throughout.
    m_source->GetPositions(&m_segmentStart, &m_segmentStop);
    m_source->NoteStreamStart(m_stream);
    BeginSegment();
    // Downstream must learn of the segment before its first sample, because sample times are
    // relative to its start.
    DeliverNewSegment(m_segmentStart, m_segmentStop, 1.0);
    m_source->LogSegment(m_stream, {m_segmentStart, m_segmentStop, 1.0});
    const int segment = m_segmentIndex++;
    bool first = true;
    Planned planned;
    while (!CheckRequest(nullptr)) {
      if (!PlanNext(&planned)) {
        DeliverEndOfStream();
        // Logged after delivery, so a test woken by WaitForEndOfStream knows that the call
        // downstream has returned.
        m_source->LogEndOfStream(m_stream);
        return;
      }
      // The planned sample is dropped here without loss, since the next segment sets the cursor
      // anew.
      if (m_source->Options().paced && !WaitUntilDue(planned.start)) return;
      IMediaSample* sample = nullptr;
      // Fails once the allocator is decommitted, as when the pin goes inactive. The segment then
      // ends without an end of stream.
      if (FAILED(GetDeliveryBuffer(&sample, nullptr, nullptr, 0))) return;
      BYTE* data = nullptr;
      sample->GetPointer(&data);
      Fill(planned, data);
      sample->SetActualDataLength(planned.length);
      if (!planned.hasStart) {
        sample->SetTime(nullptr, nullptr);
      } else {
        sample->SetTime(&planned.start, planned.hasStop ? &planned.stop : nullptr);
      }
      sample->SetSyncPoint(TRUE);
      // The first sample of each segment does not follow on from what was sent before it.
      sample->SetDiscontinuity(first ? TRUE : FALSE);
      DeliveredSample logged;
      logged.segment = segment;
      logged.start = planned.start;
      logged.stop = planned.stop;
      logged.hasStart = planned.hasStart;
      logged.hasStop = planned.hasStop;
      logged.position = planned.position;
      logged.length = planned.length;
      logged.sample = sample;
      // The address is logged, not the contents: after the release below, the buffer can be reused
      // for a later sample.
      logged.data = data;
      logged.discontinuity = first;
      logged.result = Deliver(sample);
      // Released before logging, so that a test woken by the log finds this reference already
      // gone. Refused samples are logged too, with their result.
      sample->Release();
      m_source->Log(m_stream, logged);
      first = false;
      // Downstream flushing (S_FALSE) or failing: wait for the next request.
      if (logged.result != S_OK) return;
    }
  }

  CTestSource* const m_source;
  const SourceStream m_stream;
  const CMediaType m_type;
  // Worker thread state.
  REFERENCE_TIME m_segmentStart = 0;
  REFERENCE_TIME m_segmentStop = 0;
  // Cursor and exclusive end, in audio frames, video frames or subtitle samples according to the
  // stream.
  std::uint64_t m_next = 0;
  std::uint64_t m_end = 0;
  int m_segmentIndex = 0;
};

HRESULT CTestSource::Create(const TestSourceOptions& options, CTestSource** result) {
  if (result == nullptr) return E_POINTER;
  *result = nullptr;
  auto* source = new (std::nothrow) CTestSource(options);
  if (source == nullptr) return E_OUTOFMEMORY;
  // The caller's one reference; a new object starts with none.
  source->NonDelegatingAddRef();
  *result = source;
  return S_OK;
}

CTestSource::CTestSource(const TestSourceOptions& options)
    : CBaseFilter(nullptr, &m_lock, kClsidTestSource),
      m_options(options),
      m_fileName(options.fileName),
      m_stop(options.duration) {
  // Fixes the pin order. Absent streams take no number, so with video and subtitles alone, video
  // is pin 0; Pin finds a pin by its stream instead.
  const SourceStream streams[] = {SourceStream::kAudio, SourceStream::kVideo,
                                  SourceStream::kSubtitle};
  for (SourceStream stream : streams) {
    const bool present = (stream == SourceStream::kAudio && options.audio) ||
                         (stream == SourceStream::kVideo && options.video) ||
                         (stream == SourceStream::kSubtitle && options.subtitle);
    if (!present) continue;
    m_pins.push_back(std::make_unique<CTestSourcePin>(this, stream));
    m_byStream[Index(stream)] = m_pins.back().get();
  }
}

// Pins are destroyed while the filter's lock, options and logs still exist, because their
// destructors may have to wait for workers that use them.
CTestSource::~CTestSource() { m_pins.clear(); }

STDMETHODIMP CTestSource::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  // With the option off, the filter denies the interface although the class implements it, and so
  // appears as a source without a file.
  if (riid == IID_IFileSourceFilter && m_options.offerFileSource) {
    return GetInterface(static_cast<IFileSourceFilter*>(this), ppv);
  }
  return CBaseFilter::NonDelegatingQueryInterface(riid, ppv);
}

int CTestSource::GetPinCount() { return static_cast<int>(m_pins.size()); }

CBasePin* CTestSource::GetPin(int n) {
  if (n < 0 || n >= static_cast<int>(m_pins.size())) return nullptr;
  return m_pins[n].get();
}

STDMETHODIMP CTestSource::Load(LPCOLESTR fileName, const AM_MEDIA_TYPE* /*type*/) {
  if (fileName == nullptr) return E_POINTER;
  CAutoLock lock(&m_lock);
  // The name is just remembered for GetCurFile. No file is opened, and the streams still come from
  // the options.
  m_fileName = fileName;
  return S_OK;
}

STDMETHODIMP CTestSource::GetCurFile(LPOLESTR* fileName, AM_MEDIA_TYPE* type) {
  if (fileName == nullptr) return E_POINTER;
  *fileName = nullptr;
  CAutoLock lock(&m_lock);
  if (m_fileName.empty()) return E_FAIL;
  // Includes the terminating zero. The caller owns the copy and frees it with CoTaskMemFree.
  const size_t bytes = (m_fileName.size() + 1) * sizeof(wchar_t);
  *fileName = static_cast<LPOLESTR>(CoTaskMemAlloc(bytes));
  if (*fileName == nullptr) return E_OUTOFMEMORY;
  std::memcpy(*fileName, m_fileName.c_str(), bytes);
  if (type != nullptr) {
    std::memset(type, 0, sizeof(*type));
    type->majortype = MEDIATYPE_Stream;
  }
  return S_OK;
}

// Without a working clock this returns m_runBase, so the time since the run began comes out as 0.
// Callers hold the position lock, which guards m_runBase.
REFERENCE_TIME CTestSource::ClockNow() {
  REFERENCE_TIME now = 0;
  IReferenceClock* clock = m_pClock;
  if (clock == nullptr || FAILED(clock->GetTime(&now))) return m_runBase;
  return now;
}

STDMETHODIMP CTestSource::Pause() {
  CAutoLock lock(&m_lock);
  // Has to come before the base class call, which changes m_State. A pause from the stopped state
  // adds no played time.
  if (m_State == State_Running) {
    CAutoLock position(&m_positionLock);
    m_playedBeforeRun += std::max<REFERENCE_TIME>(0, ClockNow() - m_runBase);
  }
  return CBaseFilter::Pause();
}

STDMETHODIMP CTestSource::Run(REFERENCE_TIME start) {
  CAutoLock lock(&m_lock);
  {
    CAutoLock position(&m_positionLock);
    m_runBase = start;
  }
  return CBaseFilter::Run(start);
}

IPin* CTestSource::Pin(SourceStream stream) { return m_byStream[Index(stream)]; }

// The order matters: flush, halt, change positions, end the flush, restart. The filter lock is
// held throughout, which keeps Run and Pause out.
HRESULT CTestSource::Seek(REFERENCE_TIME start, REFERENCE_TIME stop) {
  CAutoLock lock(&m_lock);
  {
    std::lock_guard<std::mutex> log(m_logMutex);
    ++m_seekCount;
  }
  // Without workers, as in a stopped filter, just the positions change, and the next Active
  // streams from them.
  std::vector<CTestSourcePin*> streaming;
  for (auto& pin : m_pins) {
    if (pin->IsConnected() && pin->ThreadExists()) streaming.push_back(pin.get());
  }
  // The flush makes downstream let go of a blocked Deliver or buffer wait; without it, Halt could
  // wait for ever. All pins are flushed before the first is halted, since one renderer may hold up
  // several streams.
  for (CTestSourcePin* pin : streaming) pin->DeliverBeginFlush();
  for (CTestSourcePin* pin : streaming) pin->Halt();
  {
    // Workers read positions under this separate lock. If they needed the filter lock, one
    // starting a segment would wait for this function while Halt waits for it.
    CAutoLock position(&m_positionLock);
    m_start = start;
    m_stop = stop;
    m_playedBeforeRun = 0;
    if (m_State == State_Running) m_runBase = ClockNow();
  }
  // With the workers halted, no old sample can slip in after the flush. It must end before the
  // restart, or downstream would refuse the new samples.
  for (CTestSourcePin* pin : streaming) pin->DeliverEndFlush();
  for (CTestSourcePin* pin : streaming) pin->Restart();
  return S_OK;
}

void CTestSource::GetPositions(REFERENCE_TIME* start, REFERENCE_TIME* stop) {
  CAutoLock lock(&m_positionLock);
  *start = m_start;
  *stop = m_stop;
}

REFERENCE_TIME CTestSource::CurrentPosition() {
  CAutoLock lock(&m_positionLock);
  REFERENCE_TIME played = m_playedBeforeRun;
  if (m_State == State_Running) played += std::max<REFERENCE_TIME>(0, ClockNow() - m_runBase);
  // Playback time runs on after the last sample, so the position is held at the stop.
  return std::min(m_start + played, m_stop);
}

void CTestSource::Log(SourceStream stream, const DeliveredSample& sample) {
  std::lock_guard<std::mutex> lock(m_logMutex);
  m_delivered[Index(stream)].push_back(sample);
  // Waiters for different streams and conditions share this one variable, so all are woken and
  // each checks its own condition.
  m_logChanged.notify_all();
}

void CTestSource::LogSegment(SourceStream stream, const SentSegment& segment) {
  std::lock_guard<std::mutex> lock(m_logMutex);
  m_segments[Index(stream)].push_back(segment);
}

void CTestSource::LogEndOfStream(SourceStream stream) {
  std::lock_guard<std::mutex> lock(m_logMutex);
  ++m_endOfStream[Index(stream)];
  // The count grows over the filter's life, while this flag covers the latest segment alone:
  // NoteStreamStart clears it, so that after a seek an earlier end does not satisfy
  // WaitForEndOfStream.
  m_endedSinceStart[Index(stream)] = true;
  m_logChanged.notify_all();
}

void CTestSource::NoteStreamStart(SourceStream stream) {
  std::lock_guard<std::mutex> lock(m_logMutex);
  m_endedSinceStart[Index(stream)] = false;
}

std::vector<DeliveredSample> CTestSource::Delivered(SourceStream stream) {
  std::lock_guard<std::mutex> lock(m_logMutex);
  // Returns a copy made under the lock, so the caller can read it while the worker goes on
  // logging.
  return m_delivered[Index(stream)];
}

std::vector<SentSegment> CTestSource::Segments(SourceStream stream) {
  std::lock_guard<std::mutex> lock(m_logMutex);
  return m_segments[Index(stream)];
}

int CTestSource::EndOfStreamCount(SourceStream stream) {
  std::lock_guard<std::mutex> lock(m_logMutex);
  return m_endOfStream[Index(stream)];
}

int CTestSource::SeekCount() {
  std::lock_guard<std::mutex> lock(m_logMutex);
  return m_seekCount;
}

bool CTestSource::WaitForEndOfStream(SourceStream stream, DWORD milliseconds) {
  std::unique_lock<std::mutex> lock(m_logMutex);
  // False on timeout. An end already logged for the present segment returns at once.
  return m_logChanged.wait_for(lock, std::chrono::milliseconds(milliseconds),
                               [&] { return m_endedSinceStart[Index(stream)]; });
}

bool CTestSource::WaitForDelivered(SourceStream stream, std::size_t count, DWORD milliseconds) {
  std::unique_lock<std::mutex> lock(m_logMutex);
  // Counts logged samples, refused ones included, since the last ClearLog.
  return m_logChanged.wait_for(lock, std::chrono::milliseconds(milliseconds),
                               [&] { return m_delivered[Index(stream)].size() >= count; });
}

void CTestSource::ClearLog() {
  std::lock_guard<std::mutex> lock(m_logMutex);
  // Clears samples and segments alone; the end-of-stream counts and flags and the seek count stay
  // as they are.
  for (auto& log : m_delivered) log.clear();
  for (auto& log : m_segments) log.clear();
}

}  // namespace zorvi::test
