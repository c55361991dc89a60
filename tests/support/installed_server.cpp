#include "tests/support/installed_server.h"

namespace zorvi::test {

std::wstring ProductDllPath() { return ZORVI_DLL_WINDOWS_PATH; }

DWORD RunProgram(const std::wstring& commandLine, std::string* output) {
  SECURITY_ATTRIBUTES inherit = {sizeof(inherit), nullptr, TRUE};
  HANDLE readEnd = nullptr;
  HANDLE writeEnd = nullptr;
  if (output != nullptr) {
    if (!CreatePipe(&readEnd, &writeEnd, &inherit, 0)) return ~0u;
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
  std::wstring mutableLine = commandLine;
  const BOOL started = CreateProcessW(nullptr, mutableLine.data(), nullptr, nullptr,
                                      output != nullptr, 0, nullptr, nullptr, &startup, &process);
  if (writeEnd != nullptr) CloseHandle(writeEnd);
  if (!started) {
    if (readEnd != nullptr) CloseHandle(readEnd);
    return ~0u;
  }
  if (output != nullptr) {
    char buffer[4096];
    DWORD got = 0;
    while (ReadFile(readEnd, buffer, sizeof(buffer), &got, nullptr) && got > 0)
      output->append(buffer, got);
    CloseHandle(readEnd);
  }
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

CScopedRegistration::CScopedRegistration(std::wstring dll)
    : dll_(std::move(dll)), result_(RunRegsvr32(dll_)) {}

CScopedRegistration::~CScopedRegistration() { RunRegsvr32(dll_, true); }

}  // namespace zorvi::test
