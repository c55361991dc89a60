// 100,000 entries of an embedded stream added one by one as the input pin
// adds them, with the clock running: in time order behind the clock, and
// ahead of the clock in time order, in reverse and shuffled, the rounds of
// each shape alternating in one run. Prints the time per entry and the
// reverse order's multiple of the order in time. A figure, not a test.
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <random>
#include <string>
#include <vector>

#include "bench/thread_time.h"
#include "subtitle/subtitle_presenter.h"
#include "subtitle/text_decoding.h"

namespace zorvi {
namespace {

constexpr std::uint32_t kEntries = 100000;
constexpr int kRounds = 3;

using bench::ThreadMs;

struct Shape {
  const char* name;
  std::vector<SubtitleEntry> entries;
  bool followClock;  // the clock at each entry's start, else at 0
  std::vector<double> nsPerEntry;
};

std::vector<SubtitleEntry> InTimeOrder() {
  std::vector<SubtitleEntry> entries(kEntries);
  for (std::uint32_t i = 0; i < kEntries; ++i) {
    entries[i].start = i * 3000u;
    entries[i].end = i * 3000u + 2500u;
    const std::string line = "Line " + std::to_string(i) + " of the embedded stream";
    entries[i].text = Utf8ToText(reinterpret_cast<const std::uint8_t*>(line.data()), line.size());
  }
  return entries;
}

double AddAll(const Shape& shape) {
  // Running all along: each entry drops those ended by the clock.
  CSubtitlePresenter presenter;
  const double start = ThreadMs();
  for (const SubtitleEntry& entry : shape.entries)
    presenter.AddEntry(entry, shape.followClock ? entry.start : 0u);
  return (ThreadMs() - start) * 1e6 / kEntries;
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

int Main() {
  std::vector<SubtitleEntry> reversed = InTimeOrder();
  std::reverse(reversed.begin(), reversed.end());
  std::vector<SubtitleEntry> shuffled = InTimeOrder();
  std::shuffle(shuffled.begin(), shuffled.end(), std::mt19937(12345));
  std::vector<Shape> shapes = {{"in order, behind the clock", InTimeOrder(), true, {}},
                               {"in order, ahead of the clock", InTimeOrder(), false, {}},
                               {"reverse, ahead of the clock", reversed, false, {}},
                               {"shuffled, ahead of the clock", shuffled, false, {}}};
  for (int round = 0; round < kRounds; ++round)
    for (Shape& shape : shapes) shape.nsPerEntry.push_back(AddAll(shape));
  std::printf(
      "%u embedded entries added one by one, clock running, median thread CPU time of %d rounds:\n",
      kEntries, kRounds);
  for (const Shape& shape : shapes)
    std::printf("  %-30s %9.3f us an entry\n", shape.name, Median(shape.nsPerEntry) / 1000.0);
  const double reverseShare = Median(shapes[2].nsPerEntry) / Median(shapes[1].nsPerEntry);
  std::printf("  reverse / in order, both ahead of the clock: %.2f (target 2.00 or less)\n",
              reverseShare);
  return 0;
}

}  // namespace
}  // namespace zorvi

int main() { return zorvi::Main(); }
