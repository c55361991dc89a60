/*
 * Models the pin and stream-count behaviour of the mixing video renderers on top of the recording
 * base class. The constructor fixes the starting number of pins, and one successful
 * SetNumberOfStreams call may raise it while the filter is stopped and unconnected. A connecting
 * pin passes through AcceptsType; a VMR substream then has CompleteInputConnect offer a padded
 * surface type upstream and store the accepted one per pin. CreateOwnAllocator reads that stored
 * type, so it has to run after the offer. The allocator then enlarges its buffers and attaches the
 * type to one sample. Stream state and stored types share the filter lock.
 */
#include "tools/graph_support/test_video_renderer.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <new>
#include <string>

#include <amvideo.h>
#include <dvdmedia.h>
#include <uuids.h>
#include <vfwmsgs.h>

namespace zorvi::test {

namespace {

// The model's class id (reported by GetClassID; not registered).
// {5E1D0A02-6A3B-4C1E-9F2D-7A0B1C2D3E02}
constexpr CLSID kClsidTestVideoRenderer = {
    0x5e1d0a02, 0x6a3b, 0x4c1e, {0x9f, 0x2d, 0x7a, 0x0b, 0x1c, 0x2d, 0x3e, 0x02}};

constexpr DWORD kMaxStreams = 16;        // [EVR-SNS] [VMR-SNS]
constexpr DWORD kWindowlessStreams = 4;  // [VMR-MIX]
// Rows of a VMR surface are padded to a multiple of this many pixels [FMT].
constexpr LONG kVmrStrideAlign = 64;

// 'AI44', which the SDK headers do not name.
constexpr GUID kSubtypeAi44 = {
    0x34344941, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71}};

bool Contains(const std::vector<GUID>& list, const GUID& value) {
  return std::find(list.begin(), list.end(), value) != list.end();
}

// The pointer reaches into the format block of `type`, so a write through it edits the type in
// place and it must not outlive that block. The length test comes first because a short block
// would put rcTarget outside the allocation.
RECT* TargetOf(CMediaType& type) {
  if (type.formattype == FORMAT_VideoInfo && type.cbFormat >= sizeof(VIDEOINFOHEADER))
    return &reinterpret_cast<VIDEOINFOHEADER*>(type.pbFormat)->rcTarget;
  if (type.formattype == FORMAT_VideoInfo2 && type.cbFormat >= sizeof(VIDEOINFOHEADER2))
    return &reinterpret_cast<VIDEOINFOHEADER2*>(type.pbFormat)->rcTarget;
  return nullptr;
}

// The renderer's own allocator for a substream: buffers large enough for the
// surface, and the surface type attached to the first sample it hands out
// after the connection asked for one [QA].
class CSurfaceAllocator : public CMemAllocator {
 public:
  static CSurfaceAllocator* Create() {
    auto* allocator = new (std::nothrow) CSurfaceAllocator();
    if (allocator != nullptr) allocator->NonDelegatingAddRef();
    return allocator;
  }

  // Attaches `type` to the next sample; its size is the least buffer size.
  void Arm(const CMediaType& type, LONG bytes) {
    // Arm has to come before SetProperties for the size to count, since the minimum is applied
    // only there. Arming again replaces a type that has not yet gone out.
    std::lock_guard<std::mutex> lock(mutex_);
    pending_ = type;
    surfaceBytes_ = bytes;
  }

  STDMETHODIMP SetProperties(ALLOCATOR_PROPERTIES* request, ALLOCATOR_PROPERTIES* actual) override {
    if (request == nullptr) return E_POINTER;
    ALLOCATOR_PROPERTIES wanted = *request;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      // Only the local copy is raised, so the caller's request stays as it was. For a 640x480
      // 32-bit image a sender asks for 1228800 bytes; a surface 704 pixels wide needs 1351680, and
      // that is what gets requested. Unarmed, the minimum is 0 and the request passes unchanged.
      wanted.cbBuffer = std::max(wanted.cbBuffer, surfaceBytes_);
    }
    return CMemAllocator::SetProperties(&wanted, actual);
  }

