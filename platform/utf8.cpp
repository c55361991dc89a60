/*
 * Turns UTF-16 into UTF-8 in one pass: TextToUtf8 joins surrogate pairs into code points, and
 * AppendUtf8 writes each as one to four bytes.
 */
#include "platform/utf8.h"

namespace zorvi {

void AppendUtf8(char32_t codePoint, std::string& out) {
  if (codePoint < 0x80) {
    out += static_cast<char>(codePoint);
  } else if (codePoint < 0x800) {
    out += static_cast<char>(0xC0 | (codePoint >> 6));
    out += static_cast<char>(0x80 | (codePoint & 0x3F));
  } else if (codePoint < 0x10000) {
    // U+20AC becomes E2 82 AC: the top four bits, then two groups of six.
    out += static_cast<char>(0xE0 | (codePoint >> 12));
    out += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (codePoint & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (codePoint >> 18));
    out += static_cast<char>(0x80 | ((codePoint >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (codePoint & 0x3F));
  }
}

std::string TextToUtf8(TextView text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    char32_t codePoint = static_cast<char16_t>(text[i]);
    if (codePoint >= 0xD800 && codePoint <= 0xDFFF) {
      // The bounds test precedes the look-ahead, so a high surrogate ending the text counts as
      // unpaired.
      const bool paired = codePoint <= 0xDBFF && i + 1 < text.size() &&
                          static_cast<char16_t>(text[i + 1]) >= 0xDC00 &&
                          static_cast<char16_t>(text[i + 1]) <= 0xDFFF;
      // D83D DE00 gives 0x10000 + 0xF400 + 0x200 = U+1F600; `++i` skips the low half, which is
      // already used.
      codePoint = paired ? 0x10000 + ((codePoint - 0xD800) << 10) +
                               (static_cast<char16_t>(text[++i]) - 0xDC00)
                         : 0xFFFD;
    }
    AppendUtf8(codePoint, out);
  }
  return out;
}

}  // namespace zorvi
