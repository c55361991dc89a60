// What the filter costs while a film plays: media time played through a real
// graph (paced source, paced renderer model, audio sink) with a subtitle that
// changes every 2 s, once with the filter in the audio path and once without
// it. The difference of the process CPU times, per second of playback, is the
// filter's share. Under Wine each run's total varies by a few tenths of a
// second, so the two are played alternately a few times and the least CPU
// time of each is compared.
//
// Usage: filter_cpu_bench.exe [seconds of media time, default 60] [rounds, default 3]
#include <windows.h>
#include <control.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "render/win32/settings_store.h"
#include "tests/filter/filter_graph_fixture.h"
#include "tests/support/test_files.h"

namespace zorvi::test {
namespace {

double ProcessCpuSeconds() {
  FILETIME created, exited, kernel, user;
  GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user);
  auto seconds = [](const FILETIME& time) {
    return ((static_cast<ULONGLONG>(time.dwHighDateTime) << 32) | time.dwLowDateTime) / 1e7;
  };
  return seconds(kernel) + seconds(user);
}

std::string SubtitleEvery2Seconds(int seconds) {
  std::string srt;
  for (int i = 0; i * 2 < seconds; ++i) {
    char entry[128];
    std::snprintf(entry, sizeof entry,
                  "%d\n00:%02d:%02d,000 --> 00:%02d:%02d,800\nLine %d of the film\n\n", i + 1,
                  i * 2 / 60, i * 2 % 60, i * 2 / 60, i * 2 % 60 + 1, i);
    srt += entry;
  }
  return srt;
}

// Plays `seconds` of media time; the CPU seconds the process spent on it.
double PlayCpuSeconds(const CTempDirectory& dir, int seconds, bool withFilter) {
  FilterGraphOptions options;
  options.source = AudioVideoSource(dir.PathOf("film.avi"));
  options.source.paced = true;
  options.source.duration = seconds * 10000000LL;
  options.renderer->renderer.paced = true;
  options.renderer->renderer.recordData = RecordData::kTimesOnly;
  options.sink.renderer.paced = true;
  options.sink.renderer.recordData = RecordData::kTimesOnly;
  options.withFilter = withFilter;
  CFilterGraph graph(options);
  if (FAILED(graph.Result())) {
    std::fprintf(stderr, "graph: 0x%08lx\n", static_cast<unsigned long>(graph.Result()));
    std::exit(1);
  }
  // Linking, loading the file and starting the graph are paid once, not per
  // second of playback.
  graph.Pause();
  Sleep(500);
  const double before = ProcessCpuSeconds();
  graph.Run();
  graph.Sink()->WaitForEndOfStream(0, (seconds + 30) * 1000);
  const double spent = ProcessCpuSeconds() - before;
  graph.Stop();
  if (withFilter && graph.Renderer()->Samples(1).empty()) {
    std::fprintf(stderr, "no overlay frames reached the renderer\n");
    std::exit(1);
  }
  return spent;
}

}  // namespace
}  // namespace zorvi::test

int main(int argc, char** argv) {
  using namespace zorvi::test;
  const int seconds = argc > 1 ? std::atoi(argv[1]) : 60;
  const int rounds = argc > 2 ? std::atoi(argv[2]) : 3;
  if (seconds <= 0 || rounds <= 0) {
    std::fprintf(stderr, "usage: filter_cpu_bench [seconds of media time] [rounds]\n");
    return 2;
  }
  CComScope com;
  zorvi::SetSettingsKeyBase(L"Software\\ZorviBench\\FilterCpu");
  CTempDirectory dir;
  dir.Write("film.srt", SubtitleEvery2Seconds(seconds));
  double without = 1e9;
  double with = 1e9;
  for (int round = 0; round < rounds; ++round) {
    without = std::min(without, PlayCpuSeconds(dir, seconds, false));
    with = std::min(with, PlayCpuSeconds(dir, seconds, true));
  }
  RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\ZorviBench");
  const double share = (with - without) / seconds;
  std::printf("media time played:            %d s, %d rounds each\n", seconds, rounds);
  std::printf("CPU without the filter:       %.3f s\n", without);
  std::printf("CPU with the filter:          %.3f s\n", with);
  std::printf("filter CPU per second played: %.2f ms (%.2f%% of one core)\n", share * 1000,
              share * 100);
  return 0;
}