  STDMETHODIMP GetBuffer(IMediaSample** sample, REFERENCE_TIME* start, REFERENCE_TIME* stop,
                         DWORD flags) override {
    // The base call may block until a buffer is free, so it runs before the mutex is taken;
    // holding the mutex here would stall Arm and SetProperties for as long.
    const HRESULT hr = CMemAllocator::GetBuffer(sample, start, stop, flags);
    if (FAILED(hr) || sample == nullptr || *sample == nullptr) return hr;
    std::lock_guard<std::mutex> lock(mutex_);
    // A null major type means nothing is pending. Clearing the type after use keeps it to a single
    // sample, so later samples do not signal another format change.
    if (pending_.majortype != GUID_NULL) {
      (*sample)->SetMediaType(&pending_);
      pending_ = CMediaType();
    }
    return hr;
  }

 private:
  CSurfaceAllocator() = default;

  std::mutex mutex_;
  CMediaType pending_;
  LONG surfaceBytes_ = 0;
};

}  // namespace

// Adding 31 before the division rounds the row up to whole 32-bit words. At 24 bits and width 5 a
// row is (120 + 31) / 32 * 4 = 16 bytes, so pixel (2, 1) lies at 16 + 6 = 22.
std::size_t PixelOffset(const BITMAPINFOHEADER& header, int x, int y) {
  const std::size_t stride =
      (static_cast<std::size_t>(header.biWidth) * header.biBitCount + 31) / 32 * 4;
  return static_cast<std::size_t>(y) * stride + static_cast<std::size_t>(x) * header.biBitCount / 8;
}

// The result points into the type's own format block and is valid only as long as that block. A
// non-null answer also proves the block holds the complete header structure, which
// AcceptsStreamType relies on for its cast.
const BITMAPINFOHEADER* BitmapHeaderOf(const AM_MEDIA_TYPE& type) {
  if (type.pbFormat == nullptr) return nullptr;
  if (type.formattype == FORMAT_VideoInfo && type.cbFormat >= sizeof(VIDEOINFOHEADER)) {
    return &reinterpret_cast<const VIDEOINFOHEADER*>(type.pbFormat)->bmiHeader;
  }
  if (type.formattype == FORMAT_VideoInfo2 && type.cbFormat >= sizeof(VIDEOINFOHEADER2)) {
    return &reinterpret_cast<const VIDEOINFOHEADER2*>(type.pbFormat)->bmiHeader;
  }
  return nullptr;
}

std::vector<std::uint32_t> OverlayPixels(const RecordedSample& sample, int width, int height) {
  const BITMAPINFOHEADER& header = sample.header;
  if (header.biBitCount != 32 || width <= 0 || height <= 0) return {};
  const LONG surfaceHeight = header.biHeight < 0 ? -header.biHeight : header.biHeight;
  // AYUV is excluded because YUV rows run top-down even when biHeight is positive.
  const bool bottomUp = header.biHeight > 0 && sample.subtype != MEDIASUBTYPE_AYUV;
  const RECT& target = sample.target;
  const LONG left = IsRectEmpty(&target) ? 0 : target.left;
  const LONG top = IsRectEmpty(&target) ? 0 : target.top;
  // The picture has to lie inside the surface, or the row copies below would read a neighbouring
  // row or run past the data. With biWidth 704 and left 0, a width of 704 passes and 705 gives an
  // empty result.
  if (left < 0 || top < 0 || left + width > header.biWidth || top + height > surfaceHeight)
    return {};
  const std::size_t stride = static_cast<std::size_t>(header.biWidth) * 4;
  // Samples recorded with kHashOnly or kTimesOnly carry no data and end here, so a test that reads
  // pixels back must ask for kFull; the options default to kHashOnly.
  if (sample.data.size() < stride * static_cast<std::size_t>(surfaceHeight)) return {};
  std::vector<std::uint32_t> pixels(static_cast<std::size_t>(width) * height);
  for (int y = 0; y < height; ++y) {
    // Bottom-up surfaces store the top row last. With 488 surface rows and a 480-row picture at
    // top 0, y = 0 reads memory row 487 and y = 479 reads row 8; the padding is memory rows 0 to
    // 7.
    const LONG row = bottomUp ? surfaceHeight - 1 - (top + y) : top + y;
    std::memcpy(&pixels[static_cast<std::size_t>(y) * width],
                sample.data.data() + static_cast<std::size_t>(row) * stride + left * 4u,
                static_cast<std::size_t>(width) * 4);
  }
  return pixels;
}

