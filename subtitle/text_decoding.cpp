#include "subtitle/text_decoding.h"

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

struct Utf8Decoding {
  std::size_t written;
  bool valid;
};

// Decodes up to the end or the first invalid sequence; `written` counts the
// units produced before it.
Utf8Decoding DecodeUtf8Units(const std::uint8_t* data, std::size_t size, TextUnit* out) {
  std::size_t written = 0;
  std::size_t i = 0;
  while (i < size) {
    const std::uint8_t lead = data[i];
    if (lead < 0x80) {
      out[written++] = lead;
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
      out[written++] = static_cast<TextUnit>(codePoint);
    } else {
      out[written++] = static_cast<TextUnit>(0xD800 | ((codePoint - 0x10000) >> 10));
      out[written++] = static_cast<TextUnit>(0xDC00 | (codePoint & 0x3FF));
    }
    i += length;
  }
  return {written, true};
}

}  // namespace

std::ptrdiff_t DecodeUtf8(const std::uint8_t* data, std::size_t size, TextUnit* out) {
  const Utf8Decoding decoding = DecodeUtf8Units(data, size, out);
  return decoding.valid ? static_cast<std::ptrdiff_t>(decoding.written) : kInvalidUtf8;
}

Text Utf8ToText(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return Text();
  Text text(2 * size + 1, TextUnit{0});
  // An invalid run keeps the units decoded before its first invalid sequence.
  text.resize(DecodeUtf8Units(data, size, text.data()).written);
  text.shrink_to_fit();
  return text;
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
  // The trial decode writes straight into the result, so a valid file is
  // decoded once.
  text.assign(2 * size + 1, TextUnit{0});
  const std::ptrdiff_t decoded = DecodeUtf8(data, size, text.data());
  if (decoded != kInvalidUtf8) {
    text.resize(static_cast<std::size_t>(decoded));
    return;
  }
  text = CodePageToText(data, size, platform::kLegacyCodePage);
}

bool ReadSubtitleText(const Text& path, Text& text) {
  text.clear();
  return platform::MapWholeFile(path, kMaxSubtitleFileBytes,
                                [&text](const std::uint8_t* data, std::size_t size) {
                                  DecodeSubtitleBytes(data, size, text);
                                });
}

bool IsWhiteSpace(TextUnit unit) { return platform::IsSpace(unit); }

TextView TrimWhiteSpace(TextView text) {
  std::size_t begin = 0;
  std::size_t end = text.size();
  while (begin < end && IsWhiteSpace(text[begin])) ++begin;
  while (end > begin && IsWhiteSpace(text[end - 1])) --end;
  return text.substr(begin, end - begin);
}

int SplitFields(const TextUnit* begin, const TextUnit* end, TextUnit separator, int fieldLimit,
                bool trim, std::vector<Text>& fields) {
  int count = 0;
  const TextUnit* position = begin;
  while (position < end) {
    const TextUnit* fieldEnd = end;
    if (fieldLimit <= 0 || count + 1 < fieldLimit) {
      fieldEnd = position;
      while (fieldEnd < end && *fieldEnd != separator) ++fieldEnd;
    }
    TextView field(position, static_cast<std::size_t>(fieldEnd - position));
    if (trim) field = TrimWhiteSpace(field);
    fields.emplace_back(field);
    ++count;
    if (fieldEnd == end) break;
    position = fieldEnd + 1;
  }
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
  std::size_t lineEnd = start;
  while (lineEnd < size && text_[lineEnd] != u'\r' && text_[lineEnd] != u'\n') ++lineEnd;
  std::size_t contentEnd = lineEnd;
  while (contentEnd > firstNonBlank && IsBlank(text_[contentEnd - 1])) --contentEnd;
  const std::size_t contentStart = firstNonBlank < lineEnd ? firstNonBlank : lineEnd;
  line.content = text_.substr(contentStart, contentEnd > contentStart ? contentEnd - contentStart : 0);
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

bool BeginsWith(TextView content, TextView literal) {
  return content.size() >= literal.size() && content.substr(0, literal.size()) == literal;
}

}  // namespace zorvi
