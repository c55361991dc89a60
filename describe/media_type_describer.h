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
#include "media/media_guid.h"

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

// BITMAPINFOHEADER's fields, as the format block holds them.
struct BitmapInfoHeader {
  std::uint32_t size = 0;
  std::int32_t width = 0;
  std::int32_t height = 0;
  std::uint16_t planes = 0;
  std::uint16_t bitCount = 0;
  std::uint32_t compression = 0;
  std::uint32_t sizeImage = 0;
  std::int32_t xPelsPerMeter = 0;
  std::int32_t yPelsPerMeter = 0;
  std::uint32_t clrUsed = 0;
  std::uint32_t clrImportant = 0;
};

// A video type's picture size and its picture aspect ratio, reduced.
struct VideoDimensions {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint32_t aspectX = 0;
  std::uint32_t aspectY = 0;
};

// The codec of a video compression code ("H264", "DivX 5", "Xvid " with its
// trailing space); the code's own four characters or number when the table
// lacks it; empty for code 0.
Text GetVideoCodecName(const MediaGuid& subtype, std::uint32_t compression);

// The codec of an audio format tag, else of the subtype; "PCM", or the tag as
// "0x%04x", when neither is known.
Text GetAudioCodecName(const MediaGuid& subtype, std::uint16_t formatTag);

// The name of a subtitle subtype; empty when it is not a known one.
Text GetSubtitleFormatName(const MediaGuid& subtype);

// The bitmap header of the four video info format types and the Dirac one.
// False for another format type or a block too short to hold it.
bool GetBitmapInfoHeader(const MediaTypeRecord& type, BitmapInfoHeader& header);

// Picture size and aspect ratio of a video type, from its headers and, for
// MPEG-1 and MPEG-2, its sequence header. False (all zero) when the format
// type has none or the block is too short for them.
bool GetVideoDimensions(const MediaTypeRecord& type, VideoDimensions& dimensions);

// Appends the summary, the record's fields, the known format structure and the
// format bytes to `lines`, one line per element; returns how many it appended.
// Throws std::bad_alloc when memory for the text runs out.
std::size_t DescribeMediaType(const MediaTypeRecord& type, std::vector<Text>& lines);

// "Video: H264 1920x1080 23.97 fps" and the like.
Text GetMediaTypeSummary(const MediaTypeRecord& type);

}  // namespace zorvi::describe
