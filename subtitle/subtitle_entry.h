// One timed subtitle, as the readers produce it and the output pin shows it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/text.h"

namespace zorvi {

// Colour of an entry that takes the configured text colour.
inline constexpr std::int32_t kNoColour = -1;

// The most UTF-16 units one entry's text keeps, whoever makes it (the file
// readers, an embedded stream, merging). Far above any real subtitle, it
// bounds what a hostile file or stream can make one entry cost to hold and draw.
inline constexpr std::size_t kMaxEntryTextUnits = 4096;

// Of an entry's source, tags included, the readers take no more than this
// before the tags go; what is left is then cut to kMaxEntryTextUnits. Room
// for a sign drawn in a long run of drawing commands before its words, so
// that the ceiling applies to what is shown; a source cut here is cut again
// before any block it leaves open.
inline constexpr std::size_t kMaxEntrySourceUnits = std::size_t{1} << 20;

// Where an entry goes when its file says nothing: the settings' position and margin.
inline constexpr std::uint8_t kAlignmentFromSettings = 0;
inline constexpr std::int16_t kMarginFromSettings = -1;

// The largest vertical margin an entry may ask for, per mille of the picture height.
inline constexpr std::int16_t kMaxEntryMargin = 1000;

struct SubtitleEntry {
  std::uint32_t start = 0;  // ms of media time at which it shows
  std::uint32_t end = 0;    // ms at which it goes (exclusive)
  std::uint8_t bold = 0;    // on top of the configured style
  std::uint8_t italic = 0;
  // The place fills two bytes the flags left free, so that an entry stays
  // as small as it was: a file of a million entries holds them all at once.
  // Where the file puts it: 1 to 9 as on a numeric keypad (1 bottom left, 2
  // bottom centre, 5 middle, 8 top centre), or kAlignmentFromSettings.
  std::uint16_t alignment : 4 = kAlignmentFromSettings;
  // Distance from its edge, per mille of the picture height, or kMarginFromSettings.
  std::int16_t marginV : 12 = kMarginFromSettings;
  std::int32_t colour = kNoColour;  // 0x00BBGGRR, or kNoColour
  Text text;                        // lines separated by LF, tags removed
};

static_assert(sizeof(SubtitleEntry) <= 16 + sizeof(Text), "the place takes no room of its own");

// Entries that share a place on screen stack into each other; others do not.
inline bool SamePlace(const SubtitleEntry& a, const SubtitleEntry& b) {
  return a.alignment == b.alignment && a.marginV == b.marginV;
}

using SubtitleEntries = std::vector<SubtitleEntry>;

}  // namespace zorvi
