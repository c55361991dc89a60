#include "tests/support/installed_server.h"

namespace zorvi::test {

std::wstring ProductDllPath() { return ZORVI_DLL_WINDOWS_PATH; }

int RunProcess(const std::wstring& commandLine) {
  std::wstring mutableLine = commandLine;
  STARTUPINFOW startup = {};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION process = {};
  if (!CreateProcessW(nullptr, mutableLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                      &startup, &process))
    return -1;
  DWORD code = static_cast<DWORD>(-1);
  if (WaitForSingleObject(process.hProcess, 60000) == WAIT_OBJECT_0)
    GetExitCodeProcess(process.hProcess, &code);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return static_cast<int>(code);
}

int RunRegsvr32(const std::wstring& dll, bool unregister) {
  return RunProcess(std::wstring(L"regsvr32.exe /s ") + (unregister ? L"/u " : L"") + L"\"" +
                    dll + L"\"");
}

CScopedRegistration::CScopedRegistration(std::wstring dll)
    : dll_(std::move(dll)), result_(RunRegsvr32(dll_)) {}

CScopedRegistration::~CScopedRegistration() { RunRegsvr32(dll_, true); }

}  // namespace zorvi::test
