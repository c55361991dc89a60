/*
 * Turns UTF-8 into the platform's Text, builds paths to test data and manages scratch directories.
 * The directory code exists twice, for Windows and for POSIX, with the same behaviour towards
 * callers: the constructor makes a uniquely named directory or throws, and the destructor removes
 * the tree. Names pass through T on their way into a path, and the POSIX half goes back through
 * Utf8 for system calls.
 */
#include "tests/support/test_files.h"

#include <cstdio>
#include <stdexcept>

#include "platform/platform.h"
#include "platform/utf8.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace zorvi::test {

Text T(const std::string& utf8) {
  Text text;
  for (std::size_t i = 0; i < utf8.size();) {
    const auto lead = static_cast<unsigned char>(utf8[i]);
    char32_t cp = lead;
    // The lead byte gives the sequence length, and the mask below keeps its payload bits. For C3
    // A9 the length is 2, C3 & 1F is 3, and (3 << 6) | 29 gives E9.
    std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
    if (length > 1) {
      cp = lead & (0x7F >> length);
      // The second bound keeps a sequence cut off at the end of the string from reading past it.
      for (std::size_t k = 1; k < length && i + k < utf8.size(); ++k)
        cp = (cp << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
    }
    i += length;
    // Above the 16-bit range a surrogate pair is needed: 1F600 less 10000 is F600, whose upper
    // bits give D83D and lower ten DE00.
    if (cp >= 0x10000) {
      text += static_cast<TextUnit>(0xD800 | ((cp - 0x10000) >> 10));
      text += static_cast<TextUnit>(0xDC00 | (cp & 0x3FF));
    } else {
      text += static_cast<TextUnit>(cp);
    }
  }
  return text;
}

std::string Utf8(TextView text) { return TextToUtf8(text); }

Text DataPath(const std::string& name) {
  Text path = T(ZORVI_TEST_DATA_DIR);
  path += platform::kPathSeparator;
  path += T(name);
  return path;
}

Text CTempDirectory::PathOf(const std::string& name) const {
  return path_ + platform::kPathSeparator + T(name);
}

#if defined(_WIN32)

CTempDirectory::CTempDirectory() {
  wchar_t base[MAX_PATH];
  GetTempPathW(MAX_PATH, base);
  static unsigned counter = 0;
  // The process id separates test processes running together and the counter separates directories
  // within one. A name left by an earlier process with the same id just moves on to the next
  // number; other errors throw.
  for (;;) {
    path_ = Text(base) + L"zorvi-test-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
            std::to_wstring(++counter);
    if (CreateDirectoryW(path_.c_str(), nullptr)) return;
    if (GetLastError() != ERROR_ALREADY_EXISTS) throw std::runtime_error("no temp directory");
  }
}

namespace {
void RemoveTree(const Text& path) {
  WIN32_FIND_DATAW found;
  HANDLE search = FindFirstFileW((path + L"\\*").c_str(), &found);
  if (search != INVALID_HANDLE_VALUE) {
    do {
      const Text name = found.cFileName;
      // Following these two entries would recurse into the directory itself or climb to its
      // parent.
      if (name == L"." || name == L"..") continue;
      const Text child = path + L"\\" + name;
      if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
        RemoveTree(child);
      } else {
        // DeleteFileW refuses read-only files, so the attribute is cleared first.
        SetFileAttributesW(child.c_str(), FILE_ATTRIBUTE_NORMAL);
        DeleteFileW(child.c_str());
      }
    } while (FindNextFileW(search, &found));
    FindClose(search);
  }
  // Works on an empty directory, hence after the children are gone and the search handle is
  // closed.
  RemoveDirectoryW(path.c_str());
}
}  // namespace

CTempDirectory::~CTempDirectory() { RemoveTree(path_); }

Text CTempDirectory::Write(const std::string& name, const std::string& bytes) const {
  const Text path = PathOf(name);
  // CREATE_ALWAYS replaces an existing file of that name.
  HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) throw std::runtime_error("cannot write test file");
  DWORD written = 0;
  WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
  CloseHandle(file);
  return path;
}

Text CTempDirectory::MakeSubdirectory(const std::string& name) const {
  const Text path = PathOf(name);
  CreateDirectoryW(path.c_str(), nullptr);
  return path;
}

#else

CTempDirectory::CTempDirectory() {
  const char* base = std::getenv("TMPDIR");
  // An unset or empty TMPDIR falls back to /tmp. mkdtemp overwrites the X characters in place, so
  // pattern holds the real name afterwards.
  std::string pattern = std::string(base && *base ? base : "/tmp") + "/zorvi-test-XXXXXX";
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("no temp directory");
  path_ = T(pattern);
}

namespace {
void RemoveTree(const std::string& path) {
  if (DIR* dir = opendir(path.c_str())) {
    while (dirent* entry = readdir(dir)) {
      const std::string name = entry->d_name;
      if (name == "." || name == "..") continue;
      const std::string child = path + "/" + name;
      struct stat info {};
      // lstat does not follow links, so a link to a directory is unlinked itself and the target's
      // contents stay.
      if (lstat(child.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
        RemoveTree(child);
      } else {
        unlink(child.c_str());
      }
    }
    closedir(dir);
  }
  rmdir(path.c_str());
}
}  // namespace

CTempDirectory::~CTempDirectory() { RemoveTree(Utf8(path_)); }

Text CTempDirectory::Write(const std::string& name, const std::string& bytes) const {
  const Text path = PathOf(name);
  // Binary mode, as the bytes must reach the file unchanged; an existing file is truncated.
  FILE* file = std::fopen(Utf8(path).c_str(), "wb");
  if (file == nullptr) throw std::runtime_error("cannot write test file");
  std::fwrite(bytes.data(), 1, bytes.size(), file);
  std::fclose(file);
  return path;
}

Text CTempDirectory::MakeSubdirectory(const std::string& name) const {
  const Text path = PathOf(name);
  mkdir(Utf8(path).c_str(), 0755);
  return path;
}

#endif

}  // namespace zorvi::test
