// Reading a long subtitle file: parsing 100,000 entries of SubRip and of ASS,
// loading them from disk, and finding the entry due among them. A memchr scan
// for line breaks over the same bytes is the yardstick for the readers.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "subtitle/subtitle_list.h"
#include "subtitle/text_decoding.h"

#include <unistd.h>

namespace zorvi {
namespace {

constexpr int kEntries = 100000;

std::string FormatTime(std::uint32_t ms, char separator, int fractionDigits) {
  char buffer[32];
  if (fractionDigits == 3) {
    std::snprintf(buffer, sizeof buffer, "%02u:%02u:%02u%c%03u", ms / 3600000u, ms / 60000u % 60u,
                  ms / 1000u % 60u, separator, ms % 1000u);
  } else {
    std::snprintf(buffer, sizeof buffer, "%u:%02u:%02u%c%02u", ms / 3600000u, ms / 60000u % 60u,
                  ms / 1000u % 60u, separator, ms % 1000u / 10u);
  }
  return buffer;
}

// Lines of ordinary length, some in Chinese, some with tags, some two lines.
std::string LineOf(int i) {
  switch (i % 4) {
    case 0:
      return "The quick brown fox jumps over the lazy dog, number " + std::to_string(i);
    case 1:
      return "\xE5\xA4\x9C\xE5\xB8\x82\xE8\xBF\x98\xE5\xBC\x80\xE7\x9D\x80\xE5\x90\x97\xEF\xBC\x9F "
             "\xE7\xAC\xAC " +
             std::to_string(i);
    case 2:
      return "<i>Whispering</i> in the rain";
    default:
      return "First of two lines";
  }
}

std::string MakeSrt() {
  std::string srt;
  for (int i = 0; i < kEntries; ++i) {
    const std::uint32_t start = static_cast<std::uint32_t>(i) * 3000u;
    srt += std::to_string(i + 1) + "\r\n" + FormatTime(start, ',', 3) + " --> " +
           FormatTime(start + 2500u, ',', 3) + "\r\n" + LineOf(i) + "\r\n";
    if (i % 4 == 3) srt += "and the second one\r\n";
    srt += "\r\n";
  }
  return srt;
}

std::string MakeAss() {
  std::string ass =
      "[Script Info]\r\nScriptType: v4.00+\r\n\r\n[V4+ Styles]\r\nFormat: Name, Fontname\r\n"
      "Style: Default,Arial\r\n\r\n[Events]\r\n"
      "Format: Layer, Start, End, Style, Name, MarginL, MarginR, MarginV, Effect, Text\r\n";
  for (int i = 0; i < kEntries; ++i) {
    const std::uint32_t start = static_cast<std::uint32_t>(i) * 3000u;
    std::string text = LineOf(i);
    if (i % 4 == 2) text = "{\\c&H00FFFF&}" + text;
    if (i % 4 == 3) text += "\\Nand the second one";
    ass += "Dialogue: 0," + FormatTime(start, '.', 2) + "," + FormatTime(start + 2500u, '.', 2) +
           ",Default,,0,0,0,," + text + "\r\n";
  }
  return ass;
}

const std::string& SrtBytes() {
  static const std::string bytes = MakeSrt();
  return bytes;
}

const std::string& AssBytes() {
  static const std::string bytes = MakeAss();
  return bytes;
}

Text Decode(const std::string& bytes) {
  Text text;
  DecodeSubtitleBytes(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(), text);
  return text;
}

// The bytes as a file in the temporary directory, removed at exit.
class CBenchFile {
 public:
  CBenchFile(const std::string& name, const std::string& bytes) {
    const char* base = std::getenv("TMPDIR");
    path_ = std::string(base && *base ? base : "/tmp") + "/zorvi-bench-" +
            std::to_string(getpid()) + "-" + name;
    FILE* file = std::fopen(path_.c_str(), "wb");
    if (file) {
      std::fwrite(bytes.data(), 1, bytes.size(), file);
      std::fclose(file);
    }
  }
  ~CBenchFile() { std::remove(path_.c_str()); }
  Text Path() const {
    return Utf8ToText(reinterpret_cast<const std::uint8_t*>(path_.data()), path_.size());
  }

