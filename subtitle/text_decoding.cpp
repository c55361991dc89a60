#include "subtitle/text_decoding.h"

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <new>
#include <stdexcept>

#include "platform/platform.h"
#include "subtitle/chinese_code_page.h"

namespace zorvi {
namespace {

bool IsContinuation(std::uint8_t byte) { return (byte & 0xC0) == 0x80; }

// Sequences whose second byte already shows them overlong, surrogates or beyond U+10FFFF.
bool IsForbiddenStart(std::uint8_t lead, std::uint8_t next) {
  switch (lead) {
    case 0xC0:
    case 0xC1:
      return true;
    case 0xE0:
      return (next & 0x20) == 0;
    case 0xED:
      return (next & 0x20) != 0;
    case 0xF0:
      return (next & 0x30) == 0;
    case 0xF4:
      return (next & 0x30) != 0;
    default:
      return lead >= 0xF5;
  }
}

bool IsBlank(TextUnit unit) { return unit == u' ' || unit == u'\t'; }

// CR LF and LF CR are one break.
bool IsPartnerBreak(TextUnit first, TextUnit second) {
  return first != second && (second == u'\r' || second == u'\n');
}

static_assert(sizeof(TextUnit) == 2, "text units are UTF-16");

// Four units at a time: a lane below n is found exactly by subtracting n from
// every lane, which borrows into the top bit of such a lane.
constexpr std::uint64_t kLanes = 0x0001000100010001u;
constexpr std::uint64_t kTopBits = kLanes * 0x8000u;

std::uint64_t LoadFourUnits(const TextUnit* p) {
  std::uint64_t units;
  std::memcpy(&units, p, sizeof units);
  return units;
}

std::uint64_t LanesBelow(std::uint64_t units, std::uint64_t n) {
  return (units - kLanes * n) & ~units & kTopBits;
}

// CR and LF are the only units below 0x0E that matter, and the others are rare.
bool MayHoldLineBreak(const TextUnit* p) { return LanesBelow(LoadFourUnits(p), 0x0E) != 0; }

bool MayHoldUnit(const TextUnit* p, std::uint64_t repeated) {
  return LanesBelow(LoadFourUnits(p) ^ repeated, 1) != 0;
}

// Skips eight, then four units at a time while `mayHold` rules them out, and
// returns the first unit for which `matches` holds, or `end`.
template <typename MayHold, typename Matches>
const TextUnit* FindFirst(const TextUnit* p, const TextUnit* end, MayHold mayHold,
                          Matches matches) {
  for (;;) {
    while (end - p >= 8 && !mayHold(p) && !mayHold(p + 4)) p += 8;
    while (end - p >= 4 && !mayHold(p)) p += 4;
    const TextUnit* stop = end - p >= 4 ? p + 4 : end;
    for (; p < stop; ++p)
      if (matches(*p)) return p;
    if (p == end) return end;
  }
}

// The first CR or LF in [p, end), or end. Reading is dominated by this scan.
const TextUnit* FindLineBreak(const TextUnit* p, const TextUnit* end) {
  return FindFirst(p, end, MayHoldLineBreak,
                   [](TextUnit unit) { return unit == u'\r' || unit == u'\n'; });
}

struct Utf8Decoding {
  std::size_t written;
  bool valid;
};

// Most subtitle text is ASCII: the length of the run of whole eight-byte
// groups of ASCII bytes at the start of `data`.
std::size_t AsciiGroupsLength(const std::uint8_t* data, std::size_t size) {
  std::size_t length = 0;
  while (size - length >= 8) {
    std::uint64_t bytes;
    std::memcpy(&bytes, data + length, sizeof bytes);
    if ((bytes & 0x8080808080808080u) != 0) break;
    length += 8;
  }
  return length;
}

// Decodes up to the end or the first invalid sequence; `written` counts the
// units produced before it. Without kWrite nothing is written: the count lets
// the caller allocate the exact result before decoding into it.
template <bool kWrite>
Utf8Decoding DecodeUtf8Units(const std::uint8_t* data, std::size_t size, TextUnit* out) {
  std::size_t written = 0;
  std::size_t i = 0;
  while (i < size) {
    const std::size_t ascii = AsciiGroupsLength(data + i, size - i);
    if constexpr (kWrite)
      for (std::size_t k = 0; k < ascii; ++k) out[written + k] = data[i + k];
    written += ascii;
    i += ascii;
    if (i >= size) break;
    const std::uint8_t lead = data[i];
    if (lead < 0x80) {
      if constexpr (kWrite) out[written] = lead;
      ++written;
      ++i;
      continue;
    }
    std::size_t length;
    std::uint32_t codePoint;
    if (lead < 0xC0 || lead >= 0xF8) {
      return {written, false};
    } else if (lead < 0xE0) {
      length = 2;
      codePoint = lead & 0x1F;
    } else if (lead < 0xF0) {
      length = 3;
      codePoint = lead & 0x0F;
    } else {
      length = 4;
      codePoint = lead & 0x07;
    }
    if (size - i < length) break;  // cut-off tail: dropped, not an error
    if (IsForbiddenStart(lead, data[i + 1])) return {written, false};
    for (std::size_t k = 1; k < length; ++k) {
      if (!IsContinuation(data[i + k])) return {written, false};
      codePoint = (codePoint << 6) | (data[i + k] & 0x3F);
    }
    if (codePoint <= 0xFFFF) {
      if constexpr (kWrite) out[written] = static_cast<TextUnit>(codePoint);
      ++written;
    } else {
      if constexpr (kWrite) {
        out[written] = static_cast<TextUnit>(0xD800 | ((codePoint - 0x10000) >> 10));
        out[written + 1] = static_cast<TextUnit>(0xDC00 | (codePoint & 0x3FF));
      }
      written += 2;
    }
    i += length;
  }
  return {written, true};
}

// Fills a text reserved at its final length through a small buffer: the text's
// memory is written once and never cleared first, which the string's own
// resize would do (C++20 has no resize_and_overwrite). Flush at the end; with
// the length measured right, no append reallocates or throws.
class CTextWriter {
 public:
  CTextWriter(Text& text, std::size_t units) : text_(text) { text_.reserve(units); }
  CTextWriter(const CTextWriter&) = delete;
  CTextWriter& operator=(const CTextWriter&) = delete;

