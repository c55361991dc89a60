#include "subtitle/ssa_reader.h"

#include <algorithm>
#include <vector>

#include "subtitle/srt_reader.h"
#include "subtitle/tag_blocks.h"
#include "subtitle/text_decoding.h"

namespace zorvi {
namespace {

constexpr TextView kScriptInfoHeader = ZT("[Script Info]");
constexpr TextView kStylesHeader = ZT("[V4 Styles]");
constexpr TextView kEventsHeader = ZT("[Events]");
constexpr TextView kFormatKey = ZT("Format:");
constexpr TextView kDialogueKey = ZT("Dialogue:");
constexpr TextView kStartField = ZT("Start");
constexpr TextView kEndField = ZT("End");
constexpr TextView kTextField = ZT("Text");
constexpr TextView kColourOverride = ZT("{\\c&H");
constexpr TextView kResetOverride = ZT("{\\r}");

enum class Section { kNone, kScriptInfo, kStyles, kEvents };

// \N and \n are line breaks, \h a hard space. None of the replacements can
// make a new escape, so one pass does what three in turn would.
void ReplaceEscapes(Text& text) {
  std::size_t read = FindUnit(text, u'\\');
  if (read == Text::npos) return;
  std::size_t write = read;
  const std::size_t size = text.size();
  while (read < size) {
    // text[read] is a backslash.
    const TextUnit next = read + 1 < size ? text[read + 1] : TextUnit{0};
    std::size_t copyFrom = read;
    if (next == u'N' || next == u'n' || next == u'h') {
      text[write++] = next == u'h' ? u' ' : u'\n';
      copyFrom = read + 2;
    }
    std::size_t copyEnd = FindUnit(text, u'\\', copyFrom + (copyFrom == read ? 1 : 0));
    if (copyEnd == Text::npos) copyEnd = size;
    std::copy(text.begin() + copyFrom, text.begin() + copyEnd, text.begin() + write);
    write += copyEnd - copyFrom;
    read = copyEnd;
  }
  text.resize(write);
}

// Returns true when the block opening the text asks for a line break there.
bool ApplyLeadingOverride(TextView rest, std::int32_t& colour) {
  if (BeginsWith(rest, kColourOverride)) {
    colour = rest.size() >= kColourOverride.size() + 6
                 ? ParseSsaColour(rest.substr(kColourOverride.size(), 6))
                 : kNoColour;
    return false;
  }
  return BeginsWith(rest, kResetOverride);
}

void RemoveOverrideBlocks(Text& text, std::int32_t& colour) {
  RemoveTagBlocks(text, u'{', u'}',
                  [&](TextView rest) { return ApplyLeadingOverride(rest, colour); });
}

int PositionOf(const std::vector<Text>& names, TextView name) {
  const auto found = std::find(names.begin(), names.end(), name);
  return found == names.end() ? -1 : static_cast<int>(found - names.begin());
}

// The fields named by the latest Format line of the events section.
struct EventFormat {
  std::vector<Text> names;
  int start = -1;
  int end = -1;
  int text = -1;

  void Read(TextView rest) {
    names.clear();
    SplitFields(rest.data(), rest.data() + rest.size(), u',', 0, true, names);
    start = PositionOf(names, kStartField);
    end = PositionOf(names, kEndField);
    text = PositionOf(names, kTextField);
  }
};

Section SectionOf(TextView header, Section current) {
  if (BeginsWith(header, kScriptInfoHeader)) return Section::kScriptInfo;
  if (BeginsWith(header, kStylesHeader)) return Section::kStyles;
  if (BeginsWith(header, kEventsHeader)) return Section::kEvents;
  return current;  // [V4+ Styles], [Fonts], other letter case: unchanged
}

void ReadDialogue(TextView rest, const EventFormat& format, std::vector<TextView>& fields,
                  SubtitleEntries& entries) {
  const int fieldCount = static_cast<int>(format.names.size());
  fields.clear();
  if (SplitFieldViews(rest, u',', fieldCount, true, fields) < fieldCount) return;
  if (format.start < 0 || format.end < 0 || format.text < 0) return;
  SubtitleEntry entry;
  if (ParseTime(fields[format.start], entry.start) == 0) return;
  if (ParseTime(fields[format.end], entry.end) == 0) return;
  entry.text = fields[format.text];
  ApplySsaTags(entry.text, entry.colour);
  entries.push_back(std::move(entry));
}

}  // namespace

std::int32_t ParseSsaColour(TextView digits) {
  // The same digits as SubRip's, with the first and the last pair swapped.
  const std::int32_t html = ParseHexColour(digits);
  if (html == kNoColour) return kNoColour;
  return (html & 0xFF) << 16 | (html & 0xFF00) | (html >> 16 & 0xFF);
}

void ApplySsaTags(Text& text, std::int32_t& colour) {
  ReplaceEscapes(text);
  RemoveOverrideBlocks(text, colour);
}

void ReadSsa(TextView text, SubtitleEntries& entries) {
  Section section = Section::kNone;
  EventFormat format;
  std::vector<TextView> fields;  // views into the line, reused for every event
  CLineReader reader(text);
  TextLine line;
  while (reader.Next(line)) {
    const TextView content = line.content;
    if (content.empty()) continue;
    if (content[0] == u'[') {
      section = SectionOf(content, section);
    } else if (section != Section::kEvents) {
      continue;
    } else if (BeginsWith(content, kFormatKey)) {
      format.Read(content.substr(kFormatKey.size()));
    } else if (BeginsWith(content, kDialogueKey)) {
      ReadDialogue(content.substr(kDialogueKey.size()), format, fields, entries);
    }
  }
}

}  // namespace zorvi
