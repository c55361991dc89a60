// The subtitle formats Zorvi reads, in one table: per format the file
// extensions that name it, the embedded stream subtypes that carry it with the
// leading field count of their event lines, and the reader of its files.
// Discovery, loading, the subtitle input pin and the describer all ask it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

#include "platform/text.h"
#include "subtitle/slice_reader.h"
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

enum class SubtitleFileKind { kSrt, kSsa, kOther };

// Counts the entries of a whole text (to size the array once), then reads
// them; or opens a reader of a file's text decoded slice by slice.
struct SubtitleFileReader {
  std::size_t (*count)(TextView text);
  void (*read)(TextView text, SubtitleEntries& entries);
  std::unique_ptr<SubtitleSliceReader> (*open)(CEntryChunks& entries);
};

// A subtype that carries the format in an embedded stream of the subtitle
// major type. An event line's text follows its first leadingFieldCount - 1
// commas.
struct EmbeddedSubtype {
  const MediaGuid* subtype;
  int leadingFieldCount;
  const char* name;  // as the media type describer shows it
};

struct SubtitleFormat {
  SubtitleFileKind kind;
  const char* name;
  std::span<const TextView> extensions;  // with the dot, matched in any case
  std::span<const EmbeddedSubtype> subtypes;
  bool ssaEvents;             // embedded samples are event lines, not whole texts
  SubtitleFileReader reader;  // null for a format only ever embedded
};

// SubRip, SubStation Alpha (.ssa and .ass), and SSF (embedded only). The
// extensions in this order are the order discovery lists files in.
std::span<const SubtitleFormat> SubtitleFormats();

// The format whose files are of `kind`; SubRip for other files, which are
// read as SubRip.
const SubtitleFormat& FormatOfKind(SubtitleFileKind kind);

// The kind whose extension is the path's part from its last '.' (any case);
// other for everything else.
SubtitleFileKind KindFromPath(const Text& path);

}  // namespace zorvi
