// The subtitle timeline's rules written as literally as they read (removal
// one by one from the last entry, linear searches): the oracle the timeline
// tests and the timeline fuzz target compare SubtitleList with.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "subtitle/subtitle_list.h"

namespace zorvi::test {

// A playback position the test or fuzz target sets by hand.
class CManualPlayback : public IPlaybackPosition {
 public:
  bool IsRunning() const override { return running; }
  std::uint32_t CurrentTimeMs() const override { return now; }
  bool running = false;
  std::uint32_t now = 0;
};

struct CTimelineModel {
  std::vector<SubtitleEntry> entries;
  int current = kSelectionInvalid;
  bool shownTextChanged = false;

  std::size_t FirstNotBefore(std::uint32_t start) const {
    std::size_t i = 0;
    while (i < entries.size() && entries[i].start < start) ++i;
    return i;
  }

  // Drops what ended while the clock runs, then merges into an entry of the
  // same times (while the text fits) or inserts before the later starts.
  void AddEntry(const SubtitleEntry& entry, const IPlaybackPosition& playback) {
    if (playback.IsRunning()) {
      for (int k = static_cast<int>(entries.size()) - 1; k >= 0; --k) {
        if (entries[static_cast<std::size_t>(k)].end > playback.CurrentTimeMs()) continue;
        entries.erase(entries.begin() + k);
        if (current >= k) --current;
      }
    }
    const std::size_t i = FirstNotBefore(entry.start);
    if (i < entries.size() && entries[i].start == entry.start && entries[i].end == entry.end) {
      if (entries[i].text.size() + 1 + entry.text.size() <= kMaxEntryTextUnits) {
        entries[i].text += u'\n';
        entries[i].text += entry.text;
      }
      if (current == static_cast<int>(i)) shownTextChanged = true;
      return;
    }
    entries.insert(entries.begin() + static_cast<std::ptrdiff_t>(i), entry);
    if (current >= static_cast<int>(i)) ++current;
  }

  EntryMatch FindEntryAt(std::uint32_t t, std::uint32_t w) const {
    const std::size_t qi = FirstNotBefore(t);
    const SubtitleEntry* q = qi < entries.size() ? &entries[qi] : nullptr;
    const SubtitleEntry* p = qi > 0 ? &entries[qi - 1] : nullptr;
    const int qIndex = static_cast<int>(qi);
    if (q && q->start <= t && t < q->end) return {qIndex, kFadeNone};
    if (p && p->start <= t && t < p->end) return {qIndex - 1, kFadeNone};
    if (w == 0) return {};
    if (q && std::uint64_t{t} + w >= q->start) return {qIndex, kFadeIn};
    if (p && t < std::uint64_t{p->end} + w) return {qIndex - 1, kFadeOut};
    return {};
  }
};

}  // namespace zorvi::test
