/*
 * Runs child programs, optionally capturing their output through a pipe, and builds on that to
 * register a DLL with regsvr32. CScopedRegistration calls RunRegsvr32 from its constructor and
 * again, with the unregister switch, from its destructor.
 */
#include "tests/support/installed_server.h"

#include <algorithm>

namespace zorvi::test {

std::wstring ProductDllPath() { return ZORVI_DLL_WINDOWS_PATH; }

DWORD RunProgram(const std::wstring& commandLine, std::string* output) {
  SECURITY_ATTRIBUTES inherit = {sizeof(inherit), nullptr, TRUE};
  HANDLE readEnd = nullptr;
  HANDLE writeEnd = nullptr;
  if (output != nullptr) {
    if (!CreatePipe(&readEnd, &writeEnd, &inherit, 0)) return ~0u;
    // The pipe was created with both ends inheritable; the child needs just the write end.
    SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
  }
  STARTUPINFOW startup = {};
  startup.cb = sizeof(startup);
  if (output != nullptr) {
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = writeEnd;
    startup.hStdError = writeEnd;
  }
  PROCESS_INFORMATION process = {};
  // CreateProcessW may write into the command line, so it gets a copy of its own.
  std::wstring mutableLine = commandLine;
  const BOOL started = CreateProcessW(nullptr, mutableLine.data(), nullptr, nullptr,
                                      output != nullptr, 0, nullptr, nullptr, &startup, &process);
  // Our copy of the write end must go, or the pipe could not break after the last other writer
  // closes it.
  if (writeEnd != nullptr) CloseHandle(writeEnd);
  if (!started) {
    if (readEnd != nullptr) CloseHandle(readEnd);
    return ~0u;
  }
  if (output != nullptr) {
    // Read until the program has ended and nothing is left, not until the
    // pipe closes: a process it started in the background (Wine's desktop,
    // on its first window) inherits the pipe and keeps it open.
    char buffer[4096];
    for (bool ended = false;;) {
      DWORD available = 0;
      if (!PeekNamedPipe(readEnd, nullptr, 0, nullptr, &available, nullptr)) break;
      if (available > 0) {
        DWORD got = 0;
        if (!ReadFile(readEnd, buffer, std::min<DWORD>(available, sizeof(buffer)), &got, nullptr))
          break;
        output->append(buffer, got);
        continue;
      }
      if (ended) break;
      // Once the end is seen, the loop peeks again before leaving, which picks up output written
      // between the last peek and the exit.
      ended = WaitForSingleObject(process.hProcess, 20) == WAIT_OBJECT_0;
    }
    CloseHandle(readEnd);
  }
  // The loop can also stop on a broken pipe while the program still runs, and the exit code is
  // final after its end.
  WaitForSingleObject(process.hProcess, INFINITE);
  DWORD exitCode = ~0u;
  GetExitCodeProcess(process.hProcess, &exitCode);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return exitCode;
}

int RunRegsvr32(const std::wstring& dll, bool unregister) {
  return static_cast<int>(RunProgram(std::wstring(L"regsvr32.exe /s ") +
                                     (unregister ? L"/u " : L"") + L"\"" + dll + L"\""));
}

// dll_ is declared before result_, so it is already filled when the registration uses it.
CScopedRegistration::CScopedRegistration(std::wstring dll)
    : dll_(std::move(dll)), result_(RunRegsvr32(dll_)) {}

CScopedRegistration::~CScopedRegistration() { RunRegsvr32(dll_, true); }

}  // namespace zorvi::test
