// CTestVideoRenderer: strict models of the mixing video renderers (EVR,
// VMR-9 windowed, VMR-9 windowless, VMR-7) for graph tests. Each refuses
// what the real renderer refuses, so a test passing here does not merely
// pass against a model that takes anything. Every rule names its source:
//
//   [EVR-SNS]   IEVRFilterConfig::SetNumberOfStreams,
//               learn.microsoft.com/windows/win32/api/evr/nf-evr-ievrfilterconfig-setnumberofstreams
//   [EVR-MT]    EVR media type negotiation,
//               learn.microsoft.com/windows/win32/medfound/evr-media-type-negotiation
//   [EVR]       Enhanced Video Renderer (substream formats),
//               learn.microsoft.com/windows/win32/medfound/enhanced-video-renderer
//   [VMR-SNS]   IVMRFilterConfig9::SetNumberOfStreams and IVMRFilterConfig::
//               SetNumberOfStreams, learn.microsoft.com/previous-versions/ms787022(v=vs.85)
//               and ms787030(v=vs.85)
//   [VMR-MODES] VMR Modes of Operation, learn.microsoft.com/previous-versions/ms788090(v=vs.85)
//   [VMR-MIX]   VMR with Multiple Streams (Mixing Mode),
//               learn.microsoft.com/windows/win32/directshow/vmr-with-multiple-streams--mixing-mode
//   [VMR-ALPHA] per-pixel alpha substreams in mixing mode,
//               learn.microsoft.com/previous-versions/ms787476(v=vs.85)
//   [FMT]       Handling Format Changes from the Video Renderer,
//               learn.microsoft.com/windows/win32/directshow/handling-format-changes-from-the-video-renderer
//   [QA]        QueryAccept (Upstream),
//               learn.microsoft.com/windows/win32/directshow/queryaccept--upstream
//   [BIH]       BITMAPINFOHEADER (orientation by the sign of biHeight),
//               learn.microsoft.com/windows/win32/api/wingdi/ns-wingdi-bitmapinfoheader
//   [WINE-VMR9] wine-mirror/wine dlls/quartz/tests/vmr9.c, test_filter_config and
//               test_enum_pins (written to pass on Windows)
//   [WINE-VMR7] wine-mirror/wine dlls/quartz/tests/vmr7.c, test_filter_config
//   [WINE8]     what Wine 8's own renderers do (the stubs; ../shared notes on renderers)
//
// The stream count (one interface only, by kind):
// - EVR: GetNumberOfStreams tells the count, 1 when fresh [EVR-SNS].
//   SetNumberOfStreams takes 1-16, else E_INVALIDARG; VFW_E_WRONG_STATE once
//   it was called before or while any input pin is connected [EVR-SNS].
// - VMR-9 and VMR-7: fresh, GetNumberOfStreams answers
//   VFW_E_VMR_NOT_IN_MIXER_MODE [WINE-VMR9] [WINE-VMR7]. SetNumberOfStreams
//   takes 1-16, else E_INVALIDARG; a second call fails with E_FAIL, "the mixer
//   is already configured" [VMR-SNS]; pins cannot be added once the VMR is
//   connected, so with any input connected it fails (VFW_E_WRONG_STATE)
//   [VMR-SNS] [VMR-MODES]. The pins appear at once [WINE-VMR9 test_enum_pins].
// - VMR-9 windowless (or renderless): mixing from the start with four input
//   pins, GetNumberOfStreams 4 [VMR-MIX]; more streams only before a pin
//   connects, once.
// - startStreams > 1: a player configured the renderer before building the
//   graph (custom presenters do): that many pins, the one-shot call spent.
// - While not stopped any change fails with VFW_E_WRONG_STATE.
// - growPins false, getStreamsResult, setStreamsResult: Wine 8's stubs (its
//   VMR-9 stores the count and keeps one pin; its EVR and VMR-7 answer
//   E_NOTIMPL) [WINE8].
//
// The pins ("EVR Input0", "VMR Input0", ...) take MEDIATYPE_Video with a
// VIDEOINFOHEADER or VIDEOINFOHEADER2 format:
// - the first, the video, of `subtypes`;
// - the others, the substreams: on the EVR progressive AYUV (or AI44) only,
//   never ARGB32 [EVR], and only once the reference stream (pin 0) has its
//   type [EVR-MT]; on a VMR the per-pixel alpha formats ARGB32, AYUV,
//   ARGB4444, ARGB1555 [VMR-ALPHA]. streamSubtypes, when set, replaces these
//   lists (a renderer of another make); refuseAyuv drops AYUV.
// - A VMR substream asks for a wider surface than the image (the stride it
//   reports in biWidth, optionally more rows, the picture placed by
//   rcTarget): at connection it calls QueryAccept upstream with that type and
//   refuses the connection when the answer is not S_OK; it attaches the type
//   to the first sample its allocator hands out, and the format then stays
//   [FMT] [QA]. This needs its own allocator, which it insists on [QA].
//
// Every pin records each sample (CTestRendererBase) with the layout it came
// in; OverlayPixels reads a recorded overlay frame back as the picture shows
// it, top row first, whatever the surface's stride and orientation [BIH].
#pragma once