HRESULT CTestVideoRenderer::Create(const VideoRendererOptions& options,
                                   CTestVideoRenderer** result) {
  if (result == nullptr) return E_POINTER;
  *result = nullptr;
  auto* renderer = new (std::nothrow) CTestVideoRenderer(options);
  if (renderer == nullptr) return E_OUTOFMEMORY;
  // This is the reference the caller receives and must release.
  renderer->NonDelegatingAddRef();
  if (renderer->GetPinCount() != static_cast<int>(renderer->m_streams)) {
    renderer->NonDelegatingRelease();
    return E_OUTOFMEMORY;
  }
  *result = renderer;
  return S_OK;
}

CTestVideoRenderer::CTestVideoRenderer(const VideoRendererOptions& options)
    : CTestRendererBase(kClsidTestVideoRenderer, options.renderer), m_videoOptions(options) {
  // Out-of-range options are brought into 1 to 16 rather than refused: 0 gives one pin and 40
  // gives sixteen. Windowless mode below raises the result to at least four but leaves the one
  // SetNumberOfStreams call unspent, unless startStreams is above 1.
  DWORD streams = std::clamp<DWORD>(options.startStreams, 1, kMaxStreams);
  if (options.kind == RendererKind::kVmr9 && options.windowless) {
    streams = std::max(streams, kWindowlessStreams);
    m_mixing = true;  // [VMR-MIX]
  }
  if (options.startStreams > 1) {
    m_mixing = true;
    m_configured = true;  // the player's one call
  }
  while (m_streams < streams && AddStreamPin()) {
  }
}

// The pin, the count and the surface-type entry grow together, because m_surfaceTypes is indexed
// by pin number. The name uses the count before it is raised, so numbering starts at Input0. The
// base's AddPin expects the filter lock, which SetNumberOfStreams holds.
bool CTestVideoRenderer::AddStreamPin() {
  const std::wstring prefix = IsVmr() ? L"VMR Input" : L"EVR Input";
  if (!AddPin((prefix + std::to_wstring(m_streams)).c_str())) return false;
  ++m_streams;
  m_surfaceTypes.emplace_back();
  return true;
}

STDMETHODIMP CTestVideoRenderer::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  // The class inherits all three configuration interfaces, so this switch is what ties the one
  // handed out to the kind. The cast selects the matching base, whose method table the caller will
  // use.
  switch (m_videoOptions.kind) {
    case RendererKind::kEvr:
      if (riid == __uuidof(IEVRFilterConfig)) {
        return GetInterface(static_cast<IEVRFilterConfig*>(this), ppv);
      }
      break;
    case RendererKind::kVmr9:
      if (riid == IID_IVMRFilterConfig9) {
        return GetInterface(static_cast<IVMRFilterConfig9*>(this), ppv);
      }
      break;
    case RendererKind::kVmr7:
      if (riid == IID_IVMRFilterConfig) {
        return GetInterface(static_cast<IVMRFilterConfig*>(this), ppv);
      }
      break;
  }
  return CTestRendererBase::NonDelegatingQueryInterface(riid, ppv);
}

bool CTestVideoRenderer::AcceptsType(int pin, const CMediaType& type) {
  if (type.majortype != MEDIATYPE_Video || BitmapHeaderOf(type) == nullptr) return false;
  // Tested before either subtype list, so refuseAyuv wins even when a list names AYUV.
  if (m_videoOptions.refuseAyuv && type.subtype == MEDIASUBTYPE_AYUV) return false;
  if (pin == 0) return Contains(m_videoOptions.subtypes, type.subtype);
  return AcceptsStreamType(type);
}

bool CTestVideoRenderer::AcceptsStreamType(const CMediaType& type) {
  // A custom list settles the answer here, so an EVR substream with one can connect before the
  // reference stream does.
  if (!m_videoOptions.streamSubtypes.empty())
    return Contains(m_videoOptions.streamSubtypes, type.subtype);
  if (IsVmr()) {
    // [VMR-ALPHA]
    return Contains(
        {MEDIASUBTYPE_ARGB32, MEDIASUBTYPE_AYUV, MEDIASUBTYPE_ARGB4444, MEDIASUBTYPE_ARGB1555},
        type.subtype);
  }
  // [EVR-MT]: the reference stream has its type before any substream.
  CBasePin* reference = GetPin(0);
  if (reference == nullptr || !reference->IsConnected()) return false;
  // [EVR]: progressive YUV with per-pixel alpha.
  if (type.formattype == FORMAT_VideoInfo2 &&
      (reinterpret_cast<const VIDEOINFOHEADER2*>(type.pbFormat)->dwInterlaceFlags &
       AMINTERLACE_IsInterlaced) != 0)
    return false;
  return type.subtype == MEDIASUBTYPE_AYUV || type.subtype == kSubtypeAi44;
}

