// Turns one DirectShow media type (its record and format block, as a foreign
// filter wrote them) into text: a one-line summary and a dump of every field.
// Pure functions of the bytes given; free of Windows headers so that the core
// build unit-tests and fuzzes them. The format block is untrusted: nothing is
// read beyond `formatSize` bytes of `format`.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/text.h"
#include "subtitle/embedded_text.h"

namespace zorvi::describe {

// AM_MEDIA_TYPE's fields, in their order, minus the interface pointer.
struct MediaTypeRecord {
  MediaGuid majortype{};
  MediaGuid subtype{};
  bool fixedSizeSamples = false;
  bool temporalCompression = false;
  std::uint32_t sampleSize = 0;
  MediaGuid formattype{};
  std::uint32_t formatSize = 0;          // cbFormat
  const std::uint8_t* format = nullptr;  // pbFormat, `formatSize` bytes or null
};

// Appends the summary, the record's fields, the known format structure and the
// format bytes to `lines`, one line per element; returns how many it appended.
std::size_t DescribeMediaType(const MediaTypeRecord& type, std::vector<Text>& lines);

// "Video: H264 1920x1080 23.97 fps" and the like.
Text GetMediaTypeSummary(const MediaTypeRecord& type);

}  // namespace zorvi::describe
