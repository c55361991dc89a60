/*
 * Formats each trace message in a stack buffer and sends it to the debugger.
 */
#include <windows.h>

#include "platform/trace.h"

namespace zorvi::platform {

void Trace(TextView what, TextView detail) noexcept {
  TextUnit line[kMaxTraceUnits];
  FormatTrace(what, detail, line);
  // Reads up to the zero that Finish wrote.
  OutputDebugStringW(line);
}

void TraceResult(TextView what, std::int32_t result) noexcept {
  TextUnit line[kMaxTraceUnits];
  FormatTraceResult(what, result, line);
  OutputDebugStringW(line);
}

}  // namespace zorvi::platform