LONG CTestVideoRenderer::ExtraColumns() const {
  // Only the value -1 picks by kind; an explicit 0 turns column padding off on a VMR too.
  if (m_videoOptions.extraColumns != kKindDefault) return m_videoOptions.extraColumns;
  return IsVmr() ? kVmrStrideAlign : 0;
}

bool CTestVideoRenderer::MakeSurfaceType(const CMediaType& connected, CMediaType& surface) {
  const LONG columns = ExtraColumns();
  // With nothing to enlarge there is no surface type, and CompleteInputConnect accepts the
  // connection without a QueryAccept.
  if (columns <= 0 && m_videoOptions.extraRows <= 0) return false;
  surface = connected;
  auto* header = const_cast<BITMAPINFOHEADER*>(BitmapHeaderOf(surface));
  RECT* target = TargetOf(surface);
  if (header == nullptr || target == nullptr) return false;
  const LONG width = header->biWidth;
  const LONG height = header->biHeight < 0 ? -header->biHeight : header->biHeight;
  // The stride in biWidth, the picture at the surface's corner [FMT].
  header->biWidth = (width + columns + kVmrStrideAlign - 1) / kVmrStrideAlign * kVmrStrideAlign;
  // The rounding above applies only when extra columns are wanted: 640 + 64 gives 704, and 650 +
  // 64 is rounded up to 768. With extra rows alone the connected width stays, even if it is no
  // multiple of 64.
  if (columns <= 0) header->biWidth = width;
  const LONG rows = height + std::max<LONG>(m_videoOptions.extraRows, 0);
  // The sign is kept so that the padded surface has the same orientation as the connected type.
  header->biHeight = header->biHeight < 0 ? -rows : rows;
  header->biSizeImage = static_cast<DWORD>(header->biWidth * 4 * rows);
  surface.SetSampleSize(header->biSizeImage);
  *target = RECT{0, 0, width, height};
  return true;
}

HRESULT CTestVideoRenderer::CompleteInputConnect(int pin, IPin* connector) {
  if (pin == 0 || !IsVmr()) return S_OK;
  CMediaType surface;
  CBasePin* input = GetPin(pin);
  if (input == nullptr || !MakeSurfaceType(input->CurrentMediaType(), surface)) return S_OK;
  // The lock is taken only after the answer is in, so this method does not itself hold it across a
  // call into the other filter.
  const HRESULT answer = connector->QueryAccept(&surface);
  {
    CAutoLock lock(&m_lock);
    m_surfaceQueries.push_back(answer);
    // Only S_OK counts as acceptance; S_FALSE is a success code but is treated as a refusal.
    // Clearing the entry then keeps CreateOwnAllocator from arming an allocator with a refused
    // type.
    m_surfaceTypes[static_cast<std::size_t>(pin)] = answer == S_OK ? surface : CMediaType();
  }
  // [FMT]: a sender that cannot take the surface does not connect.
  return answer == S_OK ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
}

IMemAllocator* CTestVideoRenderer::CreateOwnAllocator(int pin) {
  if (pin == 0) return CTestRendererBase::CreateOwnAllocator(pin);
  CSurfaceAllocator* allocator = CSurfaceAllocator::Create();
  if (allocator == nullptr) return nullptr;
  CAutoLock lock(&m_lock);
  const CMediaType& surface = m_surfaceTypes[static_cast<std::size_t>(pin)];
  // An EVR substream has no stored type, so its allocator stays unarmed and adds neither a size
  // minimum nor a type.
  if (surface.majortype != GUID_NULL)
    allocator->Arm(surface, static_cast<LONG>(surface.GetSampleSize()));
  return allocator;
}

std::vector<std::size_t> CTestVideoRenderer::ProbeOffsets(int pin) {
  // The options' offsets come first and the probe pixels follow in their given order; tests that
  // look up a probe by index depend on this. Pixel offsets come from the pin's current type and
  // are left out when it has no readable header.
  std::vector<std::size_t> offsets = CTestRendererBase::ProbeOffsets(pin);
  if (m_videoOptions.probePixels.empty()) return offsets;
  CBasePin* input = GetPin(pin);
  if (input == nullptr) return offsets;
  const BITMAPINFOHEADER* header = BitmapHeaderOf(input->CurrentMediaType());
  if (header == nullptr) return offsets;
  for (const POINT& pixel : m_videoOptions.probePixels) {
    offsets.push_back(PixelOffset(*header, pixel.x, pixel.y));
  }
  return offsets;
}

