#include <unistd.h>

#include <cstdlib>
#include <string>

#include "platform/trace.h"
#include "platform/utf8.h"

namespace zorvi::platform {
namespace {

// The line as UTF-8 on stderr, in one write, when ZORVI_TRACE asks for it.
void Write(const TextUnit* line, std::size_t units) noexcept {
  static const bool enabled = std::getenv("ZORVI_TRACE") != nullptr;
  if (!enabled) return;
  try {
    const std::string bytes = TextToUtf8(TextView(line, units));
    [[maybe_unused]] const ssize_t written = write(STDERR_FILENO, bytes.data(), bytes.size());
  } catch (...) {
    // A developer's trace without memory is simply not written.
  }
}

}  // namespace

void Trace(TextView what, TextView detail) noexcept {
  TextUnit line[kMaxTraceUnits];
  Write(line, FormatTrace(what, detail, line));
}

void TraceResult(TextView what, std::int32_t result) noexcept {
  TextUnit line[kMaxTraceUnits];
  Write(line, FormatTraceResult(what, result, line));
}

}  // namespace zorvi::platform
