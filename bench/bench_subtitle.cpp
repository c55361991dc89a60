// Reading a long subtitle file: parsing 100,000 entries of SubRip and of ASS,
// loading them from disk, and finding the entry due among them. A memchr scan
// for line breaks over the same bytes is the yardstick for the readers.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "bench/bench_scripts.h"
#include "subtitle/subtitle_list.h"
#include "subtitle/text_decoding.h"

#include <unistd.h>

namespace zorvi {
namespace {

using bench::AssBytes;
using bench::kEntries;
using bench::SrtBytes;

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
  CLoadedList() { list_.ParseText(Decode(SrtBytes()), SubtitleFileKind::kSrt); }
  const SubtitleList& List() const { return list_; }

 private:
  SubtitleList list_;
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
