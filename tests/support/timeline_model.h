// The subtitle timeline's rules written as literally as they read (removal
// one by one from the last entry, linear searches, every pair of entries
// compared): the oracle the timeline tests and the timeline fuzz target
// compare the track (SubtitleList) and FindDueEntries with.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "subtitle/due_entries.h"
#include "subtitle/subtitle_list.h"

namespace zorvi::test {

// A playback clock the test or fuzz target sets by hand.
struct CManualPlayback {
  bool running = false;
  std::uint32_t now = 0;
};

struct CTimelineModel {
  std::vector<SubtitleEntry> entries;

  std::size_t FirstNotBefore(std::uint32_t start) const {
    std::size_t i = 0;
    while (i < entries.size() && entries[i].start < start) ++i;
    return i;
  }

  // Drops what ended while the clock runs, then merges into the first entry
  // of the same start if it has the same end and place (while the text
  // fits), or inserts before the entries of the same start.
  void AddEntry(const SubtitleEntry& entry, const CManualPlayback& playback) {
    if (playback.running) {
      for (int k = static_cast<int>(entries.size()) - 1; k >= 0; --k) {
        if (entries[static_cast<std::size_t>(k)].end > playback.now) continue;
        entries.erase(entries.begin() + k);
      }
    }
    const std::size_t i = FirstNotBefore(entry.start);
    if (i < entries.size() && entries[i].start == entry.start && entries[i].end == entry.end &&
        SamePlace(entries[i], entry)) {
      if (entries[i].text.size() + 1 + entry.text.size() <= kMaxEntryTextUnits) {
        entries[i].text += u'\n';
        entries[i].text += entry.text;
      }
      return;
    }
    entries.insert(entries.begin() + static_cast<std::ptrdiff_t>(i), entry);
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

  // The rules of what is on screen at t with a fade window w, as they read:
  // an entry (whose end is after its start) is inside at t, or fading in
  // when it starts within w after t, or fading out when it ended within w
  // before t. Inside ones show. One fading in shows unless an entry at its
  // place that is inside or fading in ends before it starts. One fading out
  // shows unless an entry at its place that shows or fades out starts after
  // it ended. Indices into `entries`, in order, at most kMaxShownEntries.
  struct Due {
    std::size_t index;
    FadeState zone;
  };
  std::vector<Due> DueAt(std::int64_t t, std::uint32_t w) const {
    // Of the entries the window touches, only the last kMaxDueCandidates count.
    std::vector<std::size_t> touched;
    for (std::size_t i = 0; i < entries.size(); ++i)
      if (entries[i].start <= t + w && entries[i].end > t - w) touched.push_back(i);
    if (touched.size() > kMaxDueCandidates)
      touched.erase(touched.begin(), touched.end() - kMaxDueCandidates);
    std::vector<Due> candidates;
    for (const std::size_t i : touched) {
      const SubtitleEntry& e = entries[i];
      if (e.end <= e.start) continue;
      if (e.start <= t && t < e.end) {
        candidates.push_back({i, kFadeNone});
      } else if (t < e.start && e.start <= t + w) {
        candidates.push_back({i, kFadeIn});
      } else if (e.end <= t && t < std::int64_t{e.end} + w) {
        candidates.push_back({i, kFadeOut});
      }
    }
    const auto entry = [this, &candidates](std::size_t c) -> const SubtitleEntry& {
      return entries[candidates[c].index];
    };
    std::vector<bool> shows(candidates.size(), false);
    for (std::size_t i = 0; i < candidates.size(); ++i) {
      if (candidates[i].zone == kFadeOut) continue;
      shows[i] = true;
      if (candidates[i].zone != kFadeIn) continue;
      for (std::size_t k = 0; k < candidates.size(); ++k)
        if (k != i && candidates[k].zone != kFadeOut && SamePlace(entry(i), entry(k)) &&
            entry(k).end <= entry(i).start)
          shows[i] = false;
    }
    std::vector<Due> due;
    for (std::size_t i = 0; i < candidates.size(); ++i) {
      bool show = shows[i];
      if (candidates[i].zone == kFadeOut) {
        show = true;
        for (std::size_t k = 0; k < candidates.size(); ++k)
          if (k != i && (shows[k] || candidates[k].zone == kFadeOut) &&
              SamePlace(entry(i), entry(k)) && entry(k).start >= entry(i).end)
            show = false;
      }
      if (show && due.size() < kMaxShownEntries) due.push_back(candidates[i]);
    }
    return due;
  }
};

}  // namespace zorvi::test
