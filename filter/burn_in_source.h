// What the burn-in path needs of the subtitle side, kept apart from the
// filter so that whoever decides what is on screen can answer it.
#pragma once

#include <cstdint>
#include <mutex>

#include "render/frame_blender.h"

namespace zorvi {

// What the burn-in filter needs of the subtitle side: the one call that says
// what is due at a moment and blends it.
class BurnInSource {
 public:
  virtual ~BurnInSource() = default;
  // Blends the subtitle due at media time `mediaMs` into `frame` with
  // `blender`, drawn for the frame's picture size, faded as the overlay stream
  // fades it. True when it blended something. Takes the render lock; may
  // throw std::bad_alloc while drawing.
  virtual bool BlendDueOverlay(std::uint32_t mediaMs, const BurnInFrame& frame,
                               CFrameBlender& blender) = 0;
};

// The source as the burn-in filter holds it: shared with the subtitle filter,
// which detaches it before its source goes, so a burn-in filter that outlives
// it in a graph passes frames untouched. Thread-safe.
class CBurnInSourceSlot {
 public:
  // Blends nothing until a source is attached.
  void Attach(BurnInSource* source);
  // The source's BlendDueOverlay, under the slot lock; false once detached.
  bool Blend(std::uint32_t mediaMs, const BurnInFrame& frame, CFrameBlender& blender);
  // Waits for a blend in progress to end; afterwards the source is not called.
  void Detach();

 private:
  std::mutex lock_;
  BurnInSource* source_ = nullptr;
};

}  // namespace zorvi
