/*
 * Builds a DirectShow renderer filter whose input pins stand for the streams of a mixing renderer.
 * Create makes the object, its constructor adds the first pins, and SetNumberOfStreams adds later
 * ones through the same AddStreamPin, so both number their pins alike. The kind in the options
 * decides which configuration interface a query gets; other options steer the types a pin takes
 * and the sample bytes it probes. After construction, m_lock guards m_streams and the log of
 * requested counts.
 */
#include "tests/support/filters/test_video_renderer.h"

#include <algorithm>
#include <new>
#include <string>

#include <amvideo.h>
#include <dvdmedia.h>
#include <uuids.h>
#include <vfwmsgs.h>

#include "tests/support/filters/test_guids.h"

namespace zorvi::test {

namespace {

constexpr DWORD kMaxStreams = 16;

}  // namespace

std::size_t PixelOffset(const BITMAPINFOHEADER& header, int x, int y) {
  // Rounds the row up to whole 32-bit words: 5 pixels of 24 bits are 120 bits, so (120 + 31) / 32
  // * 4 = 16 bytes, and pixel (2, 1) lies at 16 + 6 = 22.
  const std::size_t stride =
      (static_cast<std::size_t>(header.biWidth) * header.biBitCount + 31) / 32 * 4;
  return static_cast<std::size_t>(y) * stride + static_cast<std::size_t>(x) * header.biBitCount / 8;
}

// The result points into the type's own format block, so it must not outlive that block. The size
// is checked before each cast, as formattype alone does not prove that the whole structure is
// there.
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

HRESULT CTestVideoRenderer::Create(const VideoRendererOptions& options,
                                   CTestVideoRenderer** result) {
  if (result == nullptr) return E_POINTER;
  *result = nullptr;
  auto* renderer = new (std::nothrow) CTestVideoRenderer(options);
  if (renderer == nullptr) return E_OUTOFMEMORY;
  // The base classes start the count at zero; this takes the caller's reference, and the release
  // below deletes the object.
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
  // A startStreams of 0 still gives one pin, and 40 gives 16.
  const DWORD streams = std::clamp<DWORD>(options.startStreams, 1, kMaxStreams);
  while (m_streams < streams && AddStreamPin()) {
  }
}

bool CTestVideoRenderer::AddStreamPin() {
  const std::wstring prefix =
      m_videoOptions.kind == RendererKind::kEvr ? L"EVR Input" : L"VMR Input";
  // The current count is the new pin's number, so it goes up after AddPin has succeeded: the first
  // pin ends in 0.
  if (!AddPin((prefix + std::to_wstring(m_streams)).c_str())) return false;
  ++m_streams;
  return true;
}

STDMETHODIMP CTestVideoRenderer::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  // The class inherits all three interfaces, so the kind has to pick the one to hand out; a query
  // for either of the others falls through to the base class.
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
  if (m_videoOptions.refuseAyuv && type.subtype == MEDIASUBTYPE_AYUV) return false;
  // A non-empty streamSubtypes replaces the general list for later pins rather than adding to it;
  // pin 0 keeps the general list.
  const auto& subtypes = pin > 0 && !m_videoOptions.streamSubtypes.empty()
                             ? m_videoOptions.streamSubtypes
                             : m_videoOptions.subtypes;
  return std::find(subtypes.begin(), subtypes.end(), type.subtype) != subtypes.end();
}

std::vector<std::size_t> CTestVideoRenderer::ProbeOffsets(int pin) {
  std::vector<std::size_t> offsets = CTestRendererBase::ProbeOffsets(pin);
  if (m_videoOptions.probePixels.empty()) return offsets;
  CBasePin* input = GetPin(pin);
  if (input == nullptr) return offsets;
  // Offsets depend on the row length of the connected format, so they are worked out from the
  // pin's current type. Without a usable header the base class's offsets are returned alone.
  const BITMAPINFOHEADER* header = BitmapHeaderOf(input->CurrentMediaType());
  if (header == nullptr) return offsets;
  for (const POINT& pixel : m_videoOptions.probePixels) {
    offsets.push_back(PixelOffset(*header, pixel.x, pixel.y));
  }
  return offsets;
}

STDMETHODIMP CTestVideoRenderer::SetNumberOfStreams(DWORD count) {
  CAutoLock lock(&m_lock);
  // Logged before the checks, so refused calls appear too. A configured failure then wins over the
  // wrong state, and that over a bad count.
  m_setStreamsCalls.push_back(count);
  if (FAILED(m_videoOptions.setStreamsResult)) return m_videoOptions.setStreamsResult;
  if (!IsStopped()) return VFW_E_WRONG_STATE;
  // With 2 streams now, 1 and 17 are refused, while 2 succeeds and changes nothing.
  if (count < m_streams || count > kMaxStreams) return E_INVALIDARG;
  if (!m_videoOptions.growPins) {
    m_streams = count;
    return S_OK;
  }
  // If a pin cannot be added, those added before it stay and m_streams counts them.
  while (m_streams < count) {
    if (!AddStreamPin()) return E_OUTOFMEMORY;
  }
  return S_OK;
}

STDMETHODIMP CTestVideoRenderer::GetNumberOfStreams(DWORD* count) {
  if (count == nullptr) return E_POINTER;
  // A configured failure leaves the caller's count untouched.
  if (FAILED(m_videoOptions.getStreamsResult)) return m_videoOptions.getStreamsResult;
  CAutoLock lock(&m_lock);
  *count = m_streams;
  return S_OK;
}

STDMETHODIMP CTestVideoRenderer::SetImageCompositor(IVMRImageCompositor9* /*compositor*/) {
  return E_NOTIMPL;
}
STDMETHODIMP CTestVideoRenderer::SetImageCompositor(IVMRImageCompositor* /*compositor*/) {
  return E_NOTIMPL;
}
STDMETHODIMP CTestVideoRenderer::SetRenderingPrefs(DWORD /*flags*/) { return E_NOTIMPL; }
STDMETHODIMP CTestVideoRenderer::GetRenderingPrefs(DWORD* /*flags*/) { return E_NOTIMPL; }
STDMETHODIMP CTestVideoRenderer::SetRenderingMode(DWORD /*mode*/) { return E_NOTIMPL; }
STDMETHODIMP CTestVideoRenderer::GetRenderingMode(DWORD* /*mode*/) { return E_NOTIMPL; }

// Returns a copy made under the lock, so a test can read it while later calls append to the log.
std::vector<DWORD> CTestVideoRenderer::SetStreamsCalls() {
  CAutoLock lock(&m_lock);
  return m_setStreamsCalls;
}

DWORD CTestVideoRenderer::StreamCount() {
  CAutoLock lock(&m_lock);
  return m_streams;
}

}  // namespace zorvi::test
