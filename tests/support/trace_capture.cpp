#include "tests/support/trace_capture.h"

#include <atomic>

namespace zorvi::test {
namespace {

// The codes OutputDebugString raises: the wide form first where the system has
// it, then the ANSI form of the same line when no debugger took the first.
constexpr DWORD kDebugPrintAnsi = 0x40010006;
constexpr DWORD kDebugPrintWide = 0x4001000A;

std::atomic<CTraceCapture*> g_capture{nullptr};

std::wstring Widen(const char* text, std::size_t length) {
  const int units = MultiByteToWideChar(CP_ACP, 0, text, static_cast<int>(length), nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(units), L'\0');
  MultiByteToWideChar(CP_ACP, 0, text, static_cast<int>(length), wide.data(), units);
  return wide;
}

}  // namespace

CTraceCapture::CTraceCapture() {
  g_capture = this;
  handler_ = AddVectoredExceptionHandler(1, &CTraceCapture::Catch);
}

CTraceCapture::~CTraceCapture() {
  RemoveVectoredExceptionHandler(handler_);
  g_capture = nullptr;
}

LONG CALLBACK CTraceCapture::Catch(EXCEPTION_POINTERS* pointers) {
  const EXCEPTION_RECORD* record = pointers->ExceptionRecord;
  CTraceCapture* capture = g_capture;
  const DWORD code = record->ExceptionCode;
  if (capture == nullptr || (code != kDebugPrintAnsi && code != kDebugPrintWide) ||
      record->NumberParameters < 2 || record->ExceptionInformation[1] == 0)
    return EXCEPTION_CONTINUE_SEARCH;
  // The length counts the terminating zero.
  const std::size_t length = record->ExceptionInformation[0];
  const auto address = record->ExceptionInformation[1];
  if (code == kDebugPrintWide) {
    const auto* text = reinterpret_cast<const wchar_t*>(address);
    capture->Keep(std::wstring(text, length > 0 ? length - 1 : 0), true);
  } else {
    const auto* text = reinterpret_cast<const char*>(address);
    capture->Keep(Widen(text, length > 0 ? length - 1 : 0), false);
  }
  // The system's own handling goes on: the debug channel still shows the line.
  return EXCEPTION_CONTINUE_SEARCH;
}

void CTraceCapture::Keep(std::wstring line, bool wide) {
  std::lock_guard<std::mutex> hold(lock_);
  // The ANSI form that follows a wide one is the same line again.
  const bool repeat = !wide && lastWide_ && !lines_.empty() && lines_.back() == line;
  lastWide_ = wide;
  if (!repeat) lines_.push_back(std::move(line));
}

std::vector<std::wstring> CTraceCapture::Lines() const {
  std::lock_guard<std::mutex> hold(lock_);
  return lines_;
}

std::vector<std::wstring> CTraceCapture::LinesStartingWith(std::wstring_view prefix) const {
  std::vector<std::wstring> found;
  for (std::wstring& line : Lines()) {
    if (line.compare(0, prefix.size(), prefix) == 0) found.push_back(std::move(line));
  }
  return found;
}

}  // namespace zorvi::test