#include <cstdint>
#include <vector>

#include <windows.h>
#include <d3d9.h>
#include <evr.h>
#include <strmif.h>
#include <uuids.h>
#include <vmr9.h>

#include "tools/graph_support/test_renderer_base.h"

namespace zorvi::test {

enum class RendererKind { kEvr, kVmr9, kVmr7 };

// Surface padding a substream asks for: kKindDefault pads on the VMRs (which
// report a surface stride [FMT]) and not on the EVR.
inline constexpr LONG kKindDefault = -1;

struct VideoRendererOptions {
  RendererKind kind = RendererKind::kEvr;
  RendererOptions renderer = {false, RecordData::kHashOnly, true, {}};
  // VMR-9 only: windowless mode, mixing with four pins from the start.
  bool windowless = false;
  // Above 1: the stream count a player set before the graph was built.
  DWORD startStreams = 1;
  bool refuseAyuv = false;
  // Accepted subtypes of the video pin.
  std::vector<GUID> subtypes = {MEDIASUBTYPE_RGB32, MEDIASUBTYPE_ARGB32, MEDIASUBTYPE_AYUV,
                                MEDIASUBTYPE_YUY2,  MEDIASUBTYPE_UYVY,   MEDIASUBTYPE_NV12,
                                MEDIASUBTYPE_YV12,  MEDIASUBTYPE_IYUV,   MEDIASUBTYPE_RGB24,
                                MEDIASUBTYPE_RGB565};
  // Replaces the documented substream subtypes where not empty.
  std::vector<GUID> streamSubtypes;
  // Pixels whose 32-bit values each sample record keeps (x, y in memory rows).
  std::vector<POINT> probePixels;
  // Extra pixels per row and extra rows of a substream's surface.
  LONG extraColumns = kKindDefault;
  LONG extraRows = 0;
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

// A recorded 32-bit overlay frame as the picture shows it: `width` x
// `height` pixels, top row first, each the four bytes of the format (AYUV: V,
// U, Y, A; ARGB32: B, G, R, A) as a little-endian word. Rows follow the
// surface: a stride of biWidth pixels, bottom-up for RGB with a positive
// biHeight and top-down otherwise (YUV always) [BIH], the picture at
// rcTarget's corner. Empty when the data cannot hold the picture so laid out.
std::vector<std::uint32_t> OverlayPixels(const RecordedSample& sample, int width, int height);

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
  HRESULT CompleteInputConnect(int pin, IPin* connector) override;
  IMemAllocator* CreateOwnAllocator(int pin) override;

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
  // The QueryAccept answers the substreams got for their surface types.
  std::vector<HRESULT> SurfaceQueries();

 private:
  explicit CTestVideoRenderer(const VideoRendererOptions& options);
  bool AddStreamPin();
  bool IsVmr() const { return m_videoOptions.kind != RendererKind::kEvr; }
  bool AcceptsStreamType(const CMediaType& type);
  // The substream type with the wider surface, from the one connected.
  bool MakeSurfaceType(const CMediaType& connected, CMediaType& surface);
  LONG ExtraColumns() const;
  bool AnyPinConnected();

  const VideoRendererOptions m_videoOptions;
  DWORD m_streams = 0;
  bool m_mixing = false;      // a VMR in mixing mode
  bool m_configured = false;  // the one SetNumberOfStreams was made
  std::vector<DWORD> m_setStreamsCalls;
  std::vector<HRESULT> m_surfaceQueries;
  std::vector<CMediaType> m_surfaceTypes;  // per pin; GUID_NULL major: none
};

}  // namespace zorvi::test
