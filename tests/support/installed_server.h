// The product DLL as a user installs it: registered with the system's
// regsvr32 in the test's Wine prefix, and unregistered again; and how tests
// run another program.
#pragma once

#include <windows.h>

#include <string>

namespace zorvi::test {

// The built Zorvi.dll of this build tree, as Wine spells it.
std::wstring ProductDllPath();

// Runs `commandLine`, gathers what it writes to stdout and stderr into
// `output` when given, waits for its end. The exit code, or ~0u when it could
// not be started.
DWORD RunProgram(const std::wstring& commandLine, std::string* output = nullptr);

// regsvr32 /s [/u] "dll": 0 on success, as regsvr32 reports it.
int RunRegsvr32(const std::wstring& dll, bool unregister = false);

// Registers a DLL for the scope and unregisters it afterwards.
class CScopedRegistration {
 public:
  explicit CScopedRegistration(std::wstring dll = ProductDllPath());
  ~CScopedRegistration();
  CScopedRegistration(const CScopedRegistration&) = delete;
  CScopedRegistration& operator=(const CScopedRegistration&) = delete;

  // regsvr32's exit code of the registration.
  int Result() const { return result_; }

 private:
  std::wstring dll_;
  int result_;
};

}  // namespace zorvi::test
