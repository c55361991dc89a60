// UTF-16 text as the whole core holds it. The unit is wchar_t on Windows, so
// Win32 calls take the text without casts, and char16_t elsewhere.
#pragma once

#include <string>
#include <string_view>

namespace zorvi {

#if defined(_WIN32)
using TextUnit = wchar_t;
#define ZT(literal) L##literal
#else
using TextUnit = char16_t;
#define ZT(literal) u##literal
#endif

using Text = std::basic_string<TextUnit>;
using TextView = std::basic_string_view<TextUnit>;

}  // namespace zorvi
