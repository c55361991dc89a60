// What the subtitle pins need of the filter that owns them, kept apart so the
// pins build and are tested without the whole filter.
#pragma once

#include <windows.h>
#include <strmif.h>

#include <cstdint>

namespace zorvi {

class IMediaTimeSource {
 public:
  virtual ~IMediaTimeSource() = default;
  // The media time now in milliseconds, for a pin whose segment starts at
  // `segmentStart`: the running clock time past the run start (0 unless
  // running), plus the segment start. Reads no lock.
  virtual std::uint32_t GetMediaTimeMs(REFERENCE_TIME segmentStart) = 0;
};

}  // namespace zorvi
