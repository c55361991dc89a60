// One entry's text through both tag handlers and the ceiling's cut. ASCII
// bytes stay themselves, so the fuzzer reaches the tags' syntax directly; the
// other bytes stand for CJK, surrogates and units whose low byte looks like
// syntax (fuzz_units.h), so nothing may look at one byte of a unit only.
#include <algorithm>
#include <cstdlib>

#include "fuzz/fuzz_units.h"
#include "subtitle/bounded_text.h"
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

bool IsHigh(TextUnit unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool IsLow(TextUnit unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

// Every unit that is not ASCII syntax comes through as it was, in order:
// the handlers remove blocks and turn escapes into breaks, nothing else.
void CheckUnitsKept(const Text& input, const Text& output) {
  std::size_t at = 0;
  for (const TextUnit unit : output) {
    if (unit < 0x80) continue;
    while (at < input.size() && input[at] != unit) ++at;
    if (at == input.size()) std::abort();
    ++at;
  }
}

// A cut keeps a prefix within the limit and never splits a surrogate pair.
void CheckCut(const Text& text, std::size_t limit) {
  Text cut = text;
  TruncateAtCharacterBoundary(cut, limit);
  if (cut.size() > limit || text.compare(0, cut.size(), cut) != 0) std::abort();
  if (cut.size() < text.size() && !cut.empty() && IsHigh(cut.back()) && IsLow(text[cut.size()]))
    std::abort();
  if (cut.size() + 1 < std::min(limit, text.size())) std::abort();  // at most a half pair less

  Text merged = cut;
  AppendLineBounded(merged, text, limit);
  if (merged.size() > std::max(limit, cut.size())) std::abort();
  if (merged.compare(0, cut.size(), cut) != 0) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  Text input;
  fuzz::AppendFuzzedUnits(data, size, input);

  Text srt = input;
  std::int32_t colour = kNoColour;
  std::uint8_t bold = 0, italic = 0;
  ApplySrtTags(srt, colour, bold, italic);
  if (srt.size() > input.size() || !IsColour(colour) || bold > 1 || italic > 1) std::abort();
  CheckNoBlockLeft(srt, u'<', u'>');
  CheckUnitsKept(input, srt);

  Text ssa = input;
  colour = kNoColour;
  ApplySsaTags(ssa, colour);
  if (ssa.size() > input.size() || !IsColour(colour)) std::abort();
  CheckNoBlockLeft(ssa, u'{', u'}');
  CheckUnitsKept(input, ssa);

  // The last byte also picks where a cut falls, near the text's end.
  const std::size_t limit = input.size() - std::min<std::size_t>(input.size(), data[size - 1] % 16);
  CheckCut(ssa, limit);
  CheckCut(input, limit);
  return 0;
}
