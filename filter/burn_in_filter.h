// The burn-in path, for video renderers that cannot mix a second stream: an
// in-place video filter of ours, put between the decoder and the renderer,
// that blends the subtitle due at each frame's own time into the decoded
// frame. It is never registered with the filter mapper, so no graph builder
// picks it on its own; the subtitle filter inserts it and takes it out again.
//
// Locks: the frame layout and the blender belong to the streaming thread
// (Transform) and to state changes made with the filter lock while no sample
// flows (StartStreaming). What is due comes through the source slot, whose
// lock is taken before the subtitle side's render lock.
#pragma once

#include <windows.h>
#include <strmif.h>

#include <atomic>
#include <cstdint>
#include <memory>

#include "filter/burn_in_source.h"
#include "framework/trans_in_place.h"
#include "render/frame_blender.h"

namespace zorvi {

// {EECCE129-0589-441D-9149-F0BBA6AAAA39}, of our own and registered nowhere.
inline constexpr CLSID CLSID_ZorviBurnIn = {
    0xeecce129, 0x0589, 0x441d, {0x91, 0x49, 0xf0, 0xbb, 0xa6, 0xaa, 0xaa, 0x39}};

// The frame layout of a video media type the blender can write, with the
// picture (rcTarget where it starts at the top left, else the whole surface)
// and the YUV range the format states (studio range unless it says full).
// False for a type of another subtype or format, or with a header out of range.
bool BurnInLayoutOf(const AM_MEDIA_TYPE& type, BurnInFrame& frame);

class CBurnInFilter : public CTransInPlaceFilter {
 public:
  // A new filter with no reference yet, or null when memory runs out.
  static CBurnInFilter* Create(std::shared_ptr<CBurnInSourceSlot> source);
  explicit CBurnInFilter(std::shared_ptr<CBurnInSourceSlot> source);

  // Video of a layout BurnInLayoutOf reads, both pins.
  HRESULT CheckInputType(const CMediaType* type) override;
  // Takes the input's connection type as the frame layout.
  HRESULT StartStreaming() override;
  // Records the segment start, by which sample times become media times.
  HRESULT NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) override;
  // Follows a type attached to the sample, then blends what is due at the
  // sample's start (the clock's media time for a sample without one).
  // Always S_OK: a frame that cannot take the subtitle passes as it came.
  HRESULT Transform(IMediaSample* sample) override;

 private:
  std::uint32_t MediaTimeMsOf(IMediaSample* sample) const;

  const std::shared_ptr<CBurnInSourceSlot> source_;
  std::atomic<REFERENCE_TIME> segmentStart_{0};
  BurnInFrame layout_;  // data and size unset; layoutKnown_ says whether it is valid
  bool layoutKnown_ = false;
  CFrameBlender blender_;
};

}  // namespace zorvi
