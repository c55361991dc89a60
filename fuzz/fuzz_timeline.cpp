// AddEntry, FindEntryAt and Clear driven by fuzzed operations, each compared
// with the plain model of the timeline (tests/support/timeline_model.h).
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdlib>
#include <vector>

#include "subtitle/subtitle_list.h"
#include "tests/support/timeline_model.h"

using namespace zorvi;

namespace {

using CFuzzedPlayback = test::CManualPlayback;
using CModel = test::CTimelineModel;

void CheckSame(const SubtitleList& list, const CModel& model) {
  if (list.Count() != static_cast<int>(model.entries.size())) std::abort();
  if (list.CurrentIndex() != model.current) std::abort();
  if (list.CurrentIndex() < kSelectionInvalid) std::abort();
  for (int i = 0; i < list.Count(); ++i) {
    const SubtitleEntry& a = list.Entry(i);
    const SubtitleEntry& b = model.entries[static_cast<std::size_t>(i)];
    if (a.start != b.start || a.end != b.end || a.text != b.text || a.colour != b.colour)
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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider input(data, size);
  CFuzzedPlayback playback;
  SubtitleList list;
  list.SetPlaybackPosition(&playback);
  CModel model;
  int operations = 0;
  while (input.remaining_bytes() > 0 && ++operations < 2000) {
    switch (input.ConsumeIntegralInRange(0, 5)) {
      case 0:
      case 1: {
        SubtitleEntry entry;
        entry.start = ConsumeTime(input);
        entry.end = input.ConsumeBool() ? entry.start + input.ConsumeIntegralInRange(0u, 3000u)
                                        : ConsumeTime(input);
        entry.colour = input.ConsumeBool() ? kNoColour : 0x00FF00;
        entry.text = Text(1, static_cast<TextUnit>(u'a' + operations % 26));
        list.AddEntry(entry);
        model.AddEntry(entry, playback);
        break;
      }
      case 2:
        playback.running = input.ConsumeBool();
        playback.now = ConsumeTime(input);
        break;
      case 3: {
        std::lock_guard<std::mutex> lock(list.RenderLock());
        const std::uint32_t t = ConsumeTime(input);
        const std::uint32_t w = input.ConsumeBool() ? 300u : input.ConsumeIntegral<std::uint32_t>();
        const EntryMatch found = list.FindEntryAt(t, w);
        const EntryMatch expected = model.FindEntryAt(t, w);
        if (found.index != expected.index || found.fade != expected.fade) std::abort();
        if (found.index < -1 || found.index >= list.Count()) std::abort();
        break;
      }
      case 4: {
        // The pin's own frame step moves the selection.
        const int index = input.ConsumeIntegralInRange(-2, list.Count() - 1);
        std::lock_guard<std::mutex> lock(list.RenderLock());
        list.SetCurrentIndex(index);
        model.current = index;
        break;
      }
      case 5:
        if (input.ConsumeIntegralInRange(0, 15) == 0) {
          list.Clear();
          model.entries.clear();
          model.current = kSelectionInvalid;
        }
        break;
    }
    CheckSame(list, model);
  }
  return 0;
}
