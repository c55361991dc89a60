#include "filter/subtitle_output_pin.h"

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>

#include <amvideo.h>
#include <dvdmedia.h>
#include <dxva.h>
#include <evcode.h>
#include <uuids.h>
#include <vfwmsgs.h>

#include "framework/exception_guard.h"
#include "render/win32/settings_store.h"

namespace zorvi {
namespace {

constexpr DWORD kFourccAyuv = MAKEFOURCC('A', 'Y', 'U', 'V');
constexpr DWORD kRetryDelayMs = 10;

using RenderGuard = std::lock_guard<std::mutex>;

VIDEOINFOHEADER2* VideoInfo2Of(const CMediaType& type) {
  if (type.formattype != FORMAT_VideoInfo2 || type.pbFormat == nullptr ||
      type.cbFormat < sizeof(VIDEOINFOHEADER2)) {
    return nullptr;
  }
  return reinterpret_cast<VIDEOINFOHEADER2*>(type.pbFormat);
}

// Replaces a VIDEOINFOHEADER block by a zeroed VIDEOINFOHEADER2 that keeps only
// the frame rate and the bitmap header.
HRESULT ConvertToVideoInfo2(CMediaType& type) {
  VIDEOINFOHEADER source;
  std::memcpy(&source, type.pbFormat, sizeof(source));
  auto* target =
      reinterpret_cast<VIDEOINFOHEADER2*>(type.AllocFormatBuffer(sizeof(VIDEOINFOHEADER2)));
  if (target == nullptr) return E_OUTOFMEMORY;
  std::memset(target, 0, sizeof(*target));
  target->AvgTimePerFrame = source.AvgTimePerFrame;
  target->bmiHeader = source.bmiHeader;
  return S_OK;
}

bool HasBlockOf(const AM_MEDIA_TYPE& type, ULONG size) {
  return type.pbFormat != nullptr && type.cbFormat >= size;
}

// Frames the mixer gets this many at a time at least: one it shows while the
// next is made.
constexpr long kMinBuffers = 2;

// The colour information of dwControlFlags (a DXVA_ExtendedFormat in the bits
// above the control flags) for what the frames hold: text in sRGB colours,
// AYUV converted from them by the full-range BT.601 matrix.
DWORD ColourFlags(bool isAyuv) {
  DWORD flags = AMCONTROL_USED | AMCONTROL_COLORINFO_PRESENT;
  flags |= DWORD{DXVA_NominalRange_0_255} << 12;
  if (isAyuv) flags |= DWORD{DXVA_VideoTransferMatrix_BT601} << 15;
  flags |= DWORD{DXVA_VideoPrimaries_BT709} << 22;
  flags |= DWORD{DXVA_VideoTransFunc_22_8bit_sRGB} << 27;
  return flags;
}

// The bitmap header and target rectangle of a video format; false for any
// other format or a block too short.
bool FrameFormatOf(const AM_MEDIA_TYPE& type, BITMAPINFOHEADER& header, RECT& target) {
  if (type.formattype == FORMAT_VideoInfo && HasBlockOf(type, sizeof(VIDEOINFOHEADER))) {
    const auto* info = reinterpret_cast<const VIDEOINFOHEADER*>(type.pbFormat);
    header = info->bmiHeader;
    target = info->rcTarget;
    return true;
  }
  if (type.formattype == FORMAT_VideoInfo2 && HasBlockOf(type, sizeof(VIDEOINFOHEADER2))) {
    const auto* info = reinterpret_cast<const VIDEOINFOHEADER2*>(type.pbFormat);
    header = info->bmiHeader;
    target = info->rcTarget;
    return true;
  }
  return false;
}

}  // namespace

bool OverlayLayoutOf(const AM_MEDIA_TYPE& type, int width, int height, FrameLayout& layout) {
  BITMAPINFOHEADER header{};
  RECT target{};
  if (type.majortype != MEDIATYPE_Video || !FrameFormatOf(type, header, target)) return false;
  const bool isAyuv = type.subtype == MEDIASUBTYPE_AYUV;
  if (!isAyuv && type.subtype != MEDIASUBTYPE_ARGB32) return false;
  if (header.biBitCount != 32 || header.biWidth <= 0 || header.biWidth > kMaxFrameSide)
    return false;
  const LONGLONG rows = std::llabs(LONGLONG{header.biHeight});
  if (rows == 0 || rows > kMaxFrameSide) return false;
  // An empty target is the whole picture at the surface's corner; another is
  // where the renderer wants it, and our frame has the video's size.
  const bool whole = target.right <= target.left || target.bottom <= target.top;
  const LONG left = whole ? 0 : target.left;
  const LONG top = whole ? 0 : target.top;
  if (!whole && (target.right - target.left != width || target.bottom - target.top != height))
    return false;
  if (left < 0 || top < 0 || left + width > header.biWidth || top + height > rows) return false;
  layout.rowBytes = std::ptrdiff_t{4} * header.biWidth;
  layout.surfaceRows = static_cast<int>(rows);
  layout.left = left;
  layout.top = top;
  // RGB with a positive height is bottom-up; YUV is top-down whatever the sign.
  layout.bottomUp = !isAyuv && header.biHeight > 0;
  return true;
}

namespace {}  // namespace

CSubtitleOutputPin::CSubtitleOutputPin(CBaseFilter* filter, CCritSec* lock,
                                       MediaTimeSource* timeSource)
    : CBaseOutputPin(filter, lock, L"Subtitle Output"),
      timeSource_(timeSource),
      renderer_(StoredSettings()) {}

CSubtitleOutputPin::~CSubtitleOutputPin() {
  // The filter makes the pin inactive first; should it not have, the thread
  // must still end before the members it uses go.
  if (ThreadExists()) {
    if (m_pAllocator != nullptr) m_pAllocator->Decommit();
    StopWorker();
  }
}

HRESULT CSubtitleOutputPin::SetupMediaType(const AM_MEDIA_TYPE& videoType) {
  formatReady_ = false;
  formatTemplate_ = videoType;
  if (videoType.majortype != GUID_NULL && !formatTemplate_.IsValid()) return E_OUTOFMEMORY;

  if (videoType.formattype == FORMAT_VideoInfo) {
    if (!HasBlockOf(videoType, sizeof(VIDEOINFOHEADER))) return VFW_E_INVALID_MEDIA_TYPE;
    const HRESULT hr = ConvertToVideoInfo2(formatTemplate_);
    if (FAILED(hr)) return hr;
  } else if (videoType.formattype == FORMAT_VideoInfo2) {
    if (!HasBlockOf(videoType, sizeof(VIDEOINFOHEADER2))) return VFW_E_INVALID_MEDIA_TYPE;
  } else {
    return VFW_E_INVALID_MEDIA_TYPE;
  }

  auto* info = reinterpret_cast<VIDEOINFOHEADER2*>(formatTemplate_.pbFormat);
  BITMAPINFOHEADER& bitmap = info->bmiHeader;
  // Another component's numbers: refuse what no frame buffer could hold.
  const LONGLONG width = std::llabs(LONGLONG{bitmap.biWidth});
  const LONGLONG height = std::llabs(LONGLONG{bitmap.biHeight});
  if (width == 0 || height == 0 || width > kMaxFrameSide || height > kMaxFrameSide) {
    return VFW_E_INVALID_MEDIA_TYPE;
  }

  formatTemplate_.formattype = FORMAT_VideoInfo2;
  bitmap.biBitCount = 32;
  bitmap.biSize = sizeof(BITMAPINFOHEADER);
  bitmap.biPlanes = 1;
  const auto sampleSize = static_cast<ULONG>(height * 4 * width);
  formatTemplate_.SetSampleSize(sampleSize);
  bitmap.biSizeImage = sampleSize;
  {
    RenderGuard lock(presenter_.Lock());
    videoWidth_ = static_cast<int>(width);
    videoHeight_ = static_cast<int>(height);
  }
  info->AvgTimePerFrame = kFrameDuration;
  info->dwInterlaceFlags = 0;
  const RECT whole{0, 0, videoWidth_, videoHeight_};
  info->rcSource = whole;
  info->rcTarget = whole;
  formatReady_ = true;
  return S_OK;
}

HRESULT CSubtitleOutputPin::CheckMediaType(const CMediaType* type) {
  if (type == nullptr) return E_POINTER;
  if (type->majortype != MEDIATYPE_Video) return VFW_E_INVALID_MEDIA_TYPE;
  if (type->subtype != MEDIASUBTYPE_AYUV && type->subtype != MEDIASUBTYPE_ARGB32) {
    return VFW_E_INVALID_MEDIA_TYPE;
  }
  return S_OK;
}

HRESULT CSubtitleOutputPin::GetMediaType(int position, CMediaType* type) {
  if (type == nullptr) return E_POINTER;
  if (position < 0 || position > 1) return VFW_S_NO_MORE_ITEMS;
  // No template yet, or a refused one: nothing sound to offer.
  if (!formatReady_) return VFW_E_INVALID_MEDIA_TYPE;
  *type = formatTemplate_;
  VIDEOINFOHEADER2* info = VideoInfo2Of(*type);
  if (info == nullptr) return E_OUTOFMEMORY;
  type->majortype = MEDIATYPE_Video;
  if (position == 0) {
    type->subtype = MEDIASUBTYPE_AYUV;
    info->bmiHeader.biCompression = kFourccAyuv;
  } else {
    type->subtype = MEDIASUBTYPE_ARGB32;
    info->bmiHeader.biCompression = BI_RGB;
  }
  info->dwControlFlags = ColourFlags(position == 0);
  return S_OK;
}

HRESULT CSubtitleOutputPin::DecideBufferSize(IMemAllocator* allocator,
                                             ALLOCATOR_PROPERTIES* request) {
  if (allocator == nullptr || request == nullptr) return E_POINTER;
  if (!IsConnected()) return E_UNEXPECTED;
  if (request->cBuffers < kMinBuffers) request->cBuffers = kMinBuffers;
  request->cbBuffer = static_cast<LONG>(formatTemplate_.GetSampleSize());
  ALLOCATOR_PROPERTIES actual{};
  const HRESULT hr = allocator->SetProperties(request, &actual);
  if (FAILED(hr)) return hr;
  if (actual.cbBuffer < request->cbBuffer || actual.cBuffers < 1) return E_FAIL;
  return S_OK;
}

STDMETHODIMP CSubtitleOutputPin::QueryAccept(const AM_MEDIA_TYPE* type) {
  if (type == nullptr) return E_POINTER;
  if (!IsConnected()) return CBaseOutputPin::QueryAccept(type);
  // A change the renderer proposes for a connection made: the same pixel
  // format in a surface the frame can be laid out in.
  FrameLayout layout;
  const bool usable =
      type->subtype == m_mt.subtype && OverlayLayoutOf(*type, videoWidth_, videoHeight_, layout);
  return usable ? S_OK : S_FALSE;
}

HRESULT CSubtitleOutputPin::Active() {
  {
    CAutoLock lock(m_pFilter->FilterLock());
    if (m_pFilter->State() != State_Stopped) return S_FALSE;
  }
  if (!IsConnected()) return S_OK;
  const HRESULT hr = CBaseOutputPin::Active();
  if (FAILED(hr)) return hr;
  if (ThreadExists()) return hr;
  // Each run starts at stream time 0, whether or not a new segment comes
  // before the first frame: a replay after Stop must not carry on the last
  // run's frame times, or the renderer would hold its first frame that long.
  RestartFrameTimes();
  if (!Create()) return E_FAIL;
  return static_cast<HRESULT>(CallWorker(kRequestRun));
}

HRESULT CSubtitleOutputPin::Inactive() {
  if (!IsConnected()) return S_OK;
  // Decommitting first frees a worker that waits for a buffer.
  const HRESULT hr = CBaseOutputPin::Inactive();
  if (FAILED(hr)) return hr;
  if (!ThreadExists()) return hr;
  const HRESULT stopped = StopWorker();
  RestartFrameTimes();
  return stopped;
}

void CSubtitleOutputPin::RestartFrameTimes(const REFERENCE_TIME* segmentStart) {
  RenderGuard lock(presenter_.Lock());
  // Set together with the frame times: FillSample pairs them under the lock.
  if (segmentStart != nullptr) m_tStart = *segmentStart;
  presenter_.Restart(m_tStart);
}

HRESULT CSubtitleOutputPin::StopWorker() {
  const auto reply = static_cast<HRESULT>(CallWorker(kRequestExit));
  // A failed request means the thread has already ended; its handle must go
  // all the same, or the next Active would find a dead thread "running".
  Close();
  return reply;
}

HRESULT CSubtitleOutputPin::DeliverNewSegment(REFERENCE_TIME start, REFERENCE_TIME stop,
                                              double rate) {
  const HRESULT hr = CBaseOutputPin::DeliverNewSegment(start, stop, rate);
  RestartFrameTimes(&start);
  return hr;
}

STDMETHODIMP CSubtitleOutputPin::Notify(IBaseFilter* /*self*/, Quality /*quality*/) { return S_OK; }

void CSubtitleOutputPin::GetSettings(SubtitleSettings& settings) {
  RenderGuard lock(presenter_.Lock());
  settings = renderer_.Settings();
}

void CSubtitleOutputPin::ApplySettings(const SubtitleSettings& settings) {
  // Saved first, outside the render lock, which the worker takes every frame:
  // a registry write may take long. Should the save run out of memory,
  // nothing has changed. Two callers at once save and apply in one order.
  std::lock_guard<std::mutex> applying(applyLock_);
  SaveSettings(settings);
  RenderGuard lock(presenter_.Lock());
  renderer_.SetSettings(settings);
  presenter_.Invalidate();  // drawn again with them at the next frame
}

bool CSubtitleOutputPin::IsRunning() const { return m_pFilter->State() == State_Running; }

void CSubtitleOutputPin::AddEntry(const SubtitleEntry& entry) {
  // The state and the clock are read without any lock, as a frame reads them.
  std::optional<std::uint32_t> now;
  if (IsRunning()) now = timeSource_->GetMediaTimeMs(m_tStart);
  presenter_.AddEntry(entry, now);
}

void CSubtitleOutputPin::SetSubtitleDelayMs(std::int32_t delayMs) {
  presenter_.SetDelayMs(delayMs);
}

DWORD CSubtitleOutputPin::ThreadProc() {
  for (;;) {
    const DWORD request = GetRequest();
    if (request == kRequestRun) {
      Reply(S_OK);
      StreamFrames();
    } else if (request == kRequestExit) {
      {
        RenderGuard lock(presenter_.Lock());
        rectCache_.Clear();
      }
      Reply(S_OK);
      return 0;
    } else {
      Reply(static_cast<DWORD>(E_NOTIMPL));
    }
  }
}

void CSubtitleOutputPin::StreamFrames() {
  // The connection cannot change while the pin streams; the surface it
  // describes may, by a type attached to a sample.
  const bool isAyuv = m_mt.subtype == MEDIASUBTYPE_AYUV;
  FrameLayout layout;
  {
    RenderGuard lock(presenter_.Lock());
    if (!OverlayLayoutOf(m_mt, videoWidth_, videoHeight_, layout))
      layout = PackedLayout(videoWidth_, videoHeight_);
  }
  while (!CheckRequest(nullptr)) {
    IMediaSample* sample = nullptr;
    HRESULT hr = GetDeliveryBuffer(&sample, nullptr, nullptr, 0);
    if (SUCCEEDED(hr) && sample == nullptr) hr = E_POINTER;
    if (SUCCEEDED(hr)) {
      const HRESULT filled = FillSample(sample, layout, isAyuv);
      if (FAILED(filled)) hr = filled;
    }
    if (FAILED(hr)) {
      // No buffer (or a decommitted allocator), or a frame that could not be
      // made and is skipped: try again until asked to stop.
      if (sample != nullptr) sample->Release();
      Sleep(kRetryDelayMs);
      continue;
    }
    if (hr == S_OK) {
      Deliver(sample);
      sample->Release();
      continue;
    }
    DeliverEndOfStream();
    if (hr != S_FALSE) m_pFilter->NotifyEvent(EC_ERRORABORT, hr, 0);
    sample->Release();
    return;
  }
}

HRESULT CSubtitleOutputPin::FollowSampleType(IMediaSample* sample, FrameLayout& layout) {
  AM_MEDIA_TYPE* attached = nullptr;
  if (sample->GetMediaType(&attached) != S_OK || attached == nullptr) return S_OK;
  const CMediaType type(*attached);
  DeleteMediaType(attached);
  if (!type.IsValid()) return E_OUTOFMEMORY;
  if (QueryAccept(&type) != S_OK) return VFW_E_TYPE_NOT_ACCEPTED;
  RenderGuard render(presenter_.Lock());
  if (!OverlayLayoutOf(type, videoWidth_, videoHeight_, layout)) return VFW_E_TYPE_NOT_ACCEPTED;
  // The buffers' painted rectangles were laid out by the old type.
  rectCache_.Clear();
  return S_OK;
}

HRESULT CSubtitleOutputPin::FillSample(IMediaSample* sample, FrameLayout& layout, bool isAyuv) {
  // The renderer may hand out a sample in a new surface format, which it
  // asked for with QueryAccept; this and the later frames follow it.
  const HRESULT hr = FollowSampleType(sample, layout);
  if (FAILED(hr)) return hr;
  BYTE* buffer = nullptr;
  if (FAILED(sample->GetPointer(&buffer))) buffer = nullptr;
  const long size = sample->GetSize();

  long length = 0;
  REFERENCE_TIME start = 0;
  REFERENCE_TIME stop = kFrameDuration;
  {
    RenderGuard lock(presenter_.Lock());
    const HRESULT made = GuardResult([&] {
      length = MakeFrame(buffer, size, layout, isAyuv);
      return S_OK;
    });
    if (FAILED(made)) {
      // The entries stay on screen without images: drawing them again would
      // most likely fail again, frame after frame. The next change is drawn.
      renderer_.ClearImage();
      return made;
    }
    // Read together with the frame times, so that a new segment arriving
    // meanwhile cannot pair old frame times with the new segment start.
    const REFERENCE_TIME segmentStart = m_tStart;
    const PresentedFrame& frame = presenter_.Frame();
    if (frame.start > segmentStart) start = frame.start - segmentStart;
    if (frame.stop > segmentStart) stop = frame.stop - segmentStart;
  }
  // A buffer too small for the surface carries no frame: it is not delivered.
  if (length <= 0) return VFW_E_BUFFER_OVERFLOW;
  // Every frame is whole, also one that shows nothing new: the mixer keeps
  // the last frame it got, and an empty sample would give it none.
  sample->SetActualDataLength(length);
  sample->SetTime(&start, &stop);
  return S_OK;
}

bool CSubtitleOutputPin::BlendDueOverlay(std::uint32_t mediaMs, const BurnInFrame& frame,
                                         CFrameBlender& blender) {
  RenderGuard lock(presenter_.Lock());
  if (frame.pictureWidth != videoWidth_ || frame.pictureHeight != videoHeight_) {
    videoWidth_ = frame.pictureWidth;
    videoHeight_ = frame.pictureHeight;
    presenter_.Invalidate();
  }
  // The pin does not stream on this path, so the presenter's frames are these.
  const SubtitleSettings& settings = renderer_.Settings();
  const PresentedFrame& due =
      presenter_.PresentFrame(mediaMs, false, FadeRules{settings.FadeMode, settings.Alpha});
  if (due.changed) {
    renderer_.ClearImage();  // nothing half drawn is shown should drawing fail
    try {
      DrawPresented(due);
    } catch (...) {
      presenter_.Invalidate();  // drawn again at the next frame
      throw;
    }
  }
  if (due.entries.empty()) return false;
  LayOut(due);
  return blender.BlendLayers(frame, layers_.data(), layers_.size());
}

void CSubtitleOutputPin::DrawPresented(const PresentedFrame& frame) {
  std::vector<const SubtitleEntry*> entries;
  entries.reserve(frame.entries.size());
  for (const PresentedEntry& shown : frame.entries) entries.push_back(shown.entry);
  renderer_.DrawEntries(videoWidth_, videoHeight_, entries.data(), entries.size());
}

void CSubtitleOutputPin::LayOut(const PresentedFrame& frame) {
  layers_.clear();
  for (std::size_t i = 0; i < frame.entries.size(); ++i) {
    const SubtitleEntry& entry = *frame.entries[i].entry;
    layers_.push_back(OverlayLayer{renderer_.View(i), frame.entries[i].opacity, PlaceOf(entry)});
  }
}

long CSubtitleOutputPin::MakeFrame(BYTE* buffer, long size, const FrameLayout& layout,
                                   bool isAyuv) {
  const SubtitleSettings& settings = renderer_.Settings();
  const std::uint32_t now = timeSource_->GetMediaTimeMs(m_tStart);
  const PresentedFrame& frame =
      presenter_.PresentFrame(now, IsRunning(), FadeRules{settings.FadeMode, settings.Alpha});
  if (frame.changed) DrawPresented(frame);
  LayOut(frame);
  return ComposeLayersIn(buffer, size, layout, videoWidth_, videoHeight_, isAyuv, layers_.data(),
                         layers_.size(), frame.changed, rectCache_);
}

}  // namespace zorvi
