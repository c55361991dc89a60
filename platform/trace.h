// The diagnostic trace: one line for each failure that would otherwise pass
// unseen (a settings save given up, a load that yields nothing, a renderer link
// step that fails, an embedded sample refused). On Windows the line goes to
// OutputDebugStringW (DebugView shows it; Wine 8 with WINEDEBUG=warn+seh);
// natively to stderr when ZORVI_TRACE is set. Never call it per frame or per
// audio buffer. It allocates nothing and never throws.
#pragma once

#include <cstdint>

#include "platform/text.h"

namespace zorvi::platform {

// Writes "Zorvi: <what>[: <detail>]", cut to a few hundred units.
void Trace(TextView what, TextView detail = {}) noexcept;

// Writes "Zorvi: <what> (0x<result>)", the result as eight hex digits.
void TraceResult(TextView what, std::int32_t result) noexcept;

// Lines as both implementations format them; exposed for the tests.
inline constexpr std::size_t kMaxTraceUnits = 512;
std::size_t FormatTrace(TextView what, TextView detail, TextUnit (&line)[kMaxTraceUnits]) noexcept;
std::size_t FormatTraceResult(TextView what, std::int32_t result,
                              TextUnit (&line)[kMaxTraceUnits]) noexcept;

}  // namespace zorvi::platform
