// Bytes of a whole file through the decoding chain, and the UTF-8 decoder
// against its output contract. The text is allocated at its exact length, and
// decoding takes no more heap than that text: no worst-case buffer, no second
// copy when the legacy code page takes over. The file's UTF-8 decision: marked
// UTF-8 matches a plain reading of the standard's maximal subparts, unmarked
// bytes give the code page's text or UTF-8, and valid UTF-8 stays as the
// media-sample decoder reads it.
#include <algorithm>
#include <cstdlib>
#include <initializer_list>
#include <memory>

#include "fuzz/heap_peak.h"
#include "platform/platform.h"
#include "subtitle/chinese_code_page.h"
#include "subtitle/text_decoding.h"

using namespace zorvi;

namespace {

// The Unicode standard's table of well-formed sequences, row by row: the
// lead's range, then the range of each following byte.
struct WellFormedRow {
  std::uint8_t ranges[4][2];
  int length;
};
constexpr WellFormedRow kRows[] = {
    {{{0xC2, 0xDF}, {0x80, 0xBF}}, 2},
    {{{0xE0, 0xE0}, {0xA0, 0xBF}, {0x80, 0xBF}}, 3},
    {{{0xE1, 0xEC}, {0x80, 0xBF}, {0x80, 0xBF}}, 3},
    {{{0xED, 0xED}, {0x80, 0x9F}, {0x80, 0xBF}}, 3},
    {{{0xEE, 0xEF}, {0x80, 0xBF}, {0x80, 0xBF}}, 3},
    {{{0xF0, 0xF0}, {0x90, 0xBF}, {0x80, 0xBF}, {0x80, 0xBF}}, 4},
    {{{0xF1, 0xF3}, {0x80, 0xBF}, {0x80, 0xBF}, {0x80, 0xBF}}, 4},
    {{{0xF4, 0xF4}, {0x80, 0x8F}, {0x80, 0xBF}, {0x80, 0xBF}}, 4},
};

void AppendCodePoint(Text& text, std::uint32_t codePoint) {
  if (codePoint < 0x10000) {
    text += static_cast<TextUnit>(codePoint);
  } else {
    text += static_cast<TextUnit>(0xD800 + ((codePoint - 0x10000) >> 10));
    text += static_cast<TextUnit>(0xDC00 + (codePoint & 0x3FF));
  }
}

// UTF-8 with one U+FFFD per maximal subpart; a well-formed start cut off by
// the end is dropped.
Text ReferenceUtf8(const std::uint8_t* data, std::size_t size) {
  Text text;
  std::size_t i = 0;
  while (i < size) {
    const WellFormedRow* row = nullptr;
    for (const WellFormedRow& candidate : kRows)
      if (data[i] >= candidate.ranges[0][0] && data[i] <= candidate.ranges[0][1]) row = &candidate;
    if (data[i] < 0x80) {
      text += static_cast<TextUnit>(data[i++]);
      continue;
    }
    if (row == nullptr) {
      text += static_cast<TextUnit>(0xFFFD);
      ++i;
      continue;
    }
    int matched = 1;
    while (matched < row->length && i + matched < size &&
           data[i + matched] >= row->ranges[matched][0] &&
           data[i + matched] <= row->ranges[matched][1])
      ++matched;
    if (matched == row->length) {
      std::uint32_t codePoint = data[i] & (0x7F >> row->length);
      for (int k = 1; k < matched; ++k) codePoint = (codePoint << 6) | (data[i + k] & 0x3F);
      AppendCodePoint(text, codePoint);
    } else if (i + matched == size) {
      break;
    } else {
      text += static_cast<TextUnit>(0xFFFD);
    }
    i += static_cast<std::size_t>(matched);
  }
  return text;
}

bool Starts(const std::uint8_t* data, std::size_t size, std::initializer_list<std::uint8_t> mark) {
  return size > mark.size() && std::equal(mark.begin(), mark.end(), data);
}

bool HasUnpairedSurrogate(const Text& text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const unsigned unit = static_cast<char16_t>(text[i]);
    if (unit >= 0xDC00 && unit <= 0xDFFF) return true;
    if (unit >= 0xD800 && unit <= 0xDBFF) {
      if (i + 1 == text.size()) return true;
      const unsigned next = static_cast<char16_t>(text[i + 1]);
      if (next < 0xDC00 || next > 0xDFFF) return true;
      ++i;
    }
  }
  return false;
}

