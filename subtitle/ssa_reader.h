// SubStation Alpha (.ssa) and Advanced SubStation (.ass): only the events'
// times and text, their line breaks and a leading colour override are read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "platform/text.h"
#include "subtitle/slice_reader.h"
#include "subtitle/subtitle_entry.h"

namespace zorvi {

// Six hexadecimal digits in SSA order BBGGRR, which is already the colour
// 0x00BBGGRR; kNoColour when `digits` is shorter or holds anything else.
std::int32_t ParseSsaColour(TextView digits);

// Turns \N, \n and \h into breaks and spaces, removes every complete {...}
// override block and the drawing commands between {\p1} and {\p0}, and takes
// the colour of a {\c&H...} block that opens the text.
void ApplySsaTags(Text& text, std::int32_t& colour);

// Appends the Dialogue events of the [Events] section to `entries`, in file
// order, with the fields named by the section's latest Format line. An entry's
// text keeps at most kMaxEntryTextUnits units. Throws std::bad_alloc when
// memory runs out.
void ReadSsa(TextView text, SubtitleEntries& entries);

// The number of entries ReadSsa appends for `text`, found without making them.
std::size_t CountSsaEntries(TextView text);

// A reader of a SubStation text in slices, making ReadSsa's entries into
// `entries`, which must outlive it.
std::unique_ptr<ISubtitleSliceReader> OpenSsaSliceReader(CEntryChunks& entries);

}  // namespace zorvi