  void Put(TextUnit unit) {
    if (used_ == kChunkUnits) Flush();
    chunk_[used_++] = unit;
  }
  void PutAscii8(const std::uint8_t* bytes) {
    if (kChunkUnits - used_ < 8) Flush();
    for (int k = 0; k < 8; ++k) chunk_[used_ + k] = bytes[k];
    used_ += 8;
  }
  void Flush() {
    text_.append(chunk_, used_);
    used_ = 0;
  }

 private:
  static constexpr std::size_t kChunkUnits = 2048;
  Text& text_;
  TextUnit chunk_[kChunkUnits];
  std::size_t used_ = 0;
};

// Counts what a CTextWriter would be given.
struct CUnitCounter {
  std::size_t units = 0;
  void Put(TextUnit) { ++units; }
  void PutAscii8(const std::uint8_t*) { units += 8; }
};

template <typename Sink>
void PutCodePoint(Sink& sink, char32_t codePoint) {
  if (codePoint <= 0xFFFF) {
    sink.Put(static_cast<TextUnit>(codePoint));
  } else {
    sink.Put(static_cast<TextUnit>(0xD800 | ((codePoint - 0x10000) >> 10)));
    sink.Put(static_cast<TextUnit>(0xDC00 | (codePoint & 0x3FF)));
  }
}

// One sequence at a byte of 0x80 or above, read as the Unicode standard's
// "substitution of maximal subparts" does: an invalid sequence covers the
// longest start of a well-formed one (at least its first byte), and the byte
// that broke it begins the next sequence.
struct Utf8Sequence {
  enum Kind { kCharacter, kInvalid, kCutOff } kind;
  std::size_t length;
  char32_t codePoint;
};

Utf8Sequence ReadSequence(const std::uint8_t* p, std::size_t left) {
  const std::uint8_t lead = p[0];
  if (lead < 0xC2 || lead > 0xF4) return {Utf8Sequence::kInvalid, 1, 0};
  std::size_t length = 4;
  char32_t codePoint = lead & 0x07;
  // The second byte's range rules out overlong forms, surrogates and code
  // points beyond U+10FFFF.
  std::uint8_t low = lead == 0xE0 ? 0xA0 : lead == 0xF0 ? 0x90 : 0x80;
  std::uint8_t high = lead == 0xED ? 0x9F : lead == 0xF4 ? 0x8F : 0xBF;
  if (lead < 0xE0) {
    length = 2;
    codePoint = lead & 0x1F;
  } else if (lead < 0xF0) {
    length = 3;
    codePoint = lead & 0x0F;
  }
  for (std::size_t k = 1; k < length; ++k) {
    if (k == left) return {Utf8Sequence::kCutOff, k, 0};
    if (p[k] < low || p[k] > high) return {Utf8Sequence::kInvalid, k, 0};
    codePoint = (codePoint << 6) | (p[k] & 0x3F);
    low = 0x80;
    high = 0xBF;
  }
  return {Utf8Sequence::kCharacter, length, codePoint};
}

// Runs of bytes of 0x80 and above, the non-ASCII stretches of a text: "clean"
// when every complete sequence in them is valid UTF-8, "broken" otherwise. A
// run that is only a sequence cut off by the end of the bytes is neither.
struct Utf8Survey {
  std::size_t cleanRuns = 0;
  std::size_t brokenRuns = 0;
  bool cutOff = false;
  // Clean runs of letters and marks that real text is written in, and broken
  // runs that stand in a word of ASCII letters, as accented letters of a
  // European code page do.
  std::size_t plausibleRuns = 0;
  std::size_t brokenInWords = 0;
};

// Characters that real UTF-8 text is made of beyond ASCII: the letters of
// Latin-1 and Latin Extended-A and Romanian's, Greek, Cyrillic, Hebrew and
// Arabic letters, quotes, dashes, the ellipsis and the euro, and the CJK
// scripts. Bytes of a legacy page that pass for UTF-8 by chance mostly make
// something else: C1 controls, IPA, modifiers, combining marks.
bool IsPlausibleCharacter(char32_t c) {
  const auto in = [c](char32_t low, char32_t high) { return c >= low && c <= high; };
  return (in(0xC0, 0x17F) && c != 0xD7 && c != 0xF7) || c == 0xAB || c == 0xBB || c == 0xB0 ||
         in(0x218, 0x21B) || in(0x386, 0x3CE) || in(0x400, 0x45F) || in(0x5D0, 0x5EA) ||
         in(0x620, 0x64A) || in(0x2013, 0x2026) || c == 0x20AC || in(0x3000, 0x30FF) ||
         in(0x4E00, 0x9FFF) || in(0xAC00, 0xD7A3) || in(0xFF01, 0xFF5E);
}

bool IsAsciiLetter(std::uint8_t byte) {
  return (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z');
}

// Passes one run, from `i`, to the sink; returns where it ends.
template <typename Sink>
std::size_t WalkRun(const std::uint8_t* data, std::size_t size, std::size_t i, Sink& sink,
                    Utf8Survey& survey) {
  bool broken = false;
  bool decoded = false;
  bool plausible = true;
  const std::size_t first = i;
  while (i < size && data[i] >= 0x80) {
    const Utf8Sequence sequence = ReadSequence(data + i, size - i);
    if (sequence.kind == Utf8Sequence::kCutOff) {
      survey.cutOff = true;  // dropped, as the end of a media sample is
      i = size;
      break;
    }
    if (sequence.kind == Utf8Sequence::kInvalid) {
      broken = true;
      sink.Put(static_cast<TextUnit>(0xFFFD));
    } else {
      decoded = true;
      plausible = plausible && IsPlausibleCharacter(sequence.codePoint);
      PutCodePoint(sink, sequence.codePoint);
    }
    i += sequence.length;
  }
  if (broken) {
    ++survey.brokenRuns;
    if ((first > 0 && IsAsciiLetter(data[first - 1])) || (i < size && IsAsciiLetter(data[i])))
      ++survey.brokenInWords;
  } else if (decoded) {
    ++survey.cleanRuns;
    if (plausible) ++survey.plausibleRuns;
  }
  return i;
}

// Passes the units of the bytes read as UTF-8 to the sink, each invalid
// sequence as one U+FFFD, and tells what the bytes looked like.
template <typename Sink>
Utf8Survey WalkUtf8(const std::uint8_t* data, std::size_t size, Sink& sink) {
  Utf8Survey survey;
  std::size_t i = 0;
  while (i < size) {
    const std::size_t ascii = AsciiGroupsLength(data + i, size - i);
    for (std::size_t k = 0; k < ascii; k += 8) sink.PutAscii8(data + i + k);
    i += ascii;
    if (i >= size) break;
    if (data[i] < 0x80) {
      sink.Put(data[i]);
      ++i;
    } else {
      i = WalkRun(data, size, i, sink, survey);
    }
  }
  return survey;
}

// Whether unmarked bytes are UTF-8. ASCII alone is. Otherwise a clean run is
// the evidence, and broken runs may be at most as many as clean ones. Text in
// a legacy code page breaks nearly every run: a single byte of a European code
// page is followed by ASCII, not by continuation bytes, and a phrase in a
// double-byte code page is one run that passes as UTF-8 by chance only when it
// is a character or two long. A few bad bytes in a UTF-8 file break only the
// runs they sit in. A run that is only a cut-off tail proves nothing.
//
// A short file (a few lines, a few accents) has too few runs for that count:
// there what the bytes would mean in each reading is weighed. Where UTF-8
// needs replacements, it must give more plausible letters than the legacy
// reading gives letters within words.
constexpr std::size_t kShortFileRuns = 16;

bool LooksLikeUtf8(const Utf8Survey& survey) {
  if (survey.cleanRuns == 0) return survey.brokenRuns == 0 && !survey.cutOff;
  if (survey.brokenRuns > survey.cleanRuns) return false;
  const bool shortFile = survey.cleanRuns + survey.brokenRuns < kShortFileRuns;
  if (!shortFile || survey.brokenRuns == 0) return true;
  return survey.plausibleRuns > 0 && survey.plausibleRuns >= survey.brokenInWords;
}

// The bytes as UTF-8, each invalid sequence one U+FFFD, into the empty `out`
// with room reserved for `units`.
void WriteUtf8(const std::uint8_t* data, std::size_t size, std::size_t units, Text& out) {
  CTextWriter writer(out, units);
  WalkUtf8(data, size, writer);
  writer.Flush();
}

template <std::size_t kBytes>
char32_t ReadCodeUnit(const std::uint8_t* p, bool bigEndian) {
  char32_t unit = 0;
  for (std::size_t k = 0; k < kBytes; ++k)
    unit |= static_cast<char32_t>(p[bigEndian ? kBytes - 1 - k : k]) << (8 * k);
  return unit;
}

// UTF-16 after its mark, into the empty `out`: every whole unit as it is; a
// trailing odd byte is ignored.
void WriteUtf16(const std::uint8_t* data, std::size_t size, bool bigEndian, Text& out) {
  const std::size_t units = size / 2;
  CTextWriter writer(out, units);
  for (std::size_t i = 0; i < units; ++i)
    writer.Put(static_cast<TextUnit>(ReadCodeUnit<2>(data + 2 * i, bigEndian)));
  writer.Flush();
}

// A UTF-32 unit that is no character (a surrogate or beyond U+10FFFF) is U+FFFD.
char32_t Utf32CodePoint(const std::uint8_t* p, bool bigEndian) {
  const char32_t unit = ReadCodeUnit<4>(p, bigEndian);
  return unit > 0x10FFFF || (unit >= 0xD800 && unit <= 0xDFFF) ? 0xFFFD : unit;
}

template <typename Sink>
void WalkUtf32(const std::uint8_t* data, std::size_t size, bool bigEndian, Sink& sink) {
  const std::size_t count = size / 4;
  for (std::size_t i = 0; i < count; ++i)
    PutCodePoint(sink, Utf32CodePoint(data + 4 * i, bigEndian));
}

// UTF-32 after its mark, into the empty `out` with room reserved for `units`;
// a trailing partial unit is ignored.
void WriteUtf32(const std::uint8_t* data, std::size_t size, bool bigEndian, std::size_t units,
                Text& out) {
  CTextWriter writer(out, units);
  WalkUtf32(data, size, bigEndian, writer);
  writer.Flush();
}

bool StartsWith(const std::uint8_t* data, std::size_t size,
                std::initializer_list<std::uint8_t> mark) {
  // A mark counts only with something after it.
  return size > mark.size() && std::equal(mark.begin(), mark.end(), data);
}

// The units of a decoding measured before: the text is allocated at its
// exact length, never at the bytes' worst case.
Text DecodeMeasured(const std::uint8_t* data, std::size_t size, std::size_t units) {
  Text text(units, TextUnit{0});
  DecodeUtf8Units<true>(data, size, text.data());
  return text;
}

}  // namespace

std::ptrdiff_t DecodeUtf8(const std::uint8_t* data, std::size_t size, TextUnit* out) {
  const Utf8Decoding decoding = DecodeUtf8Units<true>(data, size, out);
  return decoding.valid ? static_cast<std::ptrdiff_t>(decoding.written) : kInvalidUtf8;
}

Text Utf8ToText(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return Text();
  // An invalid run keeps the units decoded before its first invalid sequence.
  return DecodeMeasured(data, size, DecodeUtf8Units<false>(data, size, nullptr).written);
}

Text CodePageToText(const std::uint8_t* data, std::size_t size, unsigned codePage) {
  if (size == 0 || data[0] == 0x00) return Text();
  return platform::ConvertCodePage(codePage, data, size);
}

// The system's legacy code page, unless the bytes are clearly Chinese of the
// other script.
unsigned LegacyCodePageFor(const std::uint8_t* data, std::size_t size) {
  const unsigned system = platform::LegacyCodePageNumber();
  const unsigned chosen = ChooseLegacyCodePage(data, size, system);
  return chosen == system ? platform::kLegacyCodePage : chosen;
}

namespace {

// A few words of a legacy Chinese page can pass for UTF-8 as a whole ("谢谢"
// in GBK is "лл"): in a short file they weigh more than those few letters.
bool IsShortChinese(const Utf8Survey& survey, const std::uint8_t* data, std::size_t size) {
  if (survey.cleanRuns + survey.brokenRuns >= kShortFileRuns) return false;
  return ClearChineseCodePage(data, size, platform::LegacyCodePageNumber()) != 0;
}

enum class Encoding { kUtf32Le, kUtf32Be, kUtf16Le, kUtf16Be, kUtf8, kCodePage };

// What the bytes of a file are, decided once from all of them.
struct Decoding {
  Encoding encoding;
  std::size_t markBytes = 0;
  std::size_t units = 0;  // unmarked UTF-8: the units of the whole text
  unsigned codePage = 0;

