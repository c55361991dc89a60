// draw_entry_bench [ROUNDS]: the rasteriser's cost of drawing a new entry, a
// two-line subtitle over a 1080p picture, for each text style in turn,
// alternating between the styles round by round so that they share the
// machine's state. Prints each style's median milliseconds per drawing and its
// ratio to the plain style. A Windows executable (GDI+): run it under Wine.
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "render/win32/subtitle_renderer.h"
#include "render/subtitle_settings.h"

namespace zorvi {
namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
constexpr int kDrawingsPerRound = 10;

struct Style {
  const char* name;
  std::int32_t textStyle;
  std::vector<double> msPerDrawing;
};

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

SubtitleEntry TwoLines() {
  SubtitleEntry entry;
  entry.start = 0;
  entry.end = 1000;
  const wchar_t* text =
      L"The lantern swung in the wind as they walked\nall the way down to the harbour";
  entry.text = text;
  return entry;
}

int Run(int rounds) {
  SubtitleSettings settings;
  InitSettings(settings);
  SetFontName(settings, L"Tahoma");
  Style styles[] = {
      {"plain", 0, {}}, {"outline", kTextStyleOutline, {}}, {"shadow", kTextStyleShadow, {}}};
  const SubtitleEntry entry = TwoLines();
  for (int round = 0; round < rounds; ++round) {
    for (Style& style : styles) {
      settings.TextStyle = style.textStyle;
      CSubtitleRenderer renderer(settings);
      renderer.DrawEntry(kWidth, kHeight, entry);  // warms the font caches
      const auto begin = std::chrono::steady_clock::now();
      for (int i = 0; i < kDrawingsPerRound; ++i) renderer.DrawEntry(kWidth, kHeight, entry);
      const std::chrono::duration<double, std::milli> spent =
          std::chrono::steady_clock::now() - begin;
      style.msPerDrawing.push_back(spent.count() / kDrawingsPerRound);
    }
  }
  const double plain = Median(styles[0].msPerDrawing);
  for (const Style& style : styles) {
    const double median = Median(style.msPerDrawing);
    std::printf("%-8s %7.2f ms per drawing, %.2f times plain\n", style.name, median,
                median / plain);
  }
  return 0;
}

}  // namespace
}  // namespace zorvi

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 15;
  return zorvi::Run(rounds);
}
