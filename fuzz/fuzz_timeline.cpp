// The presenter and its track driven by fuzzed operations (entries added
// while the clock runs or not, at the bottom or the top, the viewer's delay,
// frames, clears), each compared with the plain model of the timeline
// (tests/support/timeline_model.h): the entries kept, the entry due by the
// single-entry rule, every entry on screen with its fade and opacity, and
// whether a frame changed.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <vector>

#include "subtitle/subtitle_presenter.h"
#include "tests/support/timeline_model.h"

using namespace zorvi;

namespace {

using CModel = test::CTimelineModel;

void CheckSame(const SubtitleList& list, const CModel& model) {
  if (list.Count() != static_cast<int>(model.entries.size())) std::abort();
  for (int i = 0; i < list.Count(); ++i) {
    const SubtitleEntry& a = list.Entry(i);
    const SubtitleEntry& b = model.entries[static_cast<std::size_t>(i)];
    if (a.start != b.start || a.end != b.end || a.text != b.text || a.colour != b.colour ||
        !SamePlace(a, b))
      std::abort();
    if (i > 0 && list.Entry(i - 1).start > a.start) std::abort();
  }
}

// Times from a small range collide often, which is where merging happens;
// the full range reaches the wrap-around at the top.
std::uint32_t ConsumeTime(FuzzedDataProvider& input) {
  return input.ConsumeBool() ? input.ConsumeIntegralInRange<std::uint32_t>(0, 40) * 250u
                             : input.ConsumeIntegral<std::uint32_t>();
}

// What the model says is on screen at media time `media`, as entries.
std::vector<SubtitleEntry> ModelShows(const CModel& model, std::uint32_t media, std::int32_t delay,
                                      const FadeRules& rules, std::vector<int>& opacities) {
  // The subtitle clock stops at the top of the millisecond range.
  const std::int64_t clock = std::min<std::int64_t>(std::int64_t{media} - delay, UINT32_MAX);
  std::vector<SubtitleEntry> shown;
  opacities.clear();
  for (const CModel::Due& due : model.DueAt(clock, rules.fadeMode != 0 ? kFadeLengthMs : 0)) {
    const SubtitleEntry& entry = model.entries[due.index];
    const FadeState fade = AllowedFade(due.zone, rules.fadeMode);
    opacities.push_back(FadeRampOpacity(fade, clock, entry.start, entry.end, rules.alpha));
    shown.push_back(entry);
  }
  return shown;
}

bool SameShown(const std::vector<PresentedEntry>& a, const std::vector<SubtitleEntry>& b,
               const std::vector<int>& opacities) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const SubtitleEntry& x = *a[i].entry;
    if (x.start != b[i].start || x.end != b[i].end || x.text != b[i].text || !SamePlace(x, b[i]))
      return false;
    if (a[i].opacity != opacities[i]) return false;
  }
  return true;
}

struct CFuzzRun {
  FuzzedDataProvider& input;
  CSubtitlePresenter presenter;
  CModel model;
  test::CManualPlayback playback;
  std::int32_t delay = 0;
  FadeRules rules;
  std::vector<SubtitleEntry> modelShown;
  bool modelInvalid = true;
  int operations = 0;

  void Add() {
    SubtitleEntry entry;
    entry.start = ConsumeTime(input);
    entry.end = input.ConsumeBool() ? entry.start + input.ConsumeIntegralInRange(0u, 3000u)
                                    : ConsumeTime(input);
    entry.colour = input.ConsumeBool() ? kNoColour : 0x00FF00;
    if (input.ConsumeIntegralInRange(0, 3) == 0) entry.alignment = 8;
    entry.text = Text(1, static_cast<TextUnit>(u'a' + operations % 26));
    std::optional<std::uint32_t> now;
    if (playback.running) now = playback.now;
    presenter.AddEntry(entry, now);
    // The model drops by the delayed clock, and nothing before its start.
    test::CManualPlayback delayed;
    const std::int64_t clock = std::int64_t{playback.now} - delay;
    delayed.running = playback.running && clock >= 0;
    delayed.now = static_cast<std::uint32_t>(std::clamp<std::int64_t>(clock, 0, UINT32_MAX));
    model.AddEntry(entry, delayed);
  }

  void Frame() {
    const std::uint32_t media = ConsumeTime(input);
    std::vector<int> opacities;
    const std::vector<SubtitleEntry> expected = ModelShows(model, media, delay, rules, opacities);
    std::lock_guard<std::mutex> lock(presenter.Lock());
    const PresentedFrame& frame = presenter.PresentFrame(media, playback.running, rules);
    if (!SameShown(frame.entries, expected, opacities)) std::abort();
    bool same = expected.size() == modelShown.size();
    for (std::size_t i = 0; same && i < expected.size(); ++i)
      same = expected[i].text == modelShown[i].text && expected[i].start == modelShown[i].start &&
             expected[i].end == modelShown[i].end && SamePlace(expected[i], modelShown[i]) &&
             expected[i].colour == modelShown[i].colour;
    if (frame.changed != (modelInvalid || !same)) std::abort();
    if (frame.stop <= frame.start) std::abort();
    modelShown = expected;
    modelInvalid = false;
    CheckSame(presenter.Track(), model);
  }

  void Step() {
    switch (input.ConsumeIntegralInRange(0, 7)) {
      case 0:
      case 1:
        Add();
        break;
      case 2:
        playback.running = input.ConsumeBool();
        playback.now = ConsumeTime(input);
        break;
      case 3:
      case 4:
        Frame();
        break;
      case 5: {
        std::lock_guard<std::mutex> lock(presenter.Lock());
        const std::uint32_t t = ConsumeTime(input);
        const std::uint32_t w = input.ConsumeBool() ? 300u : input.ConsumeIntegral<std::uint32_t>();
        const EntryMatch found = presenter.Track().FindEntryAt(t, w);
        const EntryMatch expected = model.FindEntryAt(t, w);
        if (found.index != expected.index || found.fade != expected.fade) std::abort();
        break;
      }
      case 6:
        delay = input.ConsumeIntegralInRange(-600000, 600000);
        presenter.SetDelayMs(delay);
        modelInvalid = true;
        rules.fadeMode = input.ConsumeIntegralInRange(0, 3);
        rules.alpha = input.ConsumeIntegralInRange(0, 255);
        break;
      case 7:
        if (input.ConsumeIntegralInRange(0, 15) == 0) {
          presenter.Clear();
          model.entries.clear();
          modelInvalid = true;
        }
        break;
    }
    std::lock_guard<std::mutex> lock(presenter.Lock());
    CheckSame(presenter.Track(), model);
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider input(data, size);
  CFuzzRun run{input};
  while (input.remaining_bytes() > 0 && ++run.operations < 2000) run.Step();
  return 0;
}
