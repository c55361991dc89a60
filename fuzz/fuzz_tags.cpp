// One entry's text through both tag handlers. Each byte is one text unit, so
// the fuzzer reaches the ASCII syntax of the tags directly.
#include <cstdlib>

#include "subtitle/srt_reader.h"
#include "subtitle/ssa_reader.h"

using namespace zorvi;

namespace {

// No complete block may be left: after the first opener there is no closer.
void CheckNoBlockLeft(const Text& text, TextUnit open, TextUnit close) {
  const std::size_t first = text.find(open);
  if (first != Text::npos && text.find(close, first + 1) != Text::npos) std::abort();
}

bool IsColour(std::int32_t colour) {
  return colour == kNoColour || (colour >= 0 && colour <= 0xFFFFFF);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const Text input(data, data + size);

  Text srt = input;
  std::int32_t colour = kNoColour;
  std::uint8_t bold = 0, italic = 0;
  ApplySrtTags(srt, colour, bold, italic);
  if (srt.size() > input.size() || !IsColour(colour) || bold > 1 || italic > 1) std::abort();
  CheckNoBlockLeft(srt, u'<', u'>');

  Text ssa = input;
  colour = kNoColour;
  ApplySsaTags(ssa, colour);
  if (ssa.size() > input.size() || !IsColour(colour)) std::abort();
  CheckNoBlockLeft(ssa, u'{', u'}');
  return 0;
}
