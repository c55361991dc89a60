// One sample of an embedded subtitle stream: the first byte chooses plain
// UTF-8 or an SSA event line and its field count, the rest is the sample.
#include <cstdlib>

#include "subtitle/embedded_text.h"
#include "subtitle/subtitle_entry.h"
#include "subtitle/text_decoding.h"

using namespace zorvi;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const bool isSsa = (data[0] & 0x80) != 0;
  const int fields = (data[0] & 0x7F) - 8;  // negative and small counts too
  std::int32_t colour = kNoColour;
  const Text text = EmbeddedSampleText(data + 1, size - 1, isSsa, fields, colour);
  // Never more units than bytes nor than the ceiling, and already trimmed.
  if (text.size() > size - 1 || text.size() > kMaxEntryTextUnits) std::abort();
  if (!text.empty() && (IsWhiteSpace(text.front()) || IsWhiteSpace(text.back()))) std::abort();
  if (colour != kNoColour && (colour < 0 || colour > 0xFFFFFF)) std::abort();
  return 0;
}
