// SubRip (.srt): numbered entries, a time line, text lines, a blank line.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "platform/text.h"
#include "subtitle/slice_reader.h"
#include "subtitle/subtitle_entry.h"

namespace zorvi {

// Reads hours:minutes:seconds, ',' or '.', and a fraction at the very start of
// `range`. With ',' the fraction is milliseconds as written; with '.' one or
// two digits are tenths or hundredths. Returns the units consumed, 0 when the
// range does not start with a time; `milliseconds` is written only on success.
std::size_t ParseTime(TextView range, std::uint32_t& milliseconds);

// Reads "start --> end" at the start of `range`; the rest of the line is not
// examined. A time may also be whole seconds (00:01:39), which must then be
// followed by the arrow or, at the end, by a space, a tab or nothing. Returns
// the units consumed, 0 on failure. A start with its fraction is stored even
// when the arrow or the end does not parse.
std::size_t ParseTimeLine(TextView range, std::uint32_t& start, std::uint32_t& end);

// Six hexadecimal digits RRGGBB as a colour 0x00BBGGRR; kNoColour when `digits`
// is shorter or holds anything else.
std::int32_t ParseHexColour(TextView digits);

// Removes every complete {\...} override block, the drawing commands that
// {\p1} starts, and then every complete <...> tag from `text`. Only tags that
// open the text take effect: <font color=...>, <b> and <i>.
void ApplySrtTags(Text& text, std::int32_t& colour, std::uint8_t& bold, std::uint8_t& italic);

// Where the first {\an1} to {\an9} of an entry's text puts it (1 bottom left
// to 9 top right, as on a numeric keypad); kAlignmentFromSettings without one.
std::uint8_t SrtAlignment(TextView text);

// Appends the entries of a SubRip text to `entries`, in file order. An entry
// starts at a time line, or at a line of digits directly followed by one, and
// its text runs to the next such start; blank lines between are skipped. What
// cannot be read is dropped; an entry's text keeps at most kMaxEntryTextUnits units.
// Throws std::bad_alloc when memory runs out.
void ReadSrt(TextView text, SubtitleEntries& entries);

// The number of entries ReadSrt appends for `text`, found without making them.
std::size_t CountSrtEntries(TextView text);

// A reader of a SubRip text in slices, making ReadSrt's entries into `entries`,
// which must outlive it.
std::unique_ptr<SubtitleSliceReader> OpenSrtSliceReader(CEntryChunks& entries);

}  // namespace zorvi
