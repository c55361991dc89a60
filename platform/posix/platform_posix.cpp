/*
 * Backs the platform seam with POSIX calls, iconv and a fixed character-type locale. File names
 * come in as bytes, are decoded by PathFromNative, handled as UTF-16 and turned back by NativePath
 * before they reach the file system, so the two functions must stay exact inverses. Code-page text
 * goes through ConvertWithIconv, which copies the charset name under its mutex and then runs
 * ConvertRun once or twice. The charset and the language override are process-wide, so setting
 * either affects later calls.
 */
#include <dirent.h>
#include <fcntl.h>
#include <iconv.h>
#include <locale.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <cwctype>
#include <iterator>
#include <memory>
#include <mutex>
#include <string>

#include "platform/c1_space.h"
#include "platform/platform.h"
#include "platform/utf8.h"

namespace zorvi::platform {
namespace {

std::mutex g_charsetMutex;
// Read from the environment during static initialisation; an empty variable counts as unset. A
// later SetLegacyCharset replaces it.
std::string g_legacyCharset = [] {
  const char* configured = std::getenv("ZORVI_LEGACY_CHARSET");
  return std::string(configured && *configured ? configured : "CP1252");
}();
// Zero means no override, so zero itself cannot be forced.
std::atomic<std::uint16_t> g_languageOverride{0};

// The length of the well-formed UTF-8 sequence at `p` (of `left` bytes), or 0.
std::size_t Utf8SequenceLength(const unsigned char* p, std::size_t left) {
  // Needs at least one byte: the lead is read before `left` is looked at.
  const unsigned lead = p[0];
  if (lead < 0x80) return 1;
  std::size_t length = 0;
  unsigned low = 0x80, high = 0xBF;  // the range of the second byte
  // 0xC0 and 0xC1 are left out because they could only begin overlong forms of ASCII.
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;   // no overlong forms
    if (lead == 0xED) high = 0x9F;  // no surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;  // nothing beyond U+10FFFF
  } else {
    return 0;
  }
  // The length test comes first, so a sequence cut off by the end is refused without reading past
  // it.
  if (left < length || p[1] < low || p[1] > high) return 0;
  for (std::size_t k = 2; k < length; ++k)
    if ((p[k] & 0xC0) != 0x80) return 0;
  return length;
}

Text TextFromUtf8(const char* bytes) { return PathFromNative(bytes); }

locale_t Utf8Locale() {
  // Made once and kept for the life of the process. It is independent of setlocale, so case
  // folding of names does not shift with the program's locale.
  static locale_t locale = [] {
    locale_t made = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
    return made ? made : newlocale(LC_CTYPE_MASK, "C", static_cast<locale_t>(0));
  }();
  return locale;
}

// Maps one unit to one unit, which lets callers fold in place and compare by index. Surrogates
// stay as they are, since half a pair has no case of its own; letters beyond U+FFFF therefore keep
// their case.
TextUnit LowerUnit(TextUnit unit) {
  if (unit < 0x80) return (unit >= u'A' && unit <= u'Z') ? static_cast<TextUnit>(unit + 32) : unit;
  if (unit >= 0xD800 && unit <= 0xDFFF) return unit;
  const wint_t lowered = towlower_l(static_cast<wint_t>(unit), Utf8Locale());
  return lowered <= 0xFFFF ? static_cast<TextUnit>(lowered) : unit;
}

bool EqualsIgnoringCase(TextView a, TextView b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (LowerUnit(a[i]) != LowerUnit(b[i])) return false;
  return true;
}

std::uint16_t LanguageFromLocaleName(const char* name) {
  struct Row {
    const char* prefix;
    std::uint16_t id;
  };
  // The first matching prefix wins, so the "zh_" rows must stand before plain "zh": "zh_TW.UTF-8"
  // gives 0x0404, while "zh_Hans" falls through to 0x0804. "en_US" matches no row and gets the
  // default 0x0409.
  static constexpr Row kRows[] = {{"zh_CN", 0x0804}, {"zh_SG", 0x1004}, {"zh_TW", 0x0404},
                                  {"zh_HK", 0x0C04}, {"zh_MO", 0x1404}, {"zh", 0x0804},
                                  {"ja", 0x0411},    {"ko", 0x0412},    {"de", 0x0407},
                                  {"fr", 0x040C},    {"en_GB", 0x0809}};
  if (name == nullptr) return 0x0409;
  for (const Row& row : kRows)
    if (std::strncmp(name, row.prefix, std::strlen(row.prefix)) == 0) return row.id;
  return 0x0409;
}

// Closes a file descriptor on every path out of a scope.
class CFileDescriptor {
 public:
  // Takes ownership of the descriptor. The negative result of a failed open is accepted and not
  // closed.
  explicit CFileDescriptor(int fd) : fd_(fd) {}
  ~CFileDescriptor() {
    if (fd_ >= 0) close(fd_);
  }
  CFileDescriptor(const CFileDescriptor&) = delete;
  CFileDescriptor& operator=(const CFileDescriptor&) = delete;
  int Get() const { return fd_; }

