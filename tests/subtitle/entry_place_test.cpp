// Where a file puts its lines: SubRip's {\anN}, SubStation's \an and legacy
// \a tags, and the Alignment and MarginV of SubStation styles, read into
// each entry's alignment and margin.
#include <gtest/gtest.h>

#include <string>

#include "subtitle/srt_reader.h"
#include "subtitle/ssa_reader.h"
#include "subtitle/tag_blocks.h"
#include "tests/support/test_files.h"

namespace zorvi {
namespace {

using test::T;
using test::Utf8;

// The first \an tag decides wherever it stands, even after another tag in its block. Removing a
// block is separate from obeying it: {\an0} and {\a6} place nothing, yet they vanish from the
// shown line. Braces without a backslash or without a closing brace are plain text and stay.
TEST(EntryPlaceTest, SubRipTakesTheFirstKeypadTag) {
  struct Case {
    const char* text;
    int alignment;
    const char* shown;
  };
  const Case kCases[] = {
      {"{\\an8}Top", 8, "Top"},
      {"{\\an1}Bottom left", 1, "Bottom left"},
      {"{\\an9}{\\an2}First wins", 9, "First wins"},
      {"Later {\\an7}in the text", 7, "Later in the text"},
      {"{\\b1\\an5}Inside a block", 5, "Inside a block"},
      {"{\\an0}Out of range", kAlignmentFromSettings, "Out of range"},
      {"{\\a6}Legacy is SubStation's", kAlignmentFromSettings, "Legacy is SubStation's"},
      {"{an8} no backslash, prose", kAlignmentFromSettings, "{an8} no backslash, prose"},
      {"{\\an8 unclosed", kAlignmentFromSettings, "{\\an8 unclosed"},
      {"Plain", kAlignmentFromSettings, "Plain"},
  };
  for (const Case& c : kCases) {
    SubtitleEntries entries;
    ReadSrt(T(std::string("1\n00:00:01,000 --> 00:00:02,000\n") + c.text + "\n"), entries);
    ASSERT_EQ(entries.size(), 1u) << c.text;
    EXPECT_EQ(entries[0].alignment, c.alignment) << c.text;
    // No SubRip row brings a margin, so it stays with the settings even when a tag gives an
    // alignment.
    EXPECT_EQ(entries[0].marginV, kMarginFromSettings) << c.text;
    EXPECT_EQ(Utf8(entries[0].text), c.shown) << c.text;
  }
}

TEST(EntryPlaceTest, SubStationTagsReadKeypadAndLegacyNumbers) {
  struct Case {
    const char* text;
    int alignment;
  };
  // Legacy 1 to 3 are the bottom row, as on the keypad. 5 to 7 are the top row, so 2 is added (6
  // gives 8), and 9 to 11 the middle, so 5 is taken off (10 gives 5). 4, 8 and 12 name no place
  // and give 0. \alpha must not be read as \a, nor \a12 as \a1.
  const Case kCases[] = {
      {"{\\an8}x", 8},
      {"{\\a1}x", 1},
      {"{\\a2}x", 2},
      {"{\\a3}x", 3},
      {"{\\a5}x", 7},
      {"{\\a6}x", 8},
      {"{\\a7}x", 9},
      {"{\\a9}x", 4},
      {"{\\a10}x", 5},
      {"{\\a11}x", 6},
      {"{\\a4}x", 0},
      {"{\\a8}x", 0},
      {"{\\alpha&H80&\\an3}x", 3},
      {"{\\a12}x", 0},
      {"x", 0},
  };
  for (const Case& c : kCases)
    EXPECT_EQ(BlockAlignment(T(c.text), kSubStationOverrides, true), c.alignment) << c.text;
}

// Stops after the Format line of the events, so a test adds just its Dialogue line. The expected
// margins are thousandths of PlayResY and change with it.
constexpr char kScript[] =
    "[Script Info]\n"
    "PlayResY: 720\n"
    "\n"
    "[V4+ Styles]\n"
    "Format: Name, Fontname, Fontsize, Alignment, MarginL, MarginR, MarginV\n"
    "Style: Default,Arial,20,2,10,10,36\n"
    "Style: Sign,Arial,20,8,10,10,72\n"
    "Style: *Left,Arial,20,4,10,10,0\n"
    "\n"
    "[Events]\n"
    "Format: Layer, Start, End, Style, Name, MarginL, MarginR, MarginV, Effect, Text\n";

// A MarginV of 0 in an event means that the style's margin applies, but 0 in a style is a real
// margin, as the "Left" row shows. Alignment and margin are settled apart: {\an1} over Sign turns
// 8 into 1 and keeps 100.
TEST(EntryPlaceTest, SubStationStylesPlaceTheirEvents) {
  struct Case {
    const char* event;  // after "Dialogue: 0,0:00:01.00,0:00:02.00,"
    int alignment;
    int marginV;  // per mille of the picture height
  };
  const Case kCases[] = {
      {"Default,,0,0,0,,Line", 2, 50},           // 36 of 720 lines
      {"Sign,,0,0,0,,Sign", 8, 100},             // 72 of 720
      {"Sign,,0,0,144,,Own margin", 8, 200},     // the event's own MarginV wins
      {"Left,,0,0,0,,Starred name", 4, 0},       // "*Left" matches "Left"
      {"Missing,,0,0,0,,No such style", 2, 50},  // falls back to Default
      {"Sign,,0,0,0,,{\\an1}Tag wins", 1, 100},
      {"Default,,0,0,0,,{\\a6}Legacy tag", 8, 50},
  };
  for (const Case& c : kCases) {
    SubtitleEntries entries;
    ReadSsa(T(std::string(kScript) + "Dialogue: 0,0:00:01.00,0:00:02.00," + c.event + "\n"),
            entries);
    ASSERT_EQ(entries.size(), 1u) << c.event;
    EXPECT_EQ(entries[0].alignment, c.alignment) << c.event;
    EXPECT_EQ(entries[0].marginV, c.marginV) << c.event;
  }
}

TEST(EntryPlaceTest, LegacyStylesAndScriptsWithoutStyles) {
  // [V4 Styles] numbers its alignments the legacy way; PlayResY defaults to 288.
  const char* legacy =
      "[V4 Styles]\n"
      "Format: Name, Alignment, MarginV\n"
      "Style: Default,6,28\n"
      "[Events]\n"
      "Format: Marked, Start, End, Style, Name, MarginL, MarginR, MarginV, Effect, Text\n"
      "Dialogue: Marked=0,0:00:01.00,0:00:02.00,Default,,0,0,0,,Top\n";
  SubtitleEntries entries;
  ReadSsa(T(legacy), entries);
  ASSERT_EQ(entries.size(), 1u);
  // Legacy 6 is top centre. Taken as a keypad number it would stay 6, the middle right.
  EXPECT_EQ(entries[0].alignment, 8);
  // 28 * 1000 / 288 is about 97.2, held as a whole number.
  EXPECT_EQ(entries[0].marginV, 97);  // 28 of 288 lines

  // No styles at all: the settings decide, as before.
  entries.clear();
  // This Format line has no Style or MarginV field either, so nothing in the script can place the
  // event. The list is emptied first so that the size check counts this script alone.
  ReadSsa(T("[Events]\nFormat: Start, End, Text\nDialogue: 0:00:01.00,0:00:02.00,Plain\n"),
          entries);
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].alignment, kAlignmentFromSettings);
  EXPECT_EQ(entries[0].marginV, kMarginFromSettings);
}

}  // namespace
}  // namespace zorvi
