/*
 * Works out, frame by frame, which entries of the track are due, with their fades, opacities and
 * the frame's times. A load fills a list of its own and swaps it in under the lock, while a
 * streamed entry goes straight into the track. PresentFrame compares what is due with value copies
 * of what it showed last. Swaps, a new delay and a restart set `invalid_` to force a change;
 * AddEntry leaves it alone, because the comparison finds what an added, merged or dropped entry
 * altered on screen.
 */
#include "subtitle/subtitle_presenter.h"

#include <algorithm>
#include <limits>

#include "subtitle/subtitle_delay.h"

namespace zorvi {
namespace {

bool SameEntry(const SubtitleEntry& a, const SubtitleEntry& b) {
  return a.start == b.start && a.end == b.end && a.bold == b.bold && a.italic == b.italic &&
         a.colour == b.colour && SamePlace(a, b) && a.text == b.text;
}

std::uint32_t WindowOf(const FadeRules& rules) { return rules.fadeMode != 0 ? kFadeLengthMs : 0; }

}  // namespace

int CSubtitlePresenter::LoadFile(const Text& path) {
  SubtitleList loaded;  // before the lock: the old entries go after it
  {
    std::lock_guard<std::mutex> lock(lock_);
    loaded.SetLoadSliceBytes(loadSliceBytes_);
  }
  const int count = loaded.LoadFile(path);
  SwapIn(loaded);
  return count;
}

int CSubtitlePresenter::LoadBytes(const std::uint8_t* data, std::size_t size,
                                  SubtitleFileKind kind) {
  SubtitleList loaded;
  {
    std::lock_guard<std::mutex> lock(lock_);
    loaded.SetLoadSliceBytes(loadSliceBytes_);
  }
  const int count = loaded.LoadBytes(data, size, kind);
  SwapIn(loaded);
  return count;
}

// Afterwards `loaded` holds the old entries, which the caller destroys once this lock is released.
// A load that failed swaps in an empty list, so the old track goes then too.
void CSubtitlePresenter::SwapIn(SubtitleList& loaded) {
  std::lock_guard<std::mutex> lock(lock_);
  track_.Swap(loaded);
  invalid_ = true;
}

void CSubtitlePresenter::SetLoadSliceBytes(std::size_t bytes) {
  std::lock_guard<std::mutex> lock(lock_);
  loadSliceBytes_ = bytes;
}

void CSubtitlePresenter::Clear() {
  SubtitleList emptied;  // the entries are freed after the lock
  // Must stay below `emptied`: locals are destroyed in reverse order, so the lock is released
  // before the old entries are freed.
  std::lock_guard<std::mutex> lock(lock_);
  track_.Swap(emptied);
  invalid_ = true;
}

void CSubtitlePresenter::AddEntry(const SubtitleEntry& entry,
                                  std::optional<std::uint32_t> mediaNowMs) {
  std::lock_guard<std::mutex> lock(lock_);
  if (mediaNowMs) {
    // On the delayed clock: an entry goes once its delayed end has passed.
    const std::int64_t now = SubtitleClockMs(*mediaNowMs, delayMs_);
    // With a delay of 2000 ms, media time 500 gives -1500, which the unsigned cast would turn into
    // 4294965796, dropping nearly every entry.
    if (now >= 0)
      track_.DropEndedBy(static_cast<std::uint32_t>(
          std::min<std::int64_t>(now, std::numeric_limits<std::uint32_t>::max())));
  }
  track_.AddEntry(entry);
}

void CSubtitlePresenter::SetDelayMs(std::int32_t delayMs) {
  std::lock_guard<std::mutex> lock(lock_);
  delayMs_ = delayMs;
  invalid_ = true;
}

std::vector<DueCopy> CSubtitlePresenter::CopyDueAt(std::uint32_t mediaMs, const FadeRules& rules) {
  std::lock_guard<std::mutex> lock(lock_);
  std::vector<PresentedEntry> due;
  FindDueAt(mediaMs, rules, due);
  std::vector<DueCopy> copies;
  copies.reserve(due.size());
  for (const PresentedEntry& shown : due)
    copies.push_back({*shown.entry, shown.fade, shown.opacity});
  return copies;
}

void CSubtitlePresenter::Restart(std::int64_t segmentStart) {
  // PresentFrame advances before it answers, so its next regular frame starts at segmentStart +
  // 500000.
  frameStart_ = segmentStart;
  frameEnd_ = segmentStart + kFrameUnits;
  invalid_ = true;
}

void CSubtitlePresenter::FindDueAt(std::uint32_t mediaMs, const FadeRules& rules,
                                   std::vector<PresentedEntry>& out) const {
  const std::int64_t clock = SubtitleClockMs(mediaMs, delayMs_);
  // `due_` is scratch space shared by all callers, so even this const method needs the lock.
  FindDueEntries(track_, clock, WindowOf(rules), due_);
  out.clear();
  for (const DueEntry& due : due_) {
    const FadeState fade = AllowedFade(due.zone, rules.fadeMode);
    const int opacity = FadeRampOpacity(fade, clock, due.entry->start, due.entry->end, rules.alpha);
    out.push_back({due.entry, fade, opacity});
  }
}

const PresentedFrame& CSubtitlePresenter::PresentFrame(std::uint32_t mediaMs, bool running,
                                                       const FadeRules& rules) {
  frameStart_ = frameEnd_;
  frameEnd_ = frameStart_ + kFrameUnits;
  FindDueAt(mediaMs, rules, frame_.entries);
  // Only the entries are compared: a change of fade or opacity alone leaves `changed` false.
  frame_.changed = invalid_ || !SameAsShown(frame_.entries);
  if (frame_.changed) {
    // If a copy throws, `shown_` is left incomplete, and the flag makes the next frame start over.
    invalid_ = true;  // until the copies are all made
    shown_.clear();
    for (const PresentedEntry& entry : frame_.entries) shown_.push_back(*entry.entry);
    invalid_ = false;
    const bool steady =
        std::all_of(frame_.entries.begin(), frame_.entries.end(),
                    [](const PresentedEntry& entry) { return entry.fade == kFadeNone; });
    if (running && steady && !frame_.entries.empty())
      ShowOwnTimes(SubtitleClockMs(mediaMs, delayMs_), WindowOf(rules));
  }
  frame_.start = frameStart_;
  frame_.stop = frameEnd_;
  return frame_;
}

// The span of the entries on screen: from the latest start among them to the
// first of their ends, or to the moment the next entry appears before that.
void CSubtitlePresenter::ShowOwnTimes(std::int64_t clock, std::uint32_t window) {
  std::int64_t latestStart = 0;
  std::int64_t change = std::numeric_limits<std::int64_t>::max();
  for (const PresentedEntry& shown : frame_.entries) {
    latestStart = std::max<std::int64_t>(latestStart, shown.entry->start);
    change = std::min<std::int64_t>(change, shown.entry->end);
  }
  const auto isShown = [this](const SubtitleEntry* entry) {
    return std::any_of(frame_.entries.begin(), frame_.entries.end(),
                       [entry](const PresentedEntry& shown) { return shown.entry == entry; });
  };
  for (int i = track_.FirstStartingAfter(clock); i < track_.Count(); ++i) {
    const SubtitleEntry& next = track_.Entry(i);
    if (next.start >= change) break;
    // Pointers can be compared here because `frame_.entries` was just filled from this same track
    // under the lock.
    if (next.end <= next.start || isShown(&next)) continue;
    change = std::min<std::int64_t>(change, std::int64_t{next.start} - window);
    break;
  }
  // The window can pull `change` back too far: latest start 2000, next entry at 2100 and window
  // 200 give 1900, so the 50 ms frame stands.
  if (change <= latestStart) return;
  // Back from subtitle time to media time: a span of 2000 to 3300 ms with a delay of 500 becomes
  // 25000000 to 38000000 units.
  frameStart_ = (latestStart + delayMs_) * kUnitsPerMs;
  frameEnd_ = (change + delayMs_) * kUnitsPerMs;
}

// Compares position by position, so the same entries in another stacking order count as a change.
bool CSubtitlePresenter::SameAsShown(const std::vector<PresentedEntry>& entries) const {
  if (entries.size() != shown_.size()) return false;
  for (std::size_t i = 0; i < entries.size(); ++i)
    if (!SameEntry(*entries[i].entry, shown_[i])) return false;
  return true;
}

}  // namespace zorvi
