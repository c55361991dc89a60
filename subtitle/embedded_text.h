// A subtitle stream embedded in the media, as the subtitle input pin receives
// it: which stream types it takes, and the entry each sample makes (its text
// and its media times). Free of the media framework, so that the fuzz targets
// reach what a splitter hands the pin.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "platform/text.h"
#include "subtitle/subtitle_entry.h"

namespace zorvi {

// A media type's major type or subtype, laid out as a GUID.
struct MediaGuid {
  std::uint32_t data1;
  std::uint16_t data2;
  std::uint16_t data3;
  std::uint8_t data4[8];
  friend constexpr bool operator==(const MediaGuid&, const MediaGuid&) = default;
};

// {E487EB08-6B26-4BE9-9DD3-993434D313FD}
inline constexpr MediaGuid kSubtitleMajorType = {
    0xe487eb08, 0x6b26, 0x4be9, {0x9d, 0xd3, 0x99, 0x34, 0x34, 0xd3, 0x13, 0xfd}};
// {87C0B230-03A8-4FDF-8010-B27A5848200D}
inline constexpr MediaGuid kUtf8Subtype = {
    0x87c0b230, 0x03a8, 0x4fdf, {0x80, 0x10, 0xb2, 0x7a, 0x58, 0x48, 0x20, 0x0d}};
// {76C421C4-DB89-42EC-936E-A9FBC1794714}
inline constexpr MediaGuid kSsfSubtype = {
    0x76c421c4, 0xdb89, 0x42ec, {0x93, 0x6e, 0xa9, 0xfb, 0xc1, 0x79, 0x47, 0x14}};
// {3020560F-255A-4DDC-806E-6C5CC6DCD70A}
inline constexpr MediaGuid kSsaSubtype = {
    0x3020560f, 0x255a, 0x4ddc, {0x80, 0x6e, 0x6c, 0x5c, 0xc6, 0xdc, 0xd7, 0x0a}};
// {326444F7-686F-47FF-A4B2-C8C96307B4C2}
inline constexpr MediaGuid kAssSubtype = {
    0x326444f7, 0x686f, 0x47ff, {0xa4, 0xb2, 0xc8, 0xc9, 0x63, 0x07, 0xb4, 0xc2}};
// {370689E7-B226-4F67-978D-F10BC1A9C6AE}
inline constexpr MediaGuid kAss2Subtype = {
    0x370689e7, 0xb226, 0x4f67, {0x97, 0x8d, 0xf1, 0x0b, 0xc1, 0xa9, 0xc6, 0xae}};

// How the samples of a stream are read: each one a whole text, or an SSA event
// line whose text follows its first `leadingFieldCount` - 1 commas.
struct EmbeddedStreamFormat {
  bool ssaEvents = false;
  int leadingFieldCount = 0;
};

// The format of a stream of the subtitle major type with one of the five text
// subtypes: UTF-8 and SSF whole texts, SSA and ASS events; the leading field
// count is 10 for the second ASS subtype and 9 otherwise. None for any other
// type. The format block plays no part.
constexpr std::optional<EmbeddedStreamFormat> EmbeddedStreamFormatOf(const MediaGuid& major,
                                                                     const MediaGuid& subtype) {
  if (major != kSubtitleMajorType) return std::nullopt;
  if (subtype == kUtf8Subtype || subtype == kSsfSubtype) return EmbeddedStreamFormat{false, 9};
  if (subtype == kSsaSubtype || subtype == kAssSubtype) return EmbeddedStreamFormat{true, 9};
  if (subtype == kAss2Subtype) return EmbeddedStreamFormat{true, 10};
  return std::nullopt;
}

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
// `segmentStart`: its text and colour (EmbeddedSampleText) and its media times
// (EmbeddedTimeMs). False when the text is empty: the sample shows nothing.
// Throws std::bad_alloc when memory runs out.
bool MakeEmbeddedEntry(const EmbeddedSample& sample, std::int64_t segmentStart,
                       const EmbeddedStreamFormat& format, SubtitleEntry& entry);

}  // namespace zorvi
