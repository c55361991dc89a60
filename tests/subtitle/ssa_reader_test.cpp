#include "subtitle/ssa_reader.h"

#include <gtest/gtest.h>

#include "tests/support/test_files.h"

namespace zorvi {
namespace {

using test::T;
using test::Utf8;

TEST(ParseSsaColourTest, ReadsBgrOrder) {
  EXPECT_EQ(ParseSsaColour(T("0000FF")), 0x0000FF);  // red
  EXPECT_EQ(ParseSsaColour(T("00ffff")), 0x00FFFF);  // yellow
  EXPECT_EQ(ParseSsaColour(T("123456")), 0x123456);
  EXPECT_EQ(ParseSsaColour(T("FF0000&}")), 0xFF0000);
  EXPECT_EQ(ParseSsaColour(T("FFFF&}")), kNoColour);
  EXPECT_EQ(ParseSsaColour(T("FFF")), kNoColour);
}

TEST(ApplySsaTagsTest, TurnsEscapesIntoBreaksAndRemovesOverrides) {
  struct Case {
    const char* input;
    const char* text;
    std::int32_t colour;
  };
  const Case kCases[] = {
      {"{\\c&H0000FF&}Red", "Red", 0x0000FF},
      {"{\\c&H00FFFF&}Yellow", "Yellow", 0x00FFFF},
      {"{\\c&HFF00&}Short", "Short", kNoColour},  // fewer than six digits
      {"{\\c&H0}", "", kNoColour},                // text shorter than 11
      {"Word {\\c&H0000FF&}later", "Word later", kNoColour},
      {"Line1\\NLine2", "Line1\nLine2", kNoColour},
      {"Line1\\nLine2", "Line1\nLine2", kNoColour},
      {"A\\hB", "A B", kNoColour},
      {"\\\\N", "\\\n", kNoColour},
      {"end\\", "end\\", kNoColour},
      {"{\\i1}Italic{\\i0} {\\pos(10,20)}text", "Italic text", kNoColour},
      {"{\\r}Text", "\nText", kNoColour},
      {"x{\\r}Text", "xText", kNoColour},
      {"{\\b1}{\\c&H0000FF&}Second block", "Second block", 0x0000FF},
      {"{\\r}{\\c&H0000FF&}Text", "\nText", kNoColour},
      {"{unclosed", "{unclosed", kNoColour},
      {"a}b{c}d", "a}bd", kNoColour},
      {"{}{}", "", kNoColour},
      {"", "", kNoColour},
      // Drawing commands, from \p with a non-zero scale to \p0 or the end, are no text.
      {"{\\p1}m 0 0 l 100 0 100 100{\\p0}", "", kNoColour},
      {"{\\p1}m 0 0 l 100 0 100 100{\\p0}After", "After", kNoColour},
      {"Sign{\\p1}m 0 0 l 1 1", "Sign", kNoColour},
      {"{\\an7\\p4}m 0 0{\\p0\\an5}A{\\p1}b 1 1{\\p0}B", "AB", kNoColour},
      {"{\\p1}m 0 0\\Nl 1 1{\\p0}x", "x", kNoColour},
      {"{\\p1}m 0 0 {unclosed", "", kNoColour},
      {"{\\p1}m {comment}0 0{\\p}bare ends it", "bare ends it", kNoColour},
      {"{\\pos(1,2)}kept{\\pbo5} too", "kept too", kNoColour},
      {"{\\p0}text", "text", kNoColour},
      // A drawing is nothing visible, so a colour after it still opens the text.
      {"{\\p1}m 0 0{\\p0}{\\c&H0000FF&}Red", "Red", 0x0000FF},
  };
  for (const Case& c : kCases) {
    Text text = T(c.input);
    std::int32_t colour = kNoColour;
    ApplySsaTags(text, colour);
    EXPECT_EQ(Utf8(text), c.text) << c.input;
    EXPECT_EQ(colour, c.colour) << c.input;
  }
}

const char kAssFormat[] =
    "Format: Layer, Start, End, Style, Name, MarginL, MarginR, MarginV, Effect, Text\n";
const char kSsaFormat[] =
    "Format: Marked, Start, End, Style, Name, MarginL, MarginR, MarginV, Effect, Text\n";

struct Expected {
  std::uint32_t start;
  std::uint32_t end;
  const char* text;
  std::int32_t colour;
};

void ExpectEntries(const std::string& input, const std::vector<Expected>& expected) {
  SubtitleEntries entries;
  ReadSsa(T(input), entries);
  ASSERT_EQ(entries.size(), expected.size()) << input;
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(entries[i].start, expected[i].start) << input << " entry " << i;
    EXPECT_EQ(entries[i].end, expected[i].end) << input << " entry " << i;
    EXPECT_EQ(Utf8(entries[i].text), expected[i].text) << input << " entry " << i;
    EXPECT_EQ(entries[i].colour, expected[i].colour) << input << " entry " << i;
    EXPECT_EQ(entries[i].bold | entries[i].italic, 0) << input << " entry " << i;
  }
}

TEST(ReadSsaTest, ReadsDialogueByFormatFields) {
  const std::string events = "[Events]\n";
  const std::string hello = "Dialogue: 0,0:00:01.00,0:00:03.50,Default,,0,0,0,,Hello, world\n";
  ExpectEntries(events + kAssFormat + hello, {{1000, 3500, "Hello, world", kNoColour}});
  ExpectEntries(events + kSsaFormat + hello, {{1000, 3500, "Hello, world", kNoColour}});
  // Fields are found by name; only the last field may hold commas.
  ExpectEntries(events + "Format: Text, End, Start\nDialogue: Hi, there,0:00:02.00,0:00:01.00\n",
                {});
  ExpectEntries(events + "Format: End, Start, Text\nDialogue: 0:00:02.00,0:00:01.00,Hi, there\n",
                {{1000, 2000, "Hi, there", kNoColour}});
  // Before any Format line nothing can be read; after one, everything is.
  ExpectEntries(events + hello + kAssFormat + hello, {{1000, 3500, "Hello, world", kNoColour}});
  // A time without fraction drops the event.
  ExpectEntries(events + kAssFormat + "Dialogue: 0,0:00:01,0:00:02.00,Default,,0,0,0,,x\n", {});
  // Too few fields.
  ExpectEntries(events + kAssFormat + "Dialogue: 0,0:00:01.00,0:00:02.00,Default\n", {});
  // A Format line without Text.
  ExpectEntries(events + "Format: Start, End\nDialogue: 0:00:01.00,0:00:02.00\n", {});
  // Comments and other event kinds are not dialogue.
  ExpectEntries(events + kAssFormat + "Comment: 0,0:00:01.00,0:00:02.00,Default,,0,0,0,,c\n", {});
  // The text field keeps its commas and loses only its outer white space.
  ExpectEntries(events + kAssFormat + "Dialogue: 0,0:00:01.00,0:00:02.00,D,,0,0,0,, a , b \n",
                {{1000, 2000, "a , b", kNoColour}});
  ExpectEntries(
      events + kAssFormat + "Dialogue: 0,0:00:01.00,0:00:02.00,D,,0,0,0,,{\\c&H00FFFF&}One\\NTwo\n",
      {{1000, 2000, "One\nTwo", 0x00FFFF}});
  // A sign drawn with vector commands leaves only its text.
  ExpectEntries(events + kAssFormat +
                    "Dialogue: 0,0:00:01.00,0:00:02.00,D,,0,0,0,,{\\p1}m 0 0 l 100 0 100 100 l 0 "
                    "100{\\p0}{\\pos(10,20)}Exit\n",
                {{1000, 2000, "Exit", kNoColour}});
}

// Faults of real files: an event that starts before the film shows from 0,
// as players show it; control characters (DOS's end-of-file mark) are no
// text; a colon before the milliseconds is read as players read it.
TEST(ReadSsaTest, RecoversEventsOfCommonFaults) {
  const struct {
    const char* why;
    const char* dialogue;
    std::vector<Expected> expected;
  } kCases[] = {
      {"negative start",
       "0,-0:00:01.50,0:00:02.00,D,,0,0,0,,Early",
       {{0, 2000, "Early", kNoColour}}},
      {"negative end", "0,0:00:01.00,-0:00:02.00,D,,0,0,0,,Never", {}},
      {"colon milliseconds",
       "0,0:00:01:500,0:00:02:250,D,,0,0,0,,Colon",
       {{1500, 2250, "Colon", kNoColour}}},
      {"frames", "0,0:00:01:15,0:00:02:00,D,,0,0,0,,Frames", {}},
      {"end-of-file mark after the text",
       "0,0:00:01.00,0:00:02.00,D,,0,0,0,,Bye\x1A",
       {{1000, 2000, "Bye", kNoColour}}},
      {"controls inside the text",
       "0,0:00:01.00,0:00:02.00,D,,0,0,0,,A\x01\x02"
       "B",
       {{1000, 2000, "AB", kNoColour}}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.why);
    const std::string file =
        std::string("[Events]\n") + kAssFormat + "Dialogue: " + c.dialogue + "\r\n\x1A";
    ExpectEntries(file, c.expected);
    EXPECT_EQ(CountSsaEntries(T(file)), c.expected.size());
  }
}

TEST(ReadSsaTest, OnlyTheEventsSectionCounts) {
  const std::string hello = "Dialogue: 0,0:00:01.00,0:00:03.50,Default,,0,0,0,,Hi\n";
  // No section header yet.
  ExpectEntries(std::string(kAssFormat) + hello, {});
  // The ASS styles header, like the SSA one, begins the styles, whose lines are no events.
  ExpectEntries(std::string("[Script Info]\n[V4+ Styles]\n") + kAssFormat + hello, {});
  ExpectEntries(std::string("[Events]\n[V4+ Styles]\n") + kAssFormat + hello, {});
  // Other headers leave the section as it was.
  ExpectEntries(std::string("[Events]\n[Fonts]\n") + kAssFormat + hello,
                {{1000, 3500, "Hi", kNoColour}});
  // Section names are matched case-sensitively, as prefixes of the line.
  ExpectEntries(std::string("[events]\n") + kAssFormat + hello, {});
  ExpectEntries(std::string("  [Events] ; comment\n") + kAssFormat + hello,
                {{1000, 3500, "Hi", kNoColour}});
  // A styles section after the events ends them.
  ExpectEntries(std::string("[Events]\n[V4 Styles]\n") + kAssFormat + hello, {});
  // Events after an ASS styles header with its own Format line are read in full.
  ExpectEntries(std::string("[Script Info]\n[V4+ Styles]\nFormat: Name, Fontname\n"
                            "Style: Default,Arial\n\n[Events]\n") +
                    kAssFormat + hello + hello,
                {{1000, 3500, "Hi", kNoColour}, {1000, 3500, "Hi", kNoColour}});
}

}  // namespace
}  // namespace zorvi