// The decision as seen from outside, against the text the file reading gave.
void CheckFileDecision(const std::uint8_t* data, std::size_t size, const Text& text,
                       const Text& strict, bool strictValid) {
  if (Starts(data, size, {0xFF, 0xFE}) || Starts(data, size, {0xFE, 0xFF}) ||
      Starts(data, size, {0x00, 0x00, 0xFE, 0xFF})) {
    // UTF-16 units as they are, or UTF-32 with no unit that is no character.
    if (!Starts(data, size, {0xFF, 0xFE, 0x00, 0x00}) &&
        !Starts(data, size, {0x00, 0x00, 0xFE, 0xFF}))
      return;
    if (HasUnpairedSurrogate(text)) std::abort();
    return;
  }
  if (Starts(data, size, {0xEF, 0xBB, 0xBF})) {
    if (text != ReferenceUtf8(data + 3, size - 3)) std::abort();
    return;
  }
  const Text asUtf8 = ReferenceUtf8(data, size);
  // Not UTF-8: the system's code page, or the Chinese one the bytes are clearly in.
  const unsigned system = platform::LegacyCodePageNumber();
  const unsigned chosen = ChooseLegacyCodePage(data, size, system);
  const unsigned codePage = chosen == system ? platform::kLegacyCodePage : chosen;
  if (text != asUtf8 && text != CodePageToText(data, size, codePage)) std::abort();
  // Valid UTF-8 reads as the sample decoder reads it when it holds a complete
  // non-ASCII character (a cut-off tail alone makes no UTF-8 file) and the
  // tail the sample decoder drops is no invalid sequence of its own, unless
  // a few words of Chinese outweigh it (a short file that is clearly GBK or Big5).
  if (!strictValid) return;
  if (ClearChineseCodePage(data, size, system) != 0 && text != asUtf8) return;
  const auto replacements = [](const Text& t) { return std::count(t.begin(), t.end(), 0xFFFD); };
  const bool hasCharacter =
      std::any_of(strict.begin(), strict.end(), [](TextUnit unit) { return unit >= 0x80; });
  if (hasCharacter && replacements(asUtf8) == replacements(strict) && text != asUtf8) std::abort();
  if (text == asUtf8 && text.compare(0, strict.size(), strict) != 0) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  platform::SetLegacyCharset("GBK");  // a multibyte code page exercises more
  fuzz::CHeapPeak::Install();
  const std::uint8_t warm[] = {0xC4, 0xE3};  // the converter's first use allocates for good
  platform::ConvertCodePage(platform::kLegacyCodePage, warm, sizeof warm);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Text text;
  {
    const fuzz::CHeapPeak peak;
    DecodeSubtitleBytes(data, size, text);
    // The text itself, plus what the converter needs for a call.
    if (peak.Bytes() > (text.capacity() + 1) * sizeof(TextUnit) + 64 * 1024) std::abort();
  }
  // No byte makes more than one unit, and the text holds no spare room.
  if (text.size() > size) std::abort();
  if (text.capacity() > std::max<std::size_t>(text.size(), 15)) std::abort();

  // Exactly as many units as bytes: the decoder must never write more.
  std::unique_ptr<TextUnit[]> out(new TextUnit[size + 1]);
  const std::ptrdiff_t written = DecodeUtf8(data, size, out.get());
  if (written != kInvalidUtf8 && (written < 0 || static_cast<std::size_t>(written) > size))
    std::abort();
  const Text keptBeforeError = Utf8ToText(data, size);
  if (keptBeforeError.size() > size) std::abort();
  if (written != kInvalidUtf8 &&
      keptBeforeError != Text(out.get(), static_cast<std::size_t>(written)))
    std::abort();

  CheckFileDecision(
      data, size, text,
      written == kInvalidUtf8 ? Text() : Text(out.get(), static_cast<std::size_t>(written)),
      written != kInvalidUtf8);

  const Text converted = CodePageToText(data, size, platform::kLegacyCodePage);
  if (size > 0 && data[0] == 0 && !converted.empty()) std::abort();
  return 0;
}
