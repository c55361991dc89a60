// zorvi_load_memory SHAPE MIB [PATH]: writes a subtitle file of about MIB
// mebibytes in the given shape, loads it as the filter does (LoadFile) and
// prints the peak memory of the load per byte of file. Natively the peak is
// the resident set's high-water mark, on Windows the process's peak working
// set, both counting the file's bytes read into memory; each is the peak minus the
// figure just before the load. Windows also gives its peak pagefile usage
// (private commit), though Wine reports the current usage there.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/platform.h"
#include "subtitle/subtitle_list.h"

#if defined(_WIN32)
#include <windows.h>
#include <psapi.h>
#else
#include <sys/resource.h>
#include <unistd.h>
#endif

namespace zorvi {
namespace {

struct MemoryFigures {
  std::uint64_t current = 0;     // resident (working set) now
  std::uint64_t peak = 0;        // its high-water mark
  std::uint64_t commit = 0;      // private commit now (Windows only)
  std::uint64_t peakCommit = 0;  // its high-water mark (Windows only)
};

#if defined(_WIN32)
MemoryFigures ReadMemory() {
  PROCESS_MEMORY_COUNTERS counters{};
  counters.cb = sizeof counters;
  GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters);
  return {counters.WorkingSetSize, counters.PeakWorkingSetSize, counters.PagefileUsage,
          counters.PeakPagefileUsage};
}
#else
MemoryFigures ReadMemory() {
  MemoryFigures figures;
  long pages = 0, resident = 0;
  if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(statm, "%ld %ld", &pages, &resident) != 2) resident = 0;
    std::fclose(statm);
  }
  figures.current = static_cast<std::uint64_t>(resident) * sysconf(_SC_PAGESIZE);
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  figures.peak = static_cast<std::uint64_t>(usage.ru_maxrss) * 1024u;
  return figures;
}
#endif

std::string Time(unsigned ms, char separator) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%02u:%02u:%02u%c%03u", ms / 3600000u, ms / 60000u % 60u,
                ms / 1000u % 60u, separator, ms % 1000u);
  return buffer;
}

// The bytes of entry `i` of a file of the shape; empty when the shape has a
// header only (its first call, i = -1) or is unknown.
std::string Piece(const std::string& shape, long i) {
  const unsigned start = static_cast<unsigned>(i % 1000000) * 3000u;
  static const std::string kChinese = "\xE5\xA4\x9C\xE5\xB8\x82\xE8\xBF\x98\xE5\xBC\x80";
  static const std::string kGbk = "\xD2\xB9\xCA\xD0\xBB\xB9\xBF\xAA";  // the same four in GBK
  const std::string line =
      "The quick brown fox jumps over the lazy dog, number " + std::to_string(i);
  if (shape == "srt" || shape == "gbk") {
    if (i < 0) return "";
    const std::string chinese = shape == "gbk" ? kGbk : kChinese;
    return std::to_string(i + 1) + "\r\n" + Time(start, ',') + " --> " + Time(start + 2500u, ',') +
           "\r\n" + (i % 2 ? chinese + " " : "") + line + "\r\n\r\n";
  }
  if (shape == "ass") {
    if (i < 0)
      return "[Script Info]\r\nScriptType: v4.00+\r\n\r\n[Events]\r\nFormat: Layer, Start, End, "
             "Style, Name, MarginL, MarginR, MarginV, Effect, Text\r\n";
    return "Dialogue: 0," + Time(start, '.').substr(1, 10) + "," +
           Time(start + 2500u, '.').substr(1, 10) + ",Default,,0,0,0,," +
           (i % 2 ? kChinese + " " : "") + line + "\r\n";
  }
  if (shape == "tiny") return i < 0 ? "" : "0:0:1,\na\n\n";  // the smallest entries there are
  if (shape == "line") return i < 0 ? "1\n00:00:01,000 --> 00:00:02,000\n" : std::string(4096, 'x');
  return "";
}

// The shape's file of about `bytes` bytes, written piece by piece so that
// making it costs no memory of its own. Returns the bytes written.
std::uint64_t WriteFile(const std::string& path, const std::string& shape, std::uint64_t bytes) {
  FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return 0;
  std::string header = Piece(shape, -1);
  std::uint64_t written = 0;
  std::string chunk = header;
  for (long i = 0; written + chunk.size() < bytes; ++i) {
    chunk += Piece(shape, i);
    if (chunk.size() >= (1u << 20)) {
      written += std::fwrite(chunk.data(), 1, chunk.size(), file);
      chunk.clear();
    }
  }
  written += std::fwrite(chunk.data(), 1, chunk.size(), file);
  std::fclose(file);
  return written;
}

std::string DefaultPath(const std::string& shape) {
#if defined(_WIN32)
  char base[MAX_PATH];
  GetTempPathA(MAX_PATH, base);
  return std::string(base) + "zorvi-load-memory." + (shape == "ass" ? "ass" : "srt");
#else
  const char* base = std::getenv("TMPDIR");
  return std::string(base && *base ? base : "/tmp") + "/zorvi-load-memory-" +
         std::to_string(getpid()) + (shape == "ass" ? ".ass" : ".srt");
#endif
}

int Run(int argc, char** argv) {
  if (argc < 3 || Piece(argv[1], 0).empty()) {
    std::fprintf(stderr, "usage: %s srt|gbk|ass|tiny|line MIB [PATH]\n", argv[0]);
    return 2;
  }
  const std::string shape = argv[1];
  const std::string path = argc > 3 ? argv[3] : DefaultPath(shape);
  const std::uint64_t bytes = WriteFile(path, shape, std::strtoull(argv[2], nullptr, 10) << 20);
#if !defined(_WIN32)
  if (shape == "gbk") platform::SetLegacyCharset("GBK");
#endif
  SubtitleList list;
  const MemoryFigures before = ReadMemory();
  const auto started = std::chrono::steady_clock::now();
  const int count = list.LoadFile(Text(path.begin(), path.end()));
  const auto took = std::chrono::steady_clock::now() - started;
  const MemoryFigures after = ReadMemory();
  std::remove(path.c_str());
  const double size = static_cast<double>(bytes);
  const auto perByte = [size](std::uint64_t peak, std::uint64_t base) {
    return peak > base ? static_cast<double>(peak - base) / size : 0.0;
  };
  std::printf(
      "%s: %llu bytes, %d entries, %lld ms; peak resident %.2f B per file byte", shape.c_str(),
      static_cast<unsigned long long>(bytes), count,
      static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(took).count()),
      perByte(after.peak, before.current));
#if defined(_WIN32)
  std::printf(", PeakPagefileUsage %.2f B per file byte", perByte(after.peakCommit, before.commit));
#endif
  std::printf("\n");
  return 0;
}

}  // namespace
}  // namespace zorvi

int main(int argc, char** argv) { return zorvi::Run(argc, argv); }
