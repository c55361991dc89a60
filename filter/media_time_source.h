// What the subtitle pins need of the filter that owns them, kept apart so the
// pins build and are tested without the whole filter.
#pragma once

#include <windows.h>
#include <strmif.h>

#include <cstdint>

namespace zorvi {

class MediaTimeSource {
 public:
  virtual ~MediaTimeSource() = default;
  // The media time now in milliseconds, for a pin whose segment starts at
  // `segmentStart`: the running clock time past the run start (0 unless
  // running), plus the segment start. Reads no lock.
  virtual std::uint32_t GetMediaTimeMs(REFERENCE_TIME segmentStart) = 0;
};

// That media time for a filter in `state` that started running at `runStart`
// by `clock` (null when it has none). The one rule of the filter, shared with
// the test hosts of its pins.
inline std::uint32_t MediaTimeMs(IReferenceClock* clock, FILTER_STATE state,
                                 REFERENCE_TIME runStart, REFERENCE_TIME segmentStart) {
  REFERENCE_TIME time = 0;
  REFERENCE_TIME now = 0;
  if (clock != nullptr && state == State_Running && SUCCEEDED(clock->GetTime(&now)))
    time = now - runStart;
  return static_cast<std::uint32_t>((time + segmentStart) / 10000);
}

}  // namespace zorvi
