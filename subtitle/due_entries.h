// Which entries of a track are on screen at a time: every entry that covers
// it, and with fades those within the fade length of their start or end,
// unless a neighbour at the same place takes over (the next line does not
// fade in over the line before it, nor the last one out under the next).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "subtitle/fade_state.h"
#include "subtitle/subtitle_entry.h"
#include "subtitle/subtitle_list.h"

namespace zorvi {

// More entries than these at one time come only from hostile files: what is
// looked at, and what is shown, stays bounded.
inline constexpr std::size_t kMaxDueCandidates = 256;
inline constexpr std::size_t kMaxShownEntries = 32;

// An entry due at a time and where the time lies: inside it (kFadeNone),
// before its start (kFadeIn) or after its end (kFadeOut).
struct DueEntry {
  const SubtitleEntry* entry = nullptr;
  FadeState zone = kFadeNone;
};

// The entries due at `time` (ms on the track's clock, negative before its
// start) with a fade window of `window` ms (0: no fades), in track order:
// by start, which is the order they stack in, earliest nearest the edge.
// Entries whose end is not after their start are never due. Valid while the
// track is unchanged.
void FindDueEntries(const SubtitleList& track, std::int64_t time, std::uint32_t window,
                    std::vector<DueEntry>& due);

}  // namespace zorvi
