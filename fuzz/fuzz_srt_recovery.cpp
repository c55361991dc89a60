// The SubRip reader on the faults of real files. The bytes serve twice: as a
// file, decoded as one is and read, where counting must agree with reading;
// and as the plan of entries written with faults chosen per entry (no blank
// line between entries, blank lines after the time line or inside the text,
// no sequence number, whole seconds, lines of digits, override blocks and
// drawings, any line break, numbers followed by blank lines, time lines that
// cannot be read, drawings far beyond the ceiling, credits after the last
// entry), where every entry must come back as planned, with no tag text.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "subtitle/srt_reader.h"
#include "subtitle/text_decoding.h"

using namespace zorvi;

namespace {

struct PlannedEntry {
  std::uint32_t start = 0;
  std::uint32_t end = 0;
  bool wholeStart = false, wholeEnd = false;
  bool number = false, blankAfterTime = false, blankInside = false, blankAfter = false;
  bool blankAfterNumber = false;  // number, blank lines, time line
  int broken = -1;                // a time line that cannot be read, from kBrokenTimeLines
  bool longRun = false;           // a drawing far beyond any ceiling before its words
  std::vector<std::string> lines;
};

// Text lines that are never time lines nor blank, among them digits and blocks.
const char* const kLines[] = {
    "Hello",
    "2024",
    "3",
    "0",
    "{\\an8}Top",
    "{\\pos(190,230)}Here",
    "{\\fs16\\an5}Both",
    "{\\p1}m 0 0 l 100 0 100 100{\\p0}",
    "{\\p1}m 0 0",
    "{\\p0}after",
    "<i>Italic</i>",
    "<font color=\"#00ff00\">Green",
    "a {b} c",
    "{\\unclosed",
    "1 2",
    "--> arrow",
    "-1",
    "12.5",
    "<b>",
    "}{",
    "中文字幕",
};

// Time lines that plainly try to be one and cannot be read: their entries are
// dropped, never joined to the one before.
const char* const kBrokenTimeLines[] = {
    "00:00:03,000 --> -00:00:04,000", "00:00:03,000 --> 00:00:04x",
    "00:00:03:12 --> 00:00:04:00",    "00:00:03 ,000 --> 00:00:04,000",
    "00:00:0x,000 --> 00:00:04,000",  "00:00:03,000 --> soon",
};

// A line whose drawing runs far beyond the source's ceiling: only "Sign" shows.
std::string LongRunLine() {
  std::string line = "{\\p1}m 0 0 l";
  while (line.size() < 40000) line += " 100 0 100 100";
  return line + "{\\p0}Sign";
}

// True when a complete block is left: tag text on screen.
bool HoldsTagText(const Text& text) {
  const std::size_t override = text.find(u"{\\");
  if (override != Text::npos && text.find(u'}', override) != Text::npos) return true;
  const std::size_t tag = text.find(u'<');
  return tag != Text::npos && text.find(u'>', tag) != Text::npos;
}

std::string Clock(std::uint32_t ms, bool whole) {
  char buffer[32];
  const std::uint32_t seconds = ms / 1000;
  if (whole) {
    std::snprintf(buffer, sizeof buffer, "%02u:%02u:%02u", seconds / 3600, seconds / 60 % 60,
                  seconds % 60);
  } else {
    std::snprintf(buffer, sizeof buffer, "%02u:%02u:%02u,%03u", seconds / 3600, seconds / 60 % 60,
                  seconds % 60, ms % 1000);
  }
  return buffer;
}

bool IsDigits(const std::string& line) {
  return line.find_first_not_of("0123456789") == std::string::npos;
}

// A line of the fuzzer's own: ASCII, so the file stays UTF-8; no ':', so it is
// never a time line; no control character, space or tab, so it is one line,
// never blank.
std::string FreeLine(FuzzedDataProvider& input) {
  std::string line = input.ConsumeRandomLengthString(12);
  for (char& c : line) {
    c = static_cast<char>(c & 0x7F);
    if (c == ':' || c < 0x21) c = 'x';  // control characters are no text
  }
  return line.empty() ? "x" : line;
}

PlannedEntry PlanEntry(FuzzedDataProvider& input) {
  PlannedEntry entry;
  const auto flags = input.ConsumeIntegral<std::uint8_t>();
  entry.wholeStart = flags & 1;
  entry.wholeEnd = flags & 2;
  entry.number = flags & 4;
  entry.blankAfterTime = flags & 8;
  entry.blankInside = flags & 16;
  entry.blankAfter = flags & 32;
  entry.blankAfterNumber = entry.number && (flags & 64);
  if (flags & 128)
    entry.broken = input.ConsumeIntegralInRange<int>(0, std::size(kBrokenTimeLines) - 1);
  entry.longRun = input.ConsumeBool();
  const std::uint32_t startSeconds = input.ConsumeIntegralInRange<std::uint32_t>(0, 360000);
  entry.start =
      startSeconds * 1000 + (entry.wholeStart ? 0 : input.ConsumeIntegral<std::uint16_t>() % 1000);
  if (entry.start == 0) entry.start = entry.wholeStart ? 1000 : 1;  // zeros are no times
  const std::uint32_t length = input.ConsumeIntegralInRange<std::uint32_t>(0, 20000);
  entry.end = entry.start + length;
  if (entry.wholeEnd) entry.end -= entry.end % 1000;
  const int lineCount = input.ConsumeIntegralInRange(0, 3);
  for (int i = 0; i < lineCount; ++i) {
    const std::size_t pick = input.ConsumeIntegralInRange<std::size_t>(0, std::size(kLines));
    entry.lines.push_back(pick < std::size(kLines) ? std::string(kLines[pick]) : FreeLine(input));
  }
  return entry;
}

// The file, with the plan's faults, and the breaks chosen by `breakKind`.
std::string WriteFile(const std::vector<PlannedEntry>& plan, int breakKind) {
  static const char* const kBreaks[] = {"\n", "\r\n", "\r", "\n\r"};
  const std::string br = kBreaks[breakKind];
  std::string file;
  for (std::size_t i = 0; i < plan.size(); ++i) {
    const PlannedEntry& entry = plan[i];
    if (entry.number) file += std::to_string(i + 1) + br;
    if (entry.blankAfterNumber) file += br + br;
    if (entry.broken >= 0) {
      file += std::string(kBrokenTimeLines[entry.broken]) + br;
    } else {
      file +=
          Clock(entry.start, entry.wholeStart) + " --> " + Clock(entry.end, entry.wholeEnd) + br;
    }
    if (entry.blankAfterTime) file += br + " \t" + br;
    if (entry.longRun) file += LongRunLine() + br;
    for (std::size_t line = 0; line < entry.lines.size(); ++line) {
      if (line > 0 && entry.blankInside) file += br;
      file += entry.lines[line] + br;
    }
    if (entry.blankAfter) file += br;
  }
  // Credits after the last entry, with no time line of their own.
  if (!plan.empty() && !plan.back().lines.empty()) file += br + "Credits by someone" + br;
  return file;
}

// A number that ends a text right before the next time line is that entry's
// sequence number by rule; the plan gives such a next entry a number of its own.
void AvoidNumberBeforeTimeLine(std::vector<PlannedEntry>& plan) {
  for (std::size_t i = 0; i + 1 < plan.size(); ++i) {
    const PlannedEntry& entry = plan[i];
    if (!entry.lines.empty() && IsDigits(entry.lines.back())) {
      plan[i + 1].number = true;
    }
  }
}

void CheckPlanReadBack(FuzzedDataProvider& input) {
  const int breakKind = input.ConsumeIntegralInRange(0, 3);
  std::vector<PlannedEntry> plan;
  const int count = input.ConsumeIntegralInRange(1, 8);
  for (int i = 0; i < count && input.remaining_bytes() > 0; ++i) plan.push_back(PlanEntry(input));
  AvoidNumberBeforeTimeLine(plan);
  const std::string file = WriteFile(plan, breakKind);
  Text text;
  DecodeSubtitleBytes(reinterpret_cast<const std::uint8_t*>(file.data()), file.size(), text);
  SubtitleEntries entries;
  ReadSrt(text, entries);
  std::size_t next = 0;
  for (std::size_t i = 0; i < plan.size(); ++i) {
    const PlannedEntry& entry = plan[i];
    // A time line without text makes no entry, nor one that cannot be read.
    if ((entry.lines.empty() && !entry.longRun) || entry.broken >= 0) continue;
    if (next >= entries.size()) std::abort();
    std::vector<std::string> lines = entry.lines;
    if (entry.longRun) lines.insert(lines.begin(), "{\\p1}m{\\p0}Sign");  // what it shows
    // The last entry's text ends at a blank line: what follows is no part of it.
    const bool last = i + 1 == plan.size();
    if (last && entry.blankInside && !entry.lines.empty()) lines.resize(entry.longRun ? 2 : 1);
    std::string joined;
    for (const std::string& line : lines) joined += (joined.empty() ? "" : "\n") + line;
    Text expected;
    DecodeSubtitleBytes(reinterpret_cast<const std::uint8_t*>(joined.data()), joined.size(),
                        expected);
    std::int32_t colour = kNoColour;
    std::uint8_t bold = 0, italic = 0;
    ApplySrtTags(expected, colour, bold, italic);
    const SubtitleEntry& got = entries[next++];
    if (got.start != entry.start || got.end != entry.end || got.text != expected) std::abort();
    if (HoldsTagText(got.text)) std::abort();
    if (got.colour != colour || got.bold != bold || got.italic != italic) std::abort();
  }
  if (next != entries.size() || CountSrtEntries(text) != entries.size()) std::abort();
}

// Any bytes as a file: the count the list is sized by agrees with the reading,
// no entry is one that waits for its time line, and every text keeps its ceiling.
void CheckAnyFile(const std::uint8_t* data, std::size_t size) {
  Text text;
  DecodeSubtitleBytes(data, size, text);
  SubtitleEntries entries;
  ReadSrt(text, entries);
  if (CountSrtEntries(text) != entries.size()) std::abort();
  for (const SubtitleEntry& entry : entries) {
    if (entry.start == 0 && entry.end == 0) std::abort();
    if (entry.text.size() > kMaxEntryTextUnits) std::abort();
    if (HoldsTagText(entry.text)) std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  platform::SetLegacyCharset("GBK");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  CheckAnyFile(data, size);
  FuzzedDataProvider input(data, size);
  CheckPlanReadBack(input);
  return 0;
}
