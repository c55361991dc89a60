#include "subtitle/embedded_text.h"

#include <new>

#include "subtitle/bounded_text.h"
#include "subtitle/ssa_reader.h"
#include "subtitle/text_decoding.h"

namespace zorvi {
namespace {

// The part after comma number `commas`; empty when the text has fewer.
Text AfterComma(const Text& text, int commas) {
  std::size_t position = 0;
  for (int seen = 0; seen < commas; ++seen) {
    position = text.find(u',', position);
    if (position == Text::npos) return Text();
    ++position;
  }
  return text.substr(position);
}

}  // namespace

Text EmbeddedSampleText(const std::uint8_t* data, std::size_t size, bool isSsaEvent,
                        int leadingFieldCount, std::int32_t& colour) {
  try {
    Text text = Utf8ToText(data, size);
    if (isSsaEvent) {
      text = leadingFieldCount < 2 ? Text() : AfterComma(text, leadingFieldCount - 1);
      TruncateAtCharacterBoundary(text, kMaxEntrySourceUnits);
      ApplySsaTags(text, colour);
    }
    const TextView trimmed = TrimWhiteSpace(text);
    // Trimmed again after the cut, which may end in white space.
    return Text(
        TrimWhiteSpace(trimmed.substr(0, BoundedPrefixLength(trimmed, kMaxEntryTextUnits))));
  } catch (const std::bad_alloc&) {
    return Text();  // the sample is dropped; playback goes on
  }
}

}  // namespace zorvi
