// Loading the same 100,000-event ASS script from its bytes: ours, decoding
// and parsing a slice at a time as a file load does after reading the file,
// against libass's ass_read_memory, in alternating rounds of one run. Prints
// each one's time and peak heap (every malloc of the process counted,
// libass's included) and our share of libass's figures. A figure, not a test.
#include <ass/ass.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

#include "bench/bench_scripts.h"
#include "bench/counting_malloc.h"
#include "bench/thread_time.h"
#include "subtitle/subtitle_list.h"

namespace zorvi {
namespace {

constexpr int kRounds = 15;

using bench::ThreadMs;

struct Measure {
  std::vector<double> ms;
  std::vector<std::int64_t> peakBytes;
  double MedianMs() const {
    std::vector<double> sorted = ms;
    std::sort(sorted.begin(), sorted.end());
    return sorted[sorted.size() / 2];
  }
  std::int64_t MaxPeak() const { return *std::max_element(peakBytes.begin(), peakBytes.end()); }
};

// Times `load` and takes the heap's peak above what was in use before it;
// `release` then frees what it made, untimed.
template <typename Load, typename Release>
void Run(Measure& measure, Load load, Release release) {
  bench::ResetHeapPeak();
  const std::int64_t before = bench::HeapInUse();
  const double start = ThreadMs();
  auto made = load();
  const double stop = ThreadMs();
  measure.peakBytes.push_back(bench::HeapPeak() - before);
  measure.ms.push_back(stop - start);
  release(made);
}

// The load of the bytes as LoadFile makes it once the file is read: decoded
// and parsed a slice at a time. `kept` is what the list holds afterwards.
int LoadOurs(const std::string& bytes, SubtitleList& list, std::int64_t& kept) {
  const std::int64_t before = bench::HeapInUse();
  const int count = list.LoadBytes(reinterpret_cast<const std::uint8_t*>(bytes.data()),
                                   bytes.size(), SubtitleFileKind::kSsa);
  kept = bench::HeapInUse() - before;
  return count;
}

void Quiet(int, const char*, va_list, void*) {}

double MiB(std::int64_t bytes) { return static_cast<double>(bytes) / (1024.0 * 1024.0); }

int Main() {
  const std::string& bytes = bench::AssBytes();
  ASS_Library* library = ass_library_init();
  if (library == nullptr) return 1;
  ass_set_message_cb(library, Quiet, nullptr);
  Measure ours, theirs;
  std::int64_t kept = 0;
  const auto runOurs = [&] {
    Run(
        ours,
        [&] {
          auto* list = new SubtitleList;
          if (LoadOurs(bytes, *list, kept) != bench::kEntries)
            std::fprintf(stderr, "ours: wrong count\n");
          return list;
        },
        [](SubtitleList* list) { delete list; });
  };
  const auto runTheirs = [&] {
    // Its own copy, made before the count starts, should libass write into it.
    std::string copy = bytes;
    Run(
        theirs,
        [&] {
          ASS_Track* track = ass_read_memory(library, copy.data(), copy.size(), nullptr);
          if (track == nullptr || track->n_events != bench::kEntries)
            std::fprintf(stderr, "libass: wrong count\n");
          return track;
        },
        [](ASS_Track* track) { ass_free_track(track); });
  };
  runOurs();  // warming up, not counted
  runTheirs();
  ours = Measure();
  theirs = Measure();
  for (int round = 0; round < kRounds; ++round) {
    if (round % 2 == 0) {
      runOurs();
      runTheirs();
    } else {
      runTheirs();
      runOurs();
    }
  }
  ass_library_done(library);
  const double timeShare = ours.MedianMs() / theirs.MedianMs();
  const double heapShare =
      static_cast<double>(ours.MaxPeak()) / static_cast<double>(theirs.MaxPeak());
  std::printf("ASS script of %d events, %.1f MiB, %d alternating rounds, median thread CPU time:\n",
              bench::kEntries, MiB(static_cast<std::int64_t>(bytes.size())), kRounds);
  std::printf("  zorvi  LoadBytes        %8.1f ms   peak heap %7.1f MiB\n", ours.MedianMs(),
              MiB(ours.MaxPeak()));
  std::printf("         of which the list keeps %.1f MiB\n", MiB(kept));
  std::printf("  libass ass_read_memory  %8.1f ms   peak heap %7.1f MiB\n", theirs.MedianMs(),
              MiB(theirs.MaxPeak()));
  std::printf(
      "  zorvi / libass: time %.2f (target 0.50 or less), peak heap %.2f (target 1.00 or less)\n",
      timeShare, heapShare);
  return 0;
}

}  // namespace
}  // namespace zorvi

int main() { return zorvi::Main(); }