  bool BigEndian() const {
    return encoding == Encoding::kUtf32Be || encoding == Encoding::kUtf16Be;
  }
  std::size_t UnitBytes() const {
    if (encoding == Encoding::kUtf32Le || encoding == Encoding::kUtf32Be) return 4;
    if (encoding == Encoding::kUtf16Le || encoding == Encoding::kUtf16Be) return 2;
    return 1;
  }
};

// FF FE 00 00 is taken for UTF-32LE before UTF-16LE: a UTF-16LE subtitle file
// whose first character is U+0000 does not occur, since both formats begin
// with text.
Decoding ChooseDecoding(const std::uint8_t* data, std::size_t size) {
  if (StartsWith(data, size, {0xFF, 0xFE, 0x00, 0x00})) return {Encoding::kUtf32Le, 4};
  if (StartsWith(data, size, {0x00, 0x00, 0xFE, 0xFF})) return {Encoding::kUtf32Be, 4};
  if (StartsWith(data, size, {0xFF, 0xFE})) return {Encoding::kUtf16Le, 2};
  if (StartsWith(data, size, {0xFE, 0xFF})) return {Encoding::kUtf16Be, 2};
  // The mark settles it: UTF-8, whatever the bytes after it are.
  if (StartsWith(data, size, {0xEF, 0xBB, 0xBF})) return {Encoding::kUtf8, 3};
  // The survey allocates nothing, so a legacy file goes to the code page
  // without a UTF-8 buffer beside its result.
  CUnitCounter counter;
  const Utf8Survey survey = WalkUtf8(data, size, counter);
  if (LooksLikeUtf8(survey) && !IsShortChinese(survey, data, size))
    return {Encoding::kUtf8, 0, counter.units};
  return {Encoding::kCodePage, 0, 0, LegacyCodePageFor(data, size)};
}

// Decodes one slice into `out`, whose storage is reused: no slice makes more
// units than it has bytes, nor a UTF-32 one more than half as many.
void DecodeSlice(const Decoding& decoding, const std::uint8_t* data, std::size_t size, Text& out) {
  out.clear();
  switch (decoding.encoding) {
    case Encoding::kUtf32Le:
    case Encoding::kUtf32Be:
      return WriteUtf32(data, size, decoding.BigEndian(), size / 2, out);
    case Encoding::kUtf16Le:
    case Encoding::kUtf16Be:
      return WriteUtf16(data, size, decoding.BigEndian(), out);
    case Encoding::kUtf8:
      return WriteUtf8(data, size, size, out);
    case Encoding::kCodePage:
      platform::ConvertCodePageInto(decoding.codePage, data, size, out);
      return;
  }
}

// Eight bytes at a time: whether any of them is CR or LF.
bool MayHoldBreakByte(const std::uint8_t* p) {
  std::uint64_t bytes;
  std::memcpy(&bytes, p, sizeof bytes);
  constexpr std::uint64_t kOnes = 0x0101010101010101u;
  constexpr std::uint64_t kHighs = kOnes * 0x80u;
  const auto hasZero = [](std::uint64_t x) { return ((x - kOnes) & ~x & kHighs) != 0; };
  return hasZero(bytes ^ (kOnes * '\n')) || hasZero(bytes ^ (kOnes * '\r'));
}

bool IsBreakUnitAt(const std::uint8_t* p, std::size_t unitBytes, bool bigEndian) {
  const char32_t unit = unitBytes == 4   ? ReadCodeUnit<4>(p, bigEndian)
                        : unitBytes == 2 ? ReadCodeUnit<2>(p, bigEndian)
                                         : *p;
  return unit == u'\r' || unit == u'\n';
}

// A line that runs on this far beyond a slice's wanted size is cut inside,
// so that a file of one giant line is never decoded whole.
constexpr std::size_t kLongLineBytes = std::size_t{64} << 10;

// Where a slice may end inside a line: after a unit of UTF-16 or UTF-32 (each
// is taken as it is), after a byte below 0x80 whose byte before is one too.
// Such a byte is a character of its own in UTF-8, and in every double-byte
// code page, where a trail byte below 0x80 follows a lead byte of 0x81 or
// above; neither leaves a sequence cut off.
bool IsCutInsideLine(const std::uint8_t* q, const std::uint8_t* begin, std::size_t unitBytes) {
  return unitBytes > 1 || (q > begin && q[0] < 0x80 && q[-1] < 0x80);
}

// Where the slice from `p` ends: just after the first CR or LF unit from its
// wanted size on, or at the end; in a line longer than kLongLineBytes from
// there, after the first unit from there where IsCutInsideLine allows a cut.
// The code pages a system may use have no trail byte below 0x40, so a CR or
// LF byte is always a character of its own.
const std::uint8_t* SliceEnd(const std::uint8_t* p, const std::uint8_t* end, std::size_t sliceBytes,
                             const Decoding& decoding) {
  const std::size_t unitBytes = decoding.UnitBytes();
  const std::size_t wanted = std::max<std::size_t>(sliceBytes / unitBytes, 1) * unitBytes;
  if (static_cast<std::size_t>(end - p) <= wanted) return end;
  const std::uint8_t* q = p + wanted - unitBytes;
  const std::uint8_t* const longLine =
      static_cast<std::size_t>(end - q) > kLongLineBytes ? q + kLongLineBytes : end;
  if (unitBytes == 1)
    while (longLine - q >= 8 && !MayHoldBreakByte(q)) q += 8;
  for (; static_cast<std::size_t>(end - q) >= unitBytes; q += unitBytes) {
    if (IsBreakUnitAt(q, unitBytes, decoding.BigEndian())) return q + unitBytes;
    if (q >= longLine && IsCutInsideLine(q, p, unitBytes)) return q + unitBytes;
  }
  return end;
}

// Reads the file and runs decode(data, size) on its bytes, out of memory false.
template <typename Decode>
bool ReadAndDecode(const Text& path, Decode decode) {
  bool decoded = false;
  // Running out of memory is caught inside, so that the bytes are freed and
  // the file closed as on every other path.
  const auto use = [&](const std::uint8_t* data, std::size_t size) {
    try {
      decode(data, size);
      decoded = true;
    } catch (const std::bad_alloc&) {
    } catch (const std::length_error&) {
    }
  };
  try {
    return platform::ReadWholeFile(path, kMaxSubtitleFileBytes, use) && decoded;
  } catch (const std::bad_alloc&) {
    return false;  // no memory even for the path in the system's form
  }
}

}  // namespace

void DecodeSubtitleBytes(const std::uint8_t* data, std::size_t size, Text& text) {
  Decoding decoding = ChooseDecoding(data, size);
  data += decoding.markBytes;
  size -= decoding.markBytes;
  if (decoding.encoding == Encoding::kCodePage) {
    text = CodePageToText(data, size, decoding.codePage);
    return;
  }
  // The text is allocated once at its exact length.
  Text decoded;
  if (decoding.encoding == Encoding::kUtf8) {
    if (decoding.markBytes != 0) {
      CUnitCounter counter;
      WalkUtf8(data, size, counter);
      decoding.units = counter.units;
    }
    WriteUtf8(data, size, decoding.units, decoded);
  } else if (decoding.UnitBytes() == 2) {
    WriteUtf16(data, size, decoding.BigEndian(), decoded);
  } else {
    CUnitCounter counter;
    WalkUtf32(data, size, decoding.BigEndian(), counter);
    WriteUtf32(data, size, decoding.BigEndian(), counter.units, decoded);
  }
  text.swap(decoded);
}

void DecodeSubtitleSlices(const std::uint8_t* data, std::size_t size, std::size_t sliceBytes,
                          const CTextSliceUse& use) {
  const Decoding decoding = ChooseDecoding(data, size);
  // A legacy text whose first byte is 0 is empty, as CodePageToText makes it.
  if (decoding.encoding == Encoding::kCodePage && data[0] == 0x00) return;
  const std::uint8_t* p = data + decoding.markBytes;
  const std::uint8_t* const end = data + size;
  Text slice;
  while (p < end) {
    const std::uint8_t* const cut = SliceEnd(p, end, sliceBytes, decoding);
    DecodeSlice(decoding, p, static_cast<std::size_t>(cut - p), slice);
    use(slice);
    p = cut;
  }
}

bool ReadSubtitleText(const Text& path, Text& text) {
  text.clear();
  if (ReadAndDecode(path, [&](const std::uint8_t* data, std::size_t size) {
        DecodeSubtitleBytes(data, size, text);
      }))
    return true;
  Text().swap(text);
  return false;
}

bool ReadSubtitleSlices(const Text& path, std::size_t sliceBytes, const CTextSliceUse& use) {
  return ReadAndDecode(path, [&](const std::uint8_t* data, std::size_t size) {
    DecodeSubtitleSlices(data, size, sliceBytes, use);
  });
}

// Printable ASCII is never white space; only the rest needs the platform.
bool IsWhiteSpace(TextUnit unit) {
  if (unit > u' ' && unit < 0x7F) return false;
  return platform::IsSpace(unit);
}

TextView TrimWhiteSpace(TextView text) {
  std::size_t begin = 0;
  std::size_t end = text.size();
  while (begin < end && IsWhiteSpace(text[begin])) ++begin;
  while (end > begin && IsWhiteSpace(text[end - 1])) --end;
  return text.substr(begin, end - begin);
}

int SplitFieldViews(TextView range, TextUnit separator, int fieldLimit, bool trim,
                    std::vector<TextView>& fields) {
  return ForEachField(range, separator, fieldLimit, trim,
                      [&fields](int, TextView field) { fields.push_back(field); });
}

int SplitFields(const TextUnit* begin, const TextUnit* end, TextUnit separator, int fieldLimit,
                bool trim, std::vector<Text>& fields) {
  if (begin >= end) return 0;
  std::vector<TextView> views;
  const int count = SplitFieldViews(TextView(begin, static_cast<std::size_t>(end - begin)),
                                    separator, fieldLimit, trim, views);
  fields.insert(fields.end(), views.begin(), views.end());
  return count;
}

TextView LineContent(TextView line) {
  std::size_t begin = 0;
  while (begin < line.size() && IsBlank(line[begin])) ++begin;
  const std::size_t end = std::min(line.size(), begin + kMaxLineUnits);
  // A content that reaches the bound keeps all of it, so that a reader can
  // tell by its length that the line may run on.
  if (end - begin == kMaxLineUnits) return line.substr(begin, kMaxLineUnits);
  std::size_t last = end;
  while (last > begin && IsBlank(line[last - 1])) --last;
  return line.substr(begin, last - begin);
}

bool CLineReader::Next(TextLine& line) {
  if (finished_) return false;
  const std::size_t size = text_.size();
  const std::size_t start = position_;
  std::size_t firstNonBlank = start;
  while (firstNonBlank < size && IsBlank(text_[firstNonBlank])) ++firstNonBlank;
  if (firstNonBlank >= size) {
    finished_ = true;
    return false;
  }
  const std::size_t lineEnd = static_cast<std::size_t>(
      FindLineBreak(text_.data() + start, text_.data() + size) - text_.data());
  line.content = LineContent(text_.substr(start, lineEnd - start));
  if (lineEnd >= size) {
    finished_ = true;
  } else {
    std::size_t next = lineEnd + 1;
    if (next < size && IsPartnerBreak(text_[lineEnd], text_[next])) ++next;
    if (next >= size) finished_ = true;
    position_ = next;
  }
  return true;
}

std::size_t CSlicedLineReader::FindLineBreakIn(TextView text, std::size_t from) {
  return static_cast<std::size_t>(FindLineBreak(text.data() + from, text.data() + text.size()) -
                                  text.data());
}

void CSlicedLineReader::Hold(TextView part) {
  inLine_ = true;
  std::size_t begin = 0;
  if (held_.empty())
    while (begin < part.size() && IsBlank(part[begin])) ++begin;
  const std::size_t room = kMaxLineUnits - std::min(held_.size(), kMaxLineUnits);
  held_.append(part.data() + begin, std::min(part.size() - begin, room));
}

std::size_t FindUnit(TextView text, TextUnit unit, std::size_t from) {
  if (from >= text.size()) return TextView::npos;
  const TextUnit* const begin = text.data();
  const TextUnit* const end = begin + text.size();
  const std::uint64_t repeated = kLanes * static_cast<std::uint16_t>(unit);
  const TextUnit* found = FindFirst(
      begin + from, end, [repeated](const TextUnit* p) { return MayHoldUnit(p, repeated); },
      [unit](TextUnit candidate) { return candidate == unit; });
  return found == end ? TextView::npos : static_cast<std::size_t>(found - begin);
}

TextView WithoutControlCharacters(TextView content, Text& scratch) {
  // Four units at a time: a lane below 0x20 may be one (or a tab).
  const TextUnit* const last = content.data() + content.size();
  const auto mayHold = [](const TextUnit* p) { return LanesBelow(LoadFourUnits(p), 0x20) != 0; };
  if (FindFirst(content.data(), last, mayHold, IsControlCharacter) == last) return content;
  scratch.clear();
  for (const TextUnit unit : content)
    if (!IsControlCharacter(unit)) scratch += unit;
  std::size_t begin = 0;
  std::size_t end = scratch.size();
  while (begin < end && IsBlank(scratch[begin])) ++begin;
  while (end > begin && IsBlank(scratch[end - 1])) --end;
  return TextView(scratch).substr(begin, end - begin);
}

bool BeginsWith(TextView content, TextView literal) {
  return content.size() >= literal.size() && content.substr(0, literal.size()) == literal;
}

}  // namespace zorvi
