// The diagnostic trace as this process writes it, caught without a debugger:
// OutputDebugStringW raises a debug-print exception, which a vectored handler
// sees before the system handles it. While a CTraceCapture lives, every line
// of every thread is kept. One capture at a time.
#pragma once

#include <windows.h>

#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace zorvi::test {

class CTraceCapture {
 public:
  CTraceCapture();
  ~CTraceCapture();
  CTraceCapture(const CTraceCapture&) = delete;
  CTraceCapture& operator=(const CTraceCapture&) = delete;

  // The lines so far, each with its line end, in the order they were written.
  std::vector<std::wstring> Lines() const;
  // The lines so far that begin with `prefix`.
  std::vector<std::wstring> LinesStartingWith(std::wstring_view prefix) const;

 private:
  static LONG CALLBACK Catch(EXCEPTION_POINTERS* pointers);
  void Keep(std::wstring line, bool wide);

  void* handler_ = nullptr;
  mutable std::mutex lock_;
  std::vector<std::wstring> lines_;
  bool lastWide_ = false;
};

}  // namespace zorvi::test
