// Keeping an entry's text within its ceiling: cuts fall on a character
// boundary, never between the two halves of a surrogate pair.
#pragma once

#include <cstddef>

#include "platform/text.h"
#include "subtitle/subtitle_entry.h"

namespace zorvi {

// The length of the longest prefix of `text` that has at most `limit` units
// and ends on a character boundary.
std::size_t BoundedPrefixLength(TextView text, std::size_t limit);

// Cuts `text` to at most `limit` units at a character boundary. True when
// something was cut off.
bool TruncateAtCharacterBoundary(Text& text, std::size_t limit = kMaxEntryTextUnits);

// Appends as much of `more` as keeps `text` within `limit` units, cut at a
// character boundary. True when all of `more` went in.
bool AppendBounded(Text& text, TextView more, std::size_t limit = kMaxEntryTextUnits);

// Appends LF and then `line`, as two entries of the same times are merged,
// within `limit` units. The LF goes in only with some of a non-empty line (or
// with an empty one), so a full text gets no dangling break. True when the
// LF and all of `line` went in. Throws std::bad_alloc, leaving `text` as it
// was, when memory runs out.
bool AppendLineBounded(Text& text, TextView line, std::size_t limit = kMaxEntryTextUnits);

}  // namespace zorvi