 private:
  int fd_;
};

// Reads exactly `size` bytes into `into`, a slice at a time; false on an
// error or an end of file before them.
bool ReadExactly(int fd, std::uint8_t* into, std::size_t size) {
  std::size_t done = 0;
  while (done < size) {
    const std::size_t want = std::min(size - done, kFileReadSliceBytes);
    const ssize_t got = read(fd, into + done, want);
    // A signal that arrives before any byte was read is no failure; the same slice is asked for
    // again.
    if (got < 0 && errno == EINTR) continue;
    // Zero is the end of the file, reached early when the file has shrunk since its size was
    // taken.
    if (got <= 0) return false;
    done += static_cast<std::size_t>(got);
  }
  return true;
}

// Converts the whole run into `out` (room for `room` units) or, when `out` is
// null, only counts the units. Bytes that iconv cannot take, undecodable or
// cut off, become one replacement character each.
std::size_t ConvertRun(iconv_t converter, const std::uint8_t* data, std::size_t size, TextUnit* out,
                       std::size_t room) {
  // Puts the converter back in its initial shift state, since the measuring and the writing pass
  // share it.
  iconv(converter, nullptr, nullptr, nullptr, nullptr);
  TextUnit scratch[2048];
  char* in = const_cast<char*>(reinterpret_cast<const char*>(data));
  std::size_t inLeft = size;
  std::size_t produced = 0;
  while (inLeft > 0) {
    // When counting, every round overwrites the scratch buffer from its start; just the number of
    // units is kept.
    TextUnit* const target = out != nullptr ? out + produced : scratch;
    const std::size_t space = out != nullptr ? room - produced : std::size(scratch);
    char* outBytes = reinterpret_cast<char*>(target);
    std::size_t outLeft = space * sizeof(TextUnit);
    const std::size_t result = iconv(converter, &in, &inLeft, &outBytes, &outLeft);
    // Added before the result is examined, because iconv keeps what it converted ahead of an
    // error. With 2048 units of space and 4000 bytes left over, 48 units were made.
    produced += space - outLeft / sizeof(TextUnit);
    if (result != static_cast<std::size_t>(-1)) break;
    // A full scratch buffer is normal when counting: `in` has already advanced, so the next round
    // goes on from there.
    if (errno == E2BIG) {
      if (out != nullptr) break;  // the measured length is all there is room for
      continue;
    }
    if (out != nullptr) {
      if (produced == room) break;
      out[produced] = u'\uFFFD';
    }
    // Steps over a single byte and tries again from the next one, so one bad byte does not swallow
    // the good text after it. A GBK lead byte 0xC4 at the very end becomes one U+FFFD. Counting
    // takes the same step, which keeps both passes in agreement.
    ++produced;
    ++in;
    --inLeft;
  }
  return produced;
}

}  // namespace

// The name is not checked here; one that iconv does not know shows up later as empty converted
// text. `charset` must not be null.
void SetLegacyCharset(const char* charset) {
  std::lock_guard<std::mutex> lock(g_charsetMutex);
  g_legacyCharset = charset;
}

void SetUserLanguageId(std::uint16_t languageId) { g_languageOverride = languageId; }

unsigned LegacyCodePageNumber() {
  std::string charset;
  {
    std::lock_guard<std::mutex> lock(g_charsetMutex);
    charset = g_legacyCharset;
  }
  for (char& c : charset) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  // "cp1252" gives 1252. Without digits after "CP", atoi gives 0, which callers read as unknown.
  if (charset.rfind("CP", 0) == 0) return static_cast<unsigned>(std::atoi(charset.c_str() + 2));
  struct Alias {
    const char* name;
    unsigned codePage;
  };
  constexpr Alias kAliases[] = {{"GBK", 936},  {"GB2312", 936},     {"GB18030", 936},
                                {"BIG5", 950}, {"BIG5-HKSCS", 950}, {"SHIFT_JIS", 932},
                                {"SJIS", 932}, {"EUC-KR", 949}};
  for (const Alias& alias : kAliases) {
    if (charset == alias.name) return alias.codePage;
  }
  return 0;
}

