// UTF-8 out of the core's UTF-16 text: for file names on POSIX systems and for
// what tools and tests print.
#pragma once

#include <string>

#include "platform/text.h"

namespace zorvi {

// Appends the UTF-8 bytes of one code point.
void AppendUtf8(char32_t codePoint, std::string& out);

// The UTF-8 form of the text; a lone surrogate becomes U+FFFD.
std::string TextToUtf8(TextView text);

}  // namespace zorvi
