// Real files for tests: the bundled data directory and scratch directories
// that are removed again, in the platform's own path form.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/text.h"

namespace zorvi::test {

// Path of a file in tests/data, as the running executable must spell it.
Text DataPath(const std::string& name);

// Text from an ASCII or UTF-8 literal, for readable assertions.
Text T(const std::string& utf8);

// UTF-8 of a text, for GoogleTest messages.
std::string Utf8(TextView text);

// A fresh directory under the system's temporary directory, deleted with all
// its files (one level of subdirectories) when the object goes.
class CTempDirectory {
 public:
  CTempDirectory();
  ~CTempDirectory();
  CTempDirectory(const CTempDirectory&) = delete;
  CTempDirectory& operator=(const CTempDirectory&) = delete;

  const Text& Path() const { return path_; }
  Text PathOf(const std::string& name) const;
  Text Write(const std::string& name, const std::string& bytes) const;
  Text MakeSubdirectory(const std::string& name) const;

 private:
  Text path_;
};

}  // namespace zorvi::test