Text PathFromNative(std::string_view bytes) {
  Text out;
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  std::size_t left = bytes.size();
  while (left > 0) {
    const std::size_t length = Utf8SequenceLength(p, left);
    // Moves on by one byte only, so a good sequence right behind a bad byte is still decoded.
    // ASCII has length 1, so the escaped byte is 0x80 or more: 0xFF becomes U+DCFF.
    if (length == 0) {
      out += static_cast<TextUnit>(kEscapedByteBase + *p);  // a lone low surrogate
      ++p, --left;
      continue;
    }
    // The shift leaves the lead's payload bits: 0x0F for three bytes. E4 B8 AD runs 0x4, 0x138,
    // 0x4E2D.
    char32_t cp = length == 1 ? p[0] : p[0] & (0x7F >> length);
    for (std::size_t k = 1; k < length; ++k) cp = (cp << 6) | (p[k] & 0x3F);
    // U+1F600 becomes D83D DE00.
    if (cp >= 0x10000) {
      out += static_cast<TextUnit>(0xD800 | ((cp - 0x10000) >> 10));
      out += static_cast<TextUnit>(0xDC00 | (cp & 0x3FF));
    } else {
      out += static_cast<TextUnit>(cp);
    }
    p += length, left -= length;
  }
  return out;
}

std::string NativePath(TextView path) {
  std::string out;
  std::size_t start = 0;
  // Runs one step past the last unit so that the final stretch of ordinary text is written too.
  for (std::size_t i = 0; i <= path.size(); ++i) {
    // A unit in the escape range that follows a high surrogate belongs to a real pair: U+1F480 is
    // D83D DC80 and must go out as UTF-8, not as the byte 0x80.
    const bool escaped = i < path.size() && path[i] >= kEscapedByteBase + 0x80 &&
                         path[i] <= kEscapedByteBase + 0xFF &&
                         !(i > 0 && path[i - 1] >= 0xD800 && path[i - 1] <= 0xDBFF);
    if (!escaped && i < path.size()) continue;
    out += TextToUtf8(path.substr(start, i - start));
    if (escaped) out += static_cast<char>(path[i] - kEscapedByteBase);
    start = i + 1;
  }
  return out;
}

