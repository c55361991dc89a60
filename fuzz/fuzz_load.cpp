// A subtitle file as a film's folder might hold one, through the whole load:
// written to disk, read and decoded as its bytes decide (UTF-16, UTF-8, the
// legacy code page as GBK), parsed and listed. A small input makes a large
// file by repeating its body, so the bounds show whether the memory and the
// entries of a load stay proportional to the file.
//
// The load decodes and reads a slice at a time: it must make the entries of
// the whole text, also with slices of a few bytes.
//
// Input: byte 0 the kind (.srt, .ass, .txt); byte 1 the form (the bytes as
// they are, behind a UTF-8 mark, or as UTF-16 behind its mark with the units
// the bytes stand for) and, above it, the small slice's bytes; bytes 2-3
// the repetitions less one (little-endian); byte 4 the head's length; the
// head; the body, repeated.
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "fuzz/fuzz_units.h"
#include "fuzz/subtitle_fuzz_check.h"

using namespace zorvi;

namespace {

constexpr std::size_t kMaxFileBytes = std::size_t{256} << 10;
std::string g_directory;

void RemoveDirectory() {
  for (const char* name : {"/case.srt", "/case.ass", "/case.txt"})
    unlink((g_directory + name).c_str());
  rmdir(g_directory.c_str());
}

std::string Utf16Bytes(const Text& text) {
  std::string bytes;
  for (const TextUnit unit : text) {
    bytes += static_cast<char>(unit & 0xFF);
    bytes += static_cast<char>(unit >> 8);
  }
  return bytes;
}

// The file's bytes: the head, then the body as often as asked or as fits.
std::string FileBytes(int form, const std::uint8_t* head, std::size_t headSize,
                      const std::uint8_t* body, std::size_t bodySize, std::size_t repetitions) {
  std::string mark, headBytes, bodyBytes;
  if (form == 2) {
    mark = "\xFF\xFE";
    Text units;
    fuzz::AppendFuzzedUnits(head, headSize, units);
    headBytes = Utf16Bytes(units);
    units.clear();
    fuzz::AppendFuzzedUnits(body, bodySize, units);
    bodyBytes = Utf16Bytes(units);
  } else {
    if (form == 1) mark = "\xEF\xBB\xBF";
    headBytes.assign(reinterpret_cast<const char*>(head), headSize);
    bodyBytes.assign(reinterpret_cast<const char*>(body), bodySize);
  }
  std::string bytes = mark + headBytes;
  for (std::size_t i = 0; i < repetitions && bytes.size() + bodyBytes.size() <= kMaxFileBytes; ++i)
    bytes += bodyBytes;
  return bytes.substr(0, kMaxFileBytes);
}

bool WriteFile(const std::string& path, const std::string& bytes) {
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  const bool written = write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
  close(fd);
  return written;
}

bool SameEntries(const SubtitleList& a, const SubtitleList& b) {
  if (a.Count() != b.Count()) return false;
  for (int i = 0; i < a.Count(); ++i) {
    const SubtitleEntry& x = a.Entry(i);
    const SubtitleEntry& y = b.Entry(i);
    if (x.start != y.start || x.end != y.end || x.colour != y.colour || x.bold != y.bold ||
        x.italic != y.italic || x.text != y.text)
      return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::InitializeReaderTarget();
  const char* base = std::getenv("TMPDIR");
  std::string pattern = std::string(base && *base ? base : "/tmp") + "/zorvi-fuzz-load-XXXXXX";
  if (mkdtemp(pattern.data()) == nullptr) std::abort();
  g_directory = pattern;
  std::atexit(RemoveDirectory);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 5) return 0;
  static const char* const kNames[] = {"/case.srt", "/case.ass", "/case.txt"};
  const std::string path = g_directory + kNames[data[0] % 3];
  const std::size_t repetitions = 1 + (data[2] | data[3] << 8);
  const std::size_t headSize = std::min<std::size_t>(data[4], size - 5);
  const std::string bytes = FileBytes(data[1] % 3, data + 5, headSize, data + 5 + headSize,
                                      size - 5 - headSize, repetitions);
  if (!WriteFile(path, bytes)) std::abort();

  SubtitleList list;
  int count = 0;
  {
    const fuzz::CHeapPeak peak;
    count = list.LoadFile(Text(path.begin(), path.end()));
    // No byte of a file makes more than one unit of its text.
    fuzz::CheckHeapPeak(peak, bytes.size());
  }
  fuzz::CheckFilledList(list, count, bytes.size());

  SubtitleList sliced;
  sliced.SetLoadSliceBytes(1 + data[1] / 3 % 32);
  const Text pathText(path.begin(), path.end());
  if (sliced.LoadFile(pathText) != count) std::abort();
  Text text;
  DecodeSubtitleBytes(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(), text);
  SubtitleList whole;
  whole.ParseText(text, KindFromPath(pathText));
  if (!SameEntries(list, whole) || !SameEntries(sliced, whole)) std::abort();
  return 0;
}
