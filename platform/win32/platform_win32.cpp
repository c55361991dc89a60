#include <windows.h>

#include <algorithm>
#include <memory>

#include "platform/platform.h"

namespace zorvi::platform {
namespace {

// Closes a Win32 handle on every path out of a scope.
class ScopedHandle {
 public:
  explicit ScopedHandle(HANDLE handle) : handle_(handle) {}
  ~ScopedHandle() {
    if (IsValid()) CloseHandle(handle_);
  }
  ScopedHandle(const ScopedHandle&) = delete;
  ScopedHandle& operator=(const ScopedHandle&) = delete;
  bool IsValid() const { return handle_ != nullptr && handle_ != INVALID_HANDLE_VALUE; }
  HANDLE Get() const { return handle_; }

 private:
  HANDLE handle_;
};

bool EqualsIgnoringCase(const wchar_t* a, const wchar_t* b, std::size_t length) {
  return CompareStringOrdinal(a, static_cast<int>(length), b, static_cast<int>(length), TRUE) ==
         CSTR_EQUAL;
}

// Longer paths than this need the extended-length form: MAX_PATH less the
// room a directory's own limit keeps for an 8.3 name.
constexpr std::size_t kShortPathLimit = MAX_PATH - 12;

}  // namespace

// The extended-length form ("\\?\C:\...", "\\?\UNC\server\...") of a path
// that reaches the old limit, so that Win32 file calls take it on systems
// without long-path support; shorter paths, and those already in a device
// form, stay as they are.
Text LongPathForm(const Text& path) {
  const bool isDeviceForm =
      path.size() > 3 && path.rfind(L"\\\\", 0) == 0 && (path[2] == L'?' || path[2] == L'.');
  if (path.size() < kShortPathLimit || isDeviceForm) return path;
  Text full;
  if (!GetFullPath(path, full)) return path;  // normalised: no "..", no forward slashes
  if (full.rfind(L"\\\\", 0) == 0) return L"\\\\?\\UNC\\" + full.substr(2);
  return L"\\\\?\\" + full;
}

namespace {

// Reads exactly `size` bytes into `into`, a slice at a time; false on an
// error or an end of file before them.
bool ReadExactly(HANDLE file, std::uint8_t* into, std::size_t size) {
  std::size_t done = 0;
  while (done < size) {
    const auto want = static_cast<DWORD>(std::min(size - done, kFileReadSliceBytes));
    DWORD got = 0;
    if (!ReadFile(file, into + done, want, &got, nullptr) || got == 0) return false;
    done += got;
  }
  return true;
}

}  // namespace

bool ReadWholeFile(const Text& path, std::uint64_t sizeLimit, const FileBytesUse& use) {
  ScopedHandle file(CreateFileW(LongPathForm(path).c_str(), FILE_GENERIC_READ, FILE_SHARE_READ,
                                nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file.IsValid()) return false;
  LARGE_INTEGER length{};
  if (!GetFileSizeEx(file.Get(), &length) || length.QuadPart <= 0) return false;
  const auto size = static_cast<std::uint64_t>(length.QuadPart);
  if (size >= sizeLimit || size > SIZE_MAX) return false;
  // Left uninitialised: every byte is read into it before it is used.
  const std::unique_ptr<std::uint8_t[]> bytes(new std::uint8_t[static_cast<std::size_t>(size)]);
  if (!ReadExactly(file.Get(), bytes.get(), static_cast<std::size_t>(size))) return false;
  use(bytes.get(), static_cast<std::size_t>(size));
  return true;
}

Text ConvertCodePage(unsigned codePage, const std::uint8_t* data, std::size_t size) {
  if (size == 0 || size > INT_MAX) return Text();
  const char* bytes = reinterpret_cast<const char*>(data);
  const int length = MultiByteToWideChar(codePage, 0, bytes, static_cast<int>(size), nullptr, 0);
  if (length <= 0) return Text();
  Text text(static_cast<std::size_t>(length), L'\0');
  const int written =
      MultiByteToWideChar(codePage, 0, bytes, static_cast<int>(size), text.data(), length);
  text.resize(written > 0 ? static_cast<std::size_t>(written) : 0);
  return text;
}

void ConvertCodePageInto(unsigned codePage, const std::uint8_t* data, std::size_t size, Text& out) {
  out.clear();
  if (size == 0 || size > INT_MAX) return;
  out.resize(size);
  const int written =
      MultiByteToWideChar(codePage, 0, reinterpret_cast<const char*>(data), static_cast<int>(size),
                          out.data(), static_cast<int>(size));
  out.resize(written > 0 ? static_cast<std::size_t>(written) : 0);
}

bool IsSpace(TextUnit unit) {
  WORD type = 0;
  if (!GetStringTypeExW(LOCALE_USER_DEFAULT, CT_CTYPE1, &unit, 1, &type)) return false;
  return (type & C1_SPACE) != 0;
}

bool GetFullPath(const Text& path, Text& fullPath) {
  if (path.empty()) return false;
  // Asked once for the length, then again for the path, which may have grown
  // meanwhile (another thread changing the current directory): then again.
  Text buffer(MAX_PATH, L'\0');
  for (int attempt = 0; attempt < 4; ++attempt) {
    const DWORD length =
        GetFullPathNameW(path.c_str(), static_cast<DWORD>(buffer.size()), buffer.data(), nullptr);
    if (length == 0) return false;
    if (length < buffer.size()) {
      buffer.resize(length);
      fullPath.swap(buffer);
      return true;
    }
    buffer.assign(length, L'\0');
  }
  return false;
}

std::vector<Text> ListFiles(const Text& directory, const Text& prefix, const Text& suffix) {
  std::vector<Text> names;
  Text pattern = directory;
  if (!pattern.empty() && pattern.back() != L'\\') pattern += L'\\';
  pattern += prefix + L"*" + suffix;
  WIN32_FIND_DATAW found;
  HANDLE search = FindFirstFileW(LongPathForm(pattern).c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return names;
  do {
    if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
    // The listing also matches 8.3 short names; keep only long names that
    // really carry the prefix and the suffix.
    const std::size_t length = wcslen(found.cFileName);
    if (length < prefix.size() + suffix.size()) continue;
    if (!EqualsIgnoringCase(found.cFileName, prefix.c_str(), prefix.size())) continue;
    if (!EqualsIgnoringCase(found.cFileName + length - suffix.size(), suffix.c_str(),
                            suffix.size()))
      continue;
    names.emplace_back(found.cFileName, length);
  } while (FindNextFileW(search, &found));
  FindClose(search);
  // Wine lists in the host file system's order; NTFS lists by name. Sorting
  // gives every machine the NTFS order.
  std::sort(names.begin(), names.end(), [](const Text& a, const Text& b) {
    return CompareStringOrdinal(a.c_str(), static_cast<int>(a.size()), b.c_str(),
                                static_cast<int>(b.size()), TRUE) == CSTR_LESS_THAN;
  });
  return names;
}

void LowerCase(Text& text) {
  if (!text.empty()) CharLowerBuffW(text.data(), static_cast<DWORD>(text.size()));
}

std::uint16_t UserLanguageId() { return GetUserDefaultLangID(); }

unsigned LegacyCodePageNumber() { return GetACP(); }

}  // namespace zorvi::platform