bool ReadWholeFile(const Text& path, std::uint64_t sizeLimit, const FileBytesUse& use) {
  // Non-blocking, so that opening a FIFO without a writer (or a device) does not
  // wait for ever; whatever is not a regular file is refused before it is read.
  const CFileDescriptor file(
      open(NativePath(path).c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (file.Get() < 0) return false;
  struct stat info {};
  // Asks the open descriptor, not the path, so the file checked is the file read. The sign is
  // tested before the cast, which would turn a negative size into a huge one.
  if (fstat(file.Get(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_size <= 0 ||
      static_cast<std::uint64_t>(info.st_size) >= sizeLimit)
    return false;
  const auto size = static_cast<std::size_t>(info.st_size);
  // Left uninitialised: every byte is read into it before it is used.
  const std::unique_ptr<std::uint8_t[]> bytes(new std::uint8_t[size]);
  if (!ReadExactly(file.Get(), bytes.get(), size)) return false;
  // The buffer lives until this function returns. An exception from `use` passes to the caller,
  // with buffer and descriptor released on the way.
  use(bytes.get(), size);
  return true;
}

namespace {

// Converts the run into `out`: in one pass into room for a unit per byte, or
// measured first for a text of its exact length.
void ConvertWithIconv(unsigned codePage, const std::uint8_t* data, std::size_t size, bool onePass,
                      Text& out) {
  // Cleared first, so an unknown charset leaves an empty text rather than the previous slice.
  out.clear();
  if (size == 0) return;
  std::string charset;
  if (codePage == kLegacyCodePage) {
    std::lock_guard<std::mutex> lock(g_charsetMutex);
    charset = g_legacyCharset;
  } else {
    charset = "CP" + std::to_string(codePage);
  }
  // The byte order is named so that iconv writes no byte order mark.
  iconv_t converter = iconv_open("UTF-16LE", charset.c_str());
  if (converter == reinterpret_cast<iconv_t>(-1)) return;
  try {
    out.resize(onePass ? size : ConvertRun(converter, data, size, nullptr, 0));
    // The conversion runs before resize does, into the storage made above; resize then cuts the
    // text to what was produced. In one pass, four GBK bytes holding two characters get room for 4
    // units and end with 2.
    out.resize(ConvertRun(converter, data, size, out.data(), out.size()));
  } catch (...) {
    iconv_close(converter);
    throw;
  }
  iconv_close(converter);
}

}  // namespace

Text ConvertCodePage(unsigned codePage, const std::uint8_t* data, std::size_t size) {
  Text text;
  ConvertWithIconv(codePage, data, size, false, text);
  return text;
}

void ConvertCodePageInto(unsigned codePage, const std::uint8_t* data, std::size_t size, Text& out) {
  ConvertWithIconv(codePage, data, size, true, out);
}

bool IsSpace(TextUnit unit) { return IsC1Space(unit); }

bool GetFullPath(const Text& path, Text& fullPath) {
  if (path.empty()) return false;
  Text absolute;
  if (path[0] != u'/') {
    char cwd[PATH_MAX];
    if (getcwd(cwd, sizeof cwd) == nullptr) return false;
    absolute = TextFromUtf8(cwd) + u'/';
  }
  absolute += path;
  // Lexical resolution, as GetFullPathNameW does: "." and ".." only, no links.
  std::vector<Text> parts;
  std::size_t start = 0;
  while (start <= absolute.size()) {
    std::size_t slash = absolute.find(u'/', start);
    if (slash == Text::npos) slash = absolute.size();
    Text part = absolute.substr(start, slash - start);
    if (part == u"..") {
      // At the root there is nothing to remove, so "/../a" becomes "/a".
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != u".") {
      parts.push_back(part);
    }
    start = slash + 1;
  }
  Text result;
  for (const Text& part : parts) result += u'/' + part;
  // A trailing slash survives: "/a/./b/../c/" gives "/a/c/". When no part is left the result is
  // "/".
  if (result.empty() || absolute.back() == u'/') result += u'/';
  // Written last, so a failure leaves `fullPath` untouched.
  fullPath = result;
  return true;
}

std::vector<Text> ListFiles(const Text& directory, const Text& prefix, const Text& suffix) {
  std::vector<Text> names;
  const std::string dirName = directory.empty() ? std::string(".") : NativePath(directory);
  DIR* dir = opendir(dirName.c_str());
  // A directory that cannot be opened looks the same to the caller as one without matches.
  if (dir == nullptr) return names;
  while (dirent* entry = readdir(dir)) {
    const Text name = TextFromUtf8(entry->d_name);
    // Keeps prefix and suffix from overlapping and the subtraction below from wrapping: "ab" does
    // not match prefix "ab" with suffix "b".
    if (name.size() < prefix.size() + suffix.size()) continue;
    if (!EqualsIgnoringCase(TextView(name).substr(0, prefix.size()), prefix)) continue;
    if (!EqualsIgnoringCase(TextView(name).substr(name.size() - suffix.size()), suffix)) continue;
    struct stat info {};
    const std::string full = dirName + "/" + entry->d_name;
    // stat follows links, so a link to a directory and a dangling link are both left out.
    if (stat(full.c_str(), &info) != 0 || S_ISDIR(info.st_mode)) continue;
    names.push_back(name);
  }
  closedir(dir);
  // Orders by lowered unit values, not by a language's collation; a name that begins another comes
  // first. Names that differ only in case compare equal, and their mutual order is unspecified.
  std::sort(names.begin(), names.end(), [](const Text& a, const Text& b) {
    const std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
      const TextUnit x = LowerUnit(a[i]);
      const TextUnit y = LowerUnit(b[i]);
      if (x != y) return x < y;
    }
    return a.size() < b.size();
  });
  return names;
}

void LowerCase(Text& text) {
  for (TextUnit& unit : text) unit = LowerUnit(unit);
}

std::uint16_t UserLanguageId() {
  if (const std::uint16_t forced = g_languageOverride.load()) return forced;
  // The first variable that is set and not empty decides, even if no row knows it: LC_ALL=C gives
  // 0x0409 whatever LANG says.
  for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* value = std::getenv(variable);
    if (value && *value) return LanguageFromLocaleName(value);
  }
  return 0x0409;
}

// No system font settings to ask here: the face is the caller's to choose.
Text StatusBarFace() { return {}; }

Text SubstitutedFace(const Text& face) { return face; }

}  // namespace zorvi::platform
