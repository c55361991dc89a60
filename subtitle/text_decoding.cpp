#include "subtitle/text_decoding.h"

#include <cstring>
#include <new>
#include <stdexcept>

#include "platform/platform.h"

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

// Decodes up to the end or the first invalid sequence; `written` counts the
// units produced before it. Without kWrite nothing is written: the count lets
// the caller allocate the exact result before decoding into it.
template <bool kWrite>
Utf8Decoding DecodeUtf8Units(const std::uint8_t* data, std::size_t size, TextUnit* out) {
  std::size_t written = 0;
  std::size_t i = 0;
  while (i < size) {
    // Most subtitle text is ASCII: take eight such bytes at a time.
    while (size - i >= 8) {
      std::uint64_t bytes;
      std::memcpy(&bytes, data + i, sizeof bytes);
      if ((bytes & 0x8080808080808080u) != 0) break;
      if constexpr (kWrite)
        for (int k = 0; k < 8; ++k) out[written + k] = data[i + k];
      written += 8;
      i += 8;
    }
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

void DecodeSubtitleBytes(const std::uint8_t* data, std::size_t size, Text& text) {
  if (size >= 3 && data[0] == 0xFF && data[1] == 0xFE) {
    const std::size_t units = (size - 2) / 2;
    text.resize(units);
    for (std::size_t i = 0; i < units; ++i)
      text[i] = static_cast<TextUnit>(data[2 + 2 * i] | (data[3 + 2 * i] << 8));
    return;
  }
  if (size >= 4 && data[0] == 0xEF && data[1] == 0xBB && data[2] == 0xBF) {
    text = Utf8ToText(data + 3, size - 3);
    return;
  }
  // Measuring first allocates nothing, so an invalid file goes to the code
  // page without a buffer of the UTF-8 worst case beside its result.
  const Utf8Decoding measured = DecodeUtf8Units<false>(data, size, nullptr);
  text = measured.valid ? DecodeMeasured(data, size, measured.written)
                        : CodePageToText(data, size, platform::kLegacyCodePage);
}

bool ReadSubtitleText(const Text& path, Text& text) {
  text.clear();
  bool decoded = false;
  // Running out of memory is caught inside, so that the file is unmapped and
  // closed as on every other path.
  const auto decode = [&](const std::uint8_t* data, std::size_t size) {
    try {
      DecodeSubtitleBytes(data, size, text);
      decoded = true;
    } catch (const std::bad_alloc&) {
    } catch (const std::length_error&) {
    }
  };
  try {
    if (platform::MapWholeFile(path, kMaxSubtitleFileBytes, decode) && decoded) return true;
  } catch (const std::bad_alloc&) {
    // No memory even for the path in the system's form.
  }
  Text().swap(text);
  return false;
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

bool CLineReader::Next(TextLine& line) {
  if (finished_) return false;
  const std::size_t size = text_.size();
  std::size_t start = position_;
  std::size_t firstNonBlank = start;
  while (firstNonBlank < size && IsBlank(text_[firstNonBlank])) ++firstNonBlank;
  if (firstNonBlank >= size) {
    finished_ = true;
    return false;
  }
  const std::size_t lineEnd = static_cast<std::size_t>(
      FindLineBreak(text_.data() + start, text_.data() + size) - text_.data());
  std::size_t contentEnd = lineEnd;
  while (contentEnd > firstNonBlank && IsBlank(text_[contentEnd - 1])) --contentEnd;
  const std::size_t contentStart = firstNonBlank < lineEnd ? firstNonBlank : lineEnd;
  line.content =
      text_.substr(contentStart, contentEnd > contentStart ? contentEnd - contentStart : 0);
  if (lineEnd >= size) {
    finished_ = true;
  } else {
    std::size_t next = lineEnd + 1;
    if (next < size && text_[next] != text_[lineEnd] &&
        (text_[next] == u'\r' || text_[next] == u'\n'))
      ++next;
    if (next >= size) finished_ = true;
    position_ = next;
  }
  return true;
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

bool BeginsWith(TextView content, TextView literal) {
  return content.size() >= literal.size() && content.substr(0, literal.size()) == literal;
}

}  // namespace zorvi
