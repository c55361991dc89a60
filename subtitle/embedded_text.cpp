#include "subtitle/embedded_text.h"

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
  Text text = Utf8ToText(data, size);
  if (isSsaEvent) {
    text = leadingFieldCount < 2 ? Text() : AfterComma(text, leadingFieldCount - 1);
    ApplySsaTags(text, colour);
  }
  return Text(TrimWhiteSpace(text));
}

}  // namespace zorvi
