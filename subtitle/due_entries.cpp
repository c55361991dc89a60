#include "subtitle/due_entries.h"

#include <algorithm>

namespace zorvi {
namespace {

FadeState ZoneOf(const SubtitleEntry& entry, std::int64_t time) {
  if (entry.start <= time && time < entry.end) return kFadeNone;
  return time < entry.start ? kFadeIn : kFadeOut;
}

// A fading-in entry waits while an entry at its place that ends before it
// starts is on screen or fading in itself: one line follows the other.
bool FadeInWaits(const std::vector<DueEntry>& candidates, std::size_t i) {
  const SubtitleEntry& x = *candidates[i].entry;
  for (std::size_t k = 0; k < candidates.size(); ++k) {
    const SubtitleEntry& y = *candidates[k].entry;
    if (k != i && candidates[k].zone != kFadeOut && SamePlace(x, y) && y.end <= x.start)
      return true;
  }
  return false;
}

// A fading-out entry gives way to any entry at its place that starts after
// it ended and is shown or fading out itself.
bool FadeOutGivesWay(const std::vector<DueEntry>& candidates, const std::vector<bool>& shown,
                     std::size_t i) {
  const SubtitleEntry& x = *candidates[i].entry;
  for (std::size_t k = 0; k < candidates.size(); ++k) {
    const SubtitleEntry& z = *candidates[k].entry;
    const bool present = shown[k] || candidates[k].zone == kFadeOut;
    if (k != i && present && SamePlace(x, z) && z.start >= x.end) return true;
  }
  return false;
}

}  // namespace

void FindDueEntries(const SubtitleList& track, std::int64_t time, std::uint32_t window,
                    std::vector<DueEntry>& due) {
  due.clear();
  std::vector<const SubtitleEntry*> found;
  found.reserve(16);
  track.CollectOverlapping(time + window, time - window, found, kMaxDueCandidates);
  std::vector<DueEntry> candidates;
  candidates.reserve(found.size());
  for (const SubtitleEntry* entry : found)
    if (entry->end > entry->start) candidates.push_back({entry, ZoneOf(*entry, time)});

  // Fading out is decided last: it gives way only to entries really shown.
  std::vector<bool> shown(candidates.size());
  for (std::size_t i = 0; i < candidates.size(); ++i)
    shown[i] = candidates[i].zone == kFadeNone ||
               (candidates[i].zone == kFadeIn && !FadeInWaits(candidates, i));
  std::vector<bool> fadingOut(candidates.size());
  for (std::size_t i = 0; i < candidates.size(); ++i)
    fadingOut[i] = candidates[i].zone == kFadeOut && !FadeOutGivesWay(candidates, shown, i);
  for (std::size_t i = 0; i < candidates.size() && due.size() < kMaxShownEntries; ++i)
    if (shown[i] || fadingOut[i]) due.push_back(candidates[i]);
}

}  // namespace zorvi
