// zorvi_draw_timing: the time DrawEntry takes for a two-line 1080p entry with
// an outline, the heaviest drawing the filter does in ordinary use.
// Usage: zorvi_draw_timing [calls]
#include <windows.h>

#include <cstdio>
#include <cwchar>

#include "render/win32/settings_store.h"
#include "render/win32/subtitle_renderer.h"

namespace zorvi {
namespace {

struct TimingCase {
  const wchar_t* face;
  const wchar_t* text;
};

double MicrosecondsPerDraw(CSubtitleRenderer& renderer, const SubtitleEntry& entry, int calls) {
  for (int i = 0; i < 5; ++i) renderer.DrawEntry(1920, 1080, entry);  // warm the font caches
  LARGE_INTEGER frequency, begin, end;
  QueryPerformanceFrequency(&frequency);
  QueryPerformanceCounter(&begin);
  for (int i = 0; i < calls; ++i) renderer.DrawEntry(1920, 1080, entry);
  QueryPerformanceCounter(&end);
  return 1e6 * static_cast<double>(end.QuadPart - begin.QuadPart) /
         static_cast<double>(frequency.QuadPart) / calls;
}

}  // namespace
}  // namespace zorvi

int wmain(int argc, wchar_t** argv) {
  using namespace zorvi;
  const int calls = argc > 1 ? std::wcstol(argv[1], nullptr, 10) : 200;
  if (calls <= 0 || calls > 100000) {
    std::fprintf(stderr, "zorvi_draw_timing: calls must be 1 to 100000\n");
    return 2;
  }
  // The stored settings of whoever runs this must not change what is measured.
  SetSettingsKeyBase(L"Software\\Brenwick\\ZorviDrawTiming\\none");
  const TimingCase cases[] = {
      {L"Tahoma", L"Two lines of an ordinary subtitle,\nas a film shows them at 1080p."},
      {L"WenQuanYi Micro Hei", L"你还记得我们第一次来这儿吗？\n那时候这条街只有三个摊位。"},
  };
  for (const TimingCase& c : cases) {
    SubtitleSettings settings = StoredSettings();
    SetFontName(settings, c.face);
    settings.TextStyle = kTextStyleOutline;
    CSubtitleRenderer renderer(settings);
    SubtitleEntry entry;
    entry.text = c.text;
    const double us = MicrosecondsPerDraw(renderer, entry, calls);
    const SubtitleImageView view = renderer.View();
    std::printf(
        "DrawEntry 1920x1080, 2 lines, outline, %ls %d px, image %dx%d: %.0f us per call "
        "(%d calls)\n",
        c.face, FontPixelSize(1080, renderer.Settings().FontHeight), view.width, view.height, us,
        calls);
  }
  return 0;
}
