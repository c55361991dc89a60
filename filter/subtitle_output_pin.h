// "Subtitle Output": streams video-sized overlay frames (AYUV, else ARGB32)
// with the subtitles that are due into an extra input stream of the video
// renderer. It keeps the thread, the buffers and the media types, and draws
// and composes what the presenter says is on screen; the presenter's lock
// (the render lock) also guards the rasteriser with the live settings.
#pragma once

#include <windows.h>
#include <strmif.h>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

#include "filter/burn_in_source.h"
#include "filter/media_time_source.h"
#include "framework/am_thread.h"
#include "framework/output_pin.h"
#include "render/overlay_composer.h"
#include "render/win32/subtitle_renderer.h"
#include "render/subtitle_settings.h"
#include "subtitle/subtitle_presenter.h"

namespace zorvi {

// One frame spans 50 ms of media time.
inline constexpr REFERENCE_TIME kFrameDuration = kFrameUnits;

// Largest frame side the pin takes from a renderer's video type; larger (or
// empty) pictures are refused, so sample sizes always fit in a LONG.
inline constexpr LONG kMaxFrameSide = 16384;

// The layout of a `width` x `height` overlay frame in a sample of `type`
// (AYUV or ARGB32 in a VIDEOINFOHEADER or VIDEOINFOHEADER2): rows of biWidth
// pixels, |biHeight| rows, bottom-up for ARGB32 with a positive biHeight, the
// picture at rcTarget (which, when set, has the picture's size). False for a
// type the frame cannot be laid out in.
bool OverlayLayoutOf(const AM_MEDIA_TYPE& type, int width, int height, FrameLayout& layout);

class CSubtitleOutputPin : public CBaseOutputPin, public CAMThread, public BurnInSource {
 public:
  // `filter` owns the pin and outlives it; `lock` is the filter lock;
  // `timeSource` (normally the filter too) gives the media time.
  CSubtitleOutputPin(CBaseFilter* filter, CCritSec* lock, MediaTimeSource* timeSource);
  ~CSubtitleOutputPin() override;

  // Takes the renderer's video connection type as the frame format template:
  // VIDEOINFOHEADER or VIDEOINFOHEADER2, else VFW_E_INVALID_MEDIA_TYPE (also
  // for a format block too short for its type or a picture size out of range).
  HRESULT SetupMediaType(const AM_MEDIA_TYPE& videoType);

  // CBasePin / CBaseOutputPin.
  HRESULT CheckMediaType(const CMediaType* type) override;
  HRESULT GetMediaType(int position, CMediaType* type) override;
  // At least two buffers of a frame.
  HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) override;
  // Connected, a type is accepted when it has the connection's subtype and a
  // surface the frame can be laid out in (a format change from the renderer).
  STDMETHODIMP QueryAccept(const AM_MEDIA_TYPE* type) override;
  HRESULT Active() override;
  HRESULT Inactive() override;
  HRESULT DeliverNewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) override;
  STDMETHODIMP Notify(IBaseFilter* self, Quality quality) override;

  // What is on screen; its LoadFile, Clear and AddEntry take the render lock.
  CSubtitlePresenter& Presenter() { return presenter_; }

  // Adds an embedded stream's entry; while the filter runs, the entries that
  // have ended go first. Takes the render lock. Throws std::bad_alloc, the
  // entry not added, when memory runs out.
  void AddEntry(const SubtitleEntry& entry);

  // Copies the live settings out, under the render lock.
  void GetSettings(SubtitleSettings& settings);
  // Saves `settings` (without the render lock), then makes it live and redraws
  // on the next frame. Throws std::bad_alloc, changing nothing, when memory
  // runs out.
  void ApplySettings(const SubtitleSettings& settings);

  // The viewer's subtitle delay; the next frame selects and stamps by it.
  // Takes the render lock.
  void SetSubtitleDelayMs(std::int32_t delayMs);

  // BurnInSource: what the frames of the burn-in path show, for a renderer
  // that took no overlay stream (the pin then does not stream). Blends every
  // entry due at the frame's time and the viewer's delay where its file puts
  // it, stacked as the overlay stream stacks them; redraws them when what is
  // due or the frame's picture size changed, and fades them as frames of the
  // overlay stream fade. Takes the render lock.
  bool BlendDueOverlay(std::uint32_t mediaMs, const BurnInFrame& frame,
                       CFrameBlender& blender) override;

  int VideoWidth() const { return videoWidth_; }
  int VideoHeight() const { return videoHeight_; }
  // The format template SetupMediaType made (for tests and the pin page).
  const CMediaType& FormatTemplate() const { return formatTemplate_; }

 protected:
  DWORD ThreadProc() override;

 private:
  enum Request : DWORD { kRequestRun = 1, kRequestExit = 2 };

  bool IsRunning() const;

  void StreamFrames();
  // Makes the frame in the sample, laid out by `layout` or the type attached
  // to the sample (which `layout` then takes); a failure (a type or buffer the
  // frame cannot be laid out in, memory that ran out while drawing) leaves the
  // sample to be dropped. Worker thread; takes the render lock.
  HRESULT FillSample(IMediaSample* sample, FrameLayout& layout, bool isAyuv);
  // Takes the layout of the type attached to `sample`, if any; fails for one
  // the frame cannot be laid out in. Worker thread; takes the render lock.
  HRESULT FollowSampleType(IMediaSample* sample, FrameLayout& layout);
  // Asks the presenter what the frame shows, draws the entries when they
  // changed, and composes the frame by `layout`; returns the sample's data length.
  // Render lock held.
  long MakeFrame(BYTE* buffer, long size, const FrameLayout& layout, bool isAyuv);
  // The presented entries drawn, one image each; then each image as a layer
  // at its file's place with its opacity. Render lock held.
  void DrawPresented(const PresentedFrame& frame);
  void LayOut(const PresentedFrame& frame);
  // Frame times back to the start of the segment (a new one when given) and
  // what is on screen decided afresh. Takes the render lock.
  void RestartFrameTimes(const REFERENCE_TIME* segmentStart = nullptr);
  // Ends the worker thread, if there is one, and returns its reply.
  HRESULT StopWorker();

  MediaTimeSource* const timeSource_;
  CMediaType formatTemplate_;
  bool formatReady_ = false;  // the template is a frame format SetupMediaType accepted
  int videoWidth_ = 720;
  int videoHeight_ = 480;
  CSubtitlePresenter presenter_;  // its lock guards everything below
  CSubtitleRenderer renderer_;
  CBufferRectCache rectCache_;
  std::vector<OverlayLayer> layers_;  // kept to spare an allocation a frame
  std::mutex applyLock_;              // orders ApplySettings' save with its apply
};

}  // namespace zorvi
