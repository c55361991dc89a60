// CTestVideoRenderer: a model of a mixing video renderer (EVR, VMR-9 or
// VMR-7) for graph tests.
//
// It answers exactly one stream-count interface, chosen at construction:
// IEVRFilterConfig, IVMRFilterConfig9 or IVMRFilterConfig. Its input pins
// ("EVR Input0", "VMR Input0", ...) start as one, or two with startStreams 2;
// SetNumberOfStreams(n) grows them to n (while stopped; fewer than now:
// E_INVALIDARG), and GetNumberOfStreams reports the count. Either call can be
// made to fail with a chosen result, and growPins false imitates a renderer
// that reports the new count but keeps its pins. Every SetNumberOfStreams
// argument is logged.
//
// Every pin takes MEDIATYPE_Video of the accepted subtypes (refuseAyuv drops
// AYUV, so ARGB32 is the choice for an overlay stream; the extra streams may
// take subtypes of their own) with a VIDEOINFOHEADER
// or VIDEOINFOHEADER2 format, hands out its own allocator and records each
// sample (CTestRendererBase), by default as a hash plus the 32-bit values of
// the probe pixels, read at PixelOffset of the pin's connection format.
// Seeking passes upstream of the first pin; end of stream on the first pin
// sends EC_COMPLETE.
#pragma once

#include <vector>

#include <windows.h>
#include <d3d9.h>
#include <evr.h>
#include <strmif.h>
#include <uuids.h>
#include <vmr9.h>

#include "tests/support/filters/test_renderer_base.h"

namespace zorvi::test {

enum class RendererKind { kEvr, kVmr9, kVmr7 };

struct VideoRendererOptions {
  RendererKind kind = RendererKind::kEvr;
  RendererOptions renderer = {false, RecordData::kHashOnly, true, {}};
  DWORD startStreams = 1;
  bool refuseAyuv = false;
  // Accepted subtypes on every pin (on the first only, when streamSubtypes is set).
  std::vector<GUID> subtypes = {MEDIASUBTYPE_RGB32, MEDIASUBTYPE_ARGB32, MEDIASUBTYPE_AYUV,
                                MEDIASUBTYPE_YUY2,  MEDIASUBTYPE_UYVY,   MEDIASUBTYPE_NV12,
                                MEDIASUBTYPE_YV12,  MEDIASUBTYPE_IYUV,   MEDIASUBTYPE_RGB24,
                                MEDIASUBTYPE_RGB565};
  // Accepted subtypes on the pins after the first, the extra streams, where
  // not empty: a renderer whose video and overlay streams take different types.
  std::vector<GUID> streamSubtypes;
  // Pixels whose 32-bit values each sample record keeps (x, y in memory rows).
  std::vector<POINT> probePixels;
  bool growPins = true;
  HRESULT getStreamsResult = S_OK;
  HRESULT setStreamsResult = S_OK;
};

// Byte offset of pixel (x, y) in a picture of this header: row y counted in
// memory order (whatever the sign of biHeight), rows padded to 4 bytes.
std::size_t PixelOffset(const BITMAPINFOHEADER& header, int x, int y);
// The BITMAPINFOHEADER of a VIDEOINFOHEADER or VIDEOINFOHEADER2 type; null
// for any other format or a block too short.
const BITMAPINFOHEADER* BitmapHeaderOf(const AM_MEDIA_TYPE& type);

class CTestVideoRenderer : public CTestRendererBase,
                           public IEVRFilterConfig,
                           public IVMRFilterConfig9,
                           public IVMRFilterConfig {
 public:
  // A new renderer with one reference.
  static HRESULT Create(const VideoRendererOptions& options, CTestVideoRenderer** result);

  DECLARE_IUNKNOWN
  // Exactly one of the stream-count interfaces, then the renderer's.
  STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

  bool AcceptsType(int pin, const CMediaType& type) override;
  std::vector<std::size_t> ProbeOffsets(int pin) override;

  // The stream-count interfaces (shared by all three).
  STDMETHODIMP SetNumberOfStreams(DWORD count) override;
  STDMETHODIMP GetNumberOfStreams(DWORD* count) override;
  // IVMRFilterConfig9 and IVMRFilterConfig, otherwise unused.
  STDMETHODIMP SetImageCompositor(IVMRImageCompositor9* compositor) override;
  STDMETHODIMP SetImageCompositor(IVMRImageCompositor* compositor) override;
  STDMETHODIMP SetRenderingPrefs(DWORD flags) override;
  STDMETHODIMP GetRenderingPrefs(DWORD* flags) override;
  STDMETHODIMP SetRenderingMode(DWORD mode) override;
  STDMETHODIMP GetRenderingMode(DWORD* mode) override;

  // Every count passed to SetNumberOfStreams, in order.
  std::vector<DWORD> SetStreamsCalls();
  DWORD StreamCount();
  RendererKind Kind() const { return m_videoOptions.kind; }

 private:
  explicit CTestVideoRenderer(const VideoRendererOptions& options);
  bool AddStreamPin();

  const VideoRendererOptions m_videoOptions;
  DWORD m_streams = 0;
  std::vector<DWORD> m_setStreamsCalls;
};

}  // namespace zorvi::test
