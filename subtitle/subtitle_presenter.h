// What is on screen. The presenter owns the track (the subtitle list), the
// lock that guards it, the viewer's delay, the fades and the frame times,
// and answers once per frame which entries to draw, how opaque each is,
// whether the picture changed and the span the frame covers. It holds the
// entries it shows by value, so that it knows them by what they are, not by
// where they stand in the track. Portable: whoever draws and composes (the
// output pin, a burn-in filter, the preview tool) asks it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <vector>

#include "platform/text.h"
#include "subtitle/due_entries.h"
#include "subtitle/fade_state.h"
#include "subtitle/subtitle_entry.h"
#include "subtitle/subtitle_list.h"

namespace zorvi {

// One frame spans 50 ms of media time, in 100 ns units.
inline constexpr std::int64_t kFrameUnits = 500000;
inline constexpr std::int64_t kUnitsPerMs = 10000;

// What the settings say of fading: the fades allowed (FadeMode) and the
// opacity of an entry that does not fade (Alpha).
struct FadeRules {
  std::int32_t fadeMode = kFadeBoth;
  int alpha = 255;
};

// An entry to draw and how.
struct PresentedEntry {
  const SubtitleEntry* entry = nullptr;
  FadeState fade = kFadeNone;  // the fade it is in, where the fade mode allows it
  int opacity = 0;             // 0 up to the rules' alpha
};

// The answer for one frame.
struct PresentedFrame {
  // The entries (or their texts) differ from the last frame's, or the last
  // picture was made void: they are to be drawn again.
  bool changed = false;
  // In the order they stack: by start, the earliest nearest its edge.
  std::vector<PresentedEntry> entries;
  std::int64_t start = 0;  // media time, 100 ns units
  std::int64_t stop = 0;
};

// An entry due at a time, by value, for those who draw on their own.
struct DueCopy {
  SubtitleEntry entry;
  FadeState fade = kFadeNone;
  int opacity = 0;
};

class CSubtitlePresenter {
 public:
  CSubtitlePresenter() = default;
  CSubtitlePresenter(const CSubtitlePresenter&) = delete;
  CSubtitlePresenter& operator=(const CSubtitlePresenter&) = delete;

  // Guards the track, the frame state and whatever the owner draws with
  // (the output pin's rasteriser and settings).
  std::mutex& Lock() { return lock_; }

  // These take the lock themselves.

  // Replaces the track with the file's entries; 0 when it cannot be read or
  // holds none. Reading runs without the lock, into a track of its own, so
  // that frames go on meanwhile; the lock is held only to swap it in, and the
  // old entries are freed after it. Of two loads at once the one that swaps
  // last stays.
  int LoadFile(const Text& path);
  // LoadFile of bytes in memory, read as `kind`.
  int LoadBytes(const std::uint8_t* data, std::size_t size, SubtitleFileKind kind);
  void SetLoadSliceBytes(std::size_t bytes);

  void Clear();

  // Adds an embedded stream's entry. `mediaNowMs`, given while the filter
  // runs, is the media time now: the entries that ended by then (on the
  // delayed clock) are dropped first. Throws std::bad_alloc, the entry not
  // added, when memory runs out.
  void AddEntry(const SubtitleEntry& entry, std::optional<std::uint32_t> mediaNowMs);

  // The viewer's delay: an entry shows that many ms later than its own times
  // (earlier when negative). The next frame decides afresh.
  void SetDelayMs(std::int32_t delayMs);

  // The entries due at a media time, copied, with their fades: the question
  // of anyone who draws frames of their own.
  std::vector<DueCopy> CopyDueAt(std::uint32_t mediaMs, const FadeRules& rules);

  // These need the lock held by the caller.

  // The next frame decides afresh and counts as changed.
  void Invalidate() { invalid_ = true; }
  // A new segment (or streaming started anew) at `segmentStart`: the frames
  // run on from there, and the next one decides afresh.
  void Restart(std::int64_t segmentStart);

  // Advances the frame by 50 ms and decides what it shows at media time
  // `mediaMs`. An entry set shown without fades while `running` makes the
  // frame span its own times instead: from the latest start among them to
  // the next change (the first end, or the next entry's appearance). The
  // answer's entries stay valid until the lock is released.
  const PresentedFrame& PresentFrame(std::uint32_t mediaMs, bool running, const FadeRules& rules);

  // The entries due at a media time, without touching the frame state.
  void FindDueAt(std::uint32_t mediaMs, const FadeRules& rules,
                 std::vector<PresentedEntry>& out) const;

  // The answer PresentFrame gave last.
  const PresentedFrame& Frame() const { return frame_; }
  std::int32_t DelayMs() const { return delayMs_; }
  const SubtitleList& Track() const { return track_; }
  // What the last frame showed.
  const std::vector<SubtitleEntry>& Shown() const { return shown_; }

 private:
  bool SameAsShown(const std::vector<PresentedEntry>& entries) const;
  void ShowOwnTimes(std::int64_t clock, std::uint32_t window);
  void SwapIn(SubtitleList& loaded);

  std::mutex lock_;
  SubtitleList track_;
  std::size_t loadSliceBytes_ = kDefaultSliceBytes;
  std::int32_t delayMs_ = 0;
  bool invalid_ = true;
  std::int64_t frameStart_ = 0;
  std::int64_t frameEnd_ = kFrameUnits;
  std::vector<SubtitleEntry> shown_;
  PresentedFrame frame_;
  mutable std::vector<DueEntry> due_;  // kept to spare an allocation a frame
};

}  // namespace zorvi
