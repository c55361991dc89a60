// The text of one sample of a subtitle stream embedded in the media.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/text.h"

namespace zorvi {

// UTF-8 bytes of a sample as the text an entry shows, trimmed. For an SSA or
// ASS event line (`isSsaEvent`) the text is what follows the first
// `leadingFieldCount` - 1 commas, with its override tags applied (a leading
// colour override sets `colour`); fewer commas give an empty text. The text
// keeps at most kMaxEntryTextUnits units; without memory for it, it is empty.
Text EmbeddedSampleText(const std::uint8_t* data, std::size_t size, bool isSsaEvent,
                        int leadingFieldCount, std::int32_t& colour);

}  // namespace zorvi
