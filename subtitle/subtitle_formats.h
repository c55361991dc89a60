// The subtitle formats Zorvi reads, in one table: per format the file
// extensions that name it, the embedded stream subtypes that carry it with the
// leading field count of their event lines, and the reader of its files.
// Discovery, loading and the subtitle input pin ask it.
#pragma once

#include <cstddef>
#include <memory>
#include <span>

#include "media/media_guid.h"
#include "media/subtitle_guids.h"
#include "platform/text.h"
#include "subtitle/slice_reader.h"
#include "subtitle/subtitle_entry.h"

namespace zorvi {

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