 private:
  std::string path_;
};

// The yardstick: finding every line break of the same bytes with memchr.
void ScanLines(benchmark::State& state, const std::string& bytes) {
  for (auto _ : state) {
    std::size_t lines = 0;
    const char* p = bytes.data();
    const char* end = p + bytes.size();
    while (const void* found = std::memchr(p, '\n', static_cast<std::size_t>(end - p))) {
      ++lines;
      p = static_cast<const char*>(found) + 1;
    }
    benchmark::DoNotOptimize(lines);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}

void BM_MemchrScanSrt(benchmark::State& state) { ScanLines(state, SrtBytes()); }
BENCHMARK(BM_MemchrScanSrt)->Unit(benchmark::kMillisecond);

void BM_MemchrScanAss(benchmark::State& state) { ScanLines(state, AssBytes()); }
BENCHMARK(BM_MemchrScanAss)->Unit(benchmark::kMillisecond);

void ParseBenchmark(benchmark::State& state, const std::string& bytes, SubtitleFileKind kind) {
  const Text text = Decode(bytes);
  SubtitleList list;
  std::lock_guard<std::mutex> lock(list.RenderLock());
  for (auto _ : state) {
    if (list.ParseText(text, kind) != kEntries) state.SkipWithError("wrong entry count");
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
  state.counters["entries"] = kEntries;
}

void BM_ParseSrt(benchmark::State& state) {
  ParseBenchmark(state, SrtBytes(), SubtitleFileKind::kSrt);
}
BENCHMARK(BM_ParseSrt)->Unit(benchmark::kMillisecond);

void BM_ParseAss(benchmark::State& state) {
  ParseBenchmark(state, AssBytes(), SubtitleFileKind::kSsa);
}
BENCHMARK(BM_ParseAss)->Unit(benchmark::kMillisecond);

void LoadBenchmark(benchmark::State& state, const std::string& name, const std::string& bytes) {
  const CBenchFile file(name, bytes);
  SubtitleList list;
  for (auto _ : state) {
    if (list.LoadFile(file.Path()) != kEntries) state.SkipWithError("wrong entry count");
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}

void BM_LoadSrtFile(benchmark::State& state) { LoadBenchmark(state, "long.srt", SrtBytes()); }
BENCHMARK(BM_LoadSrtFile)->Unit(benchmark::kMillisecond);

void BM_LoadAssFile(benchmark::State& state) { LoadBenchmark(state, "long.ass", AssBytes()); }
BENCHMARK(BM_LoadAssFile)->Unit(benchmark::kMillisecond);

// A list of the long SubRip file, locked as the output pin holds it.
class CLoadedList {
 public:
  CLoadedList() : lock_(list_.RenderLock()) {
    list_.ParseText(Decode(SrtBytes()), SubtitleFileKind::kSrt);
  }
  const SubtitleList& List() const { return list_; }

 private:
  SubtitleList list_;
  std::lock_guard<std::mutex> lock_;
};

// Times spread over the whole file, inside entries, in gaps and in fade zones:
// the worst case, as every search starts cold.
void BM_FindEntryAtRandom(benchmark::State& state) {
  const CLoadedList loaded;
  std::vector<std::uint32_t> times(4096);
  std::uint32_t seed = 12345;
  for (std::uint32_t& t : times) {
    seed = seed * 1664525u + 1013904223u;
    t = seed % (kEntries * 3000u);
  }
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(loaded.List().FindEntryAt(times[i++ & 4095], 300));
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FindEntryAtRandom);

// Playback: one query per 50 ms frame, moving forward through the file.
void BM_FindEntryAtPlayback(benchmark::State& state) {
  const CLoadedList loaded;
  std::uint32_t now = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(loaded.List().FindEntryAt(now, 300));
    now = (now + 50u) % (kEntries * 3000u);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FindEntryAtPlayback);

}  // namespace
}  // namespace zorvi

BENCHMARK_MAIN();