bool CTestVideoRenderer::AnyPinConnected() {
  for (int i = 0; i < GetPinCount(); ++i) {
    if (GetPin(i)->IsConnected()) return true;
  }
  return false;
}

STDMETHODIMP CTestVideoRenderer::SetNumberOfStreams(DWORD count) {
  CAutoLock lock(&m_lock);
  // Recorded before the checks, so refused calls show up in SetStreamsCalls as well.
  m_setStreamsCalls.push_back(count);
  if (FAILED(m_videoOptions.setStreamsResult)) return m_videoOptions.setStreamsResult;  // [WINE8]
  if (count == 0 || count > kMaxStreams) return E_INVALIDARG;       // [EVR-SNS] [VMR-SNS]
  if (m_configured) return IsVmr() ? E_FAIL : VFW_E_WRONG_STATE;    // [VMR-SNS] [EVR-SNS]
  if (AnyPinConnected() || !IsStopped()) return VFW_E_WRONG_STATE;  // [EVR-SNS] [VMR-MODES]
  // Streams can be added but not removed: asking a windowless VMR-9 for 2 fails, and the one call
  // is still available. Asking for the present count succeeds, adds no pin, spends the call and
  // switches a VMR to mixing.
  if (count < m_streams) return E_INVALIDARG;
  m_configured = true;
  m_mixing = true;
  if (!m_videoOptions.growPins) {
    // From here the count may exceed the real pins, so loops over pins must use GetPinCount, as
    // AnyPinConnected does.
    m_streams = count;  // [WINE8]: the count stored, no pins
    return S_OK;
  }
  while (m_streams < count) {
    if (!AddStreamPin()) return E_OUTOFMEMORY;
  }
  return S_OK;
}

STDMETHODIMP CTestVideoRenderer::GetNumberOfStreams(DWORD* count) {
  if (count == nullptr) return E_POINTER;
  if (FAILED(m_videoOptions.getStreamsResult)) return m_videoOptions.getStreamsResult;  // [WINE8]
  CAutoLock lock(&m_lock);
  // The EVR has no such mode and reports its count from the start.
  if (IsVmr() && !m_mixing) return VFW_E_VMR_NOT_IN_MIXER_MODE;  // [WINE-VMR9] [WINE-VMR7]
  *count = m_streams;
  return S_OK;
}

STDMETHODIMP CTestVideoRenderer::SetImageCompositor(IVMRImageCompositor9* /*compositor*/) {
  return E_NOTIMPL;
}
STDMETHODIMP CTestVideoRenderer::SetImageCompositor(IVMRImageCompositor* /*compositor*/) {
  return E_NOTIMPL;
}
// This and the next three bodies each override the method in both VMR interfaces, whose signatures
// agree. SetImageCompositor needs two overloads because its parameter type differs.
STDMETHODIMP CTestVideoRenderer::SetRenderingPrefs(DWORD /*flags*/) { return E_NOTIMPL; }
STDMETHODIMP CTestVideoRenderer::GetRenderingPrefs(DWORD* /*flags*/) { return E_NOTIMPL; }
STDMETHODIMP CTestVideoRenderer::SetRenderingMode(DWORD /*mode*/) { return E_NOTIMPL; }
STDMETHODIMP CTestVideoRenderer::GetRenderingMode(DWORD* /*mode*/) { return E_NOTIMPL; }

std::vector<DWORD> CTestVideoRenderer::SetStreamsCalls() {
  CAutoLock lock(&m_lock);
  return m_setStreamsCalls;
}

// Unlike GetNumberOfStreams, this answers outside mixing mode and ignores getStreamsResult, so a
// test can see the stored count regardless.
DWORD CTestVideoRenderer::StreamCount() {
  CAutoLock lock(&m_lock);
  return m_streams;
}

// Returns a copy made under the lock, so the caller can read it while further connections add
// answers.
std::vector<HRESULT> CTestVideoRenderer::SurfaceQueries() {
  CAutoLock lock(&m_lock);
  return m_surfaceQueries;
}

}  // namespace zorvi::test
