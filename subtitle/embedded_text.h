// A subtitle stream embedded in the media, as the subtitle input pin receives
// it: which stream types it takes, and the entry each sample makes (its text
// and its media times). Free of the media framework, so that the fuzz targets
// reach what a splitter hands the pin.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>

#include "platform/text.h"
#include "subtitle/subtitle_entry.h"
#include "subtitle/ssa_reader.h"
#include "subtitle/subtitle_formats.h"

namespace zorvi {

// How the samples of a stream are read: each one a whole text, or an SSA event
// line whose text follows its first `leadingFieldCount` - 1 commas.
// Whole texts of a SubRip stream take SubRip's tags as a file's entries do.
// Event lines place themselves by the styles of the script header that
// came with the stream, if any.
struct EmbeddedStreamFormat {
  bool ssaEvents = false;
  int leadingFieldCount = 0;
  bool subRipTags = false;
  std::shared_ptr<const CSsaStyles> styles;
};

// The format of a stream of the subtitle major type with one of the text
// subtypes of the formats table (SubtitleFormats): whole texts or event lines,
// and the subtype's leading field count. None for any other type. The format
// block plays no part.
std::optional<EmbeddedStreamFormat> EmbeddedStreamFormatOf(const MediaGuid& major,
                                                           const MediaGuid& subtype);

// Reads the styles of the script header in a stream's format block (a
// subtitle info record whose first 4 bytes, little-endian, give where the
// UTF-8 header begins) into an event-line stream's format. A block too short
// or pointing outside itself gives no styles.
void ReadEmbeddedScriptHeader(const std::uint8_t* block, std::size_t size,
                              EmbeddedStreamFormat& format);

// UTF-8 bytes of a sample as the text an entry shows, trimmed. For an SSA or
// ASS event line (`isSsaEvent`) the text is what follows the first
// `leadingFieldCount` - 1 commas, with its override tags applied (a leading
// colour override sets `colour`); fewer commas give an empty text. The text
// keeps at most kMaxEntryTextUnits units. Throws std::bad_alloc when memory
// for it runs out.
Text EmbeddedSampleText(const std::uint8_t* data, std::size_t size, bool isSsaEvent,
                        int leadingFieldCount, std::int32_t& colour);

// Milliseconds of media time of a time stamp (100 ns units) in a segment that
// starts at `segmentStart`: the two added as 64-bit numbers that wrap around
// rather than overflow, divided by 10000 truncating towards zero, the low 32
// bits kept.
std::uint32_t EmbeddedTimeMs(std::int64_t stamp, std::int64_t segmentStart);

// One sample as it arrives: its bytes and its time stamps relative to the
// segment (both 0 for a sample without times).
struct EmbeddedSample {
  const std::uint8_t* data = nullptr;
  std::size_t size = 0;
  std::int64_t start = 0;
  std::int64_t stop = 0;
};

// The entry a sample of a stream of `format` makes in a segment starting at
// `segmentStart`: its text and colour (EmbeddedSampleText), for a SubRip
// stream with the look and place its tags give and the tags removed, for
// event lines the place their style, margin and tags give, and its media
// times (EmbeddedTimeMs). False when the text is empty: the sample shows nothing.
// Throws std::bad_alloc when memory runs out.
bool MakeEmbeddedEntry(const EmbeddedSample& sample, std::int64_t segmentStart,
                       const EmbeddedStreamFormat& format, SubtitleEntry& entry);

}  // namespace zorvi
