#include "subtitle/ssa_reader.h"

#include <algorithm>

#include "subtitle/bounded_text.h"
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
  RemoveTagBlocks(text, kSubStationOverrides,
                  [&](TextView rest) { return ApplyLeadingOverride(rest, colour); });
}

// The fields named by the latest Format line of the events section: their
// number and where Start, End and Text stand. No name is kept, so a line of
// countless fields costs nothing to hold.
struct EventFormat {
  int fieldCount = 0;
  int start = -1;
  int end = -1;
  int text = -1;

  void Read(TextView rest) {
    start = end = text = -1;
    fieldCount = ForEachField(rest, u',', 0, true, [this](int index, TextView name) {
      if (start < 0 && name == kStartField) start = index;
      if (end < 0 && name == kEndField) end = index;
      if (text < 0 && name == kTextField) text = index;
    });
  }
};

Section SectionOf(TextView header, Section current) {
  if (BeginsWith(header, kScriptInfoHeader)) return Section::kScriptInfo;
  if (BeginsWith(header, kStylesHeader)) return Section::kStyles;
  if (BeginsWith(header, kEventsHeader)) return Section::kEvents;
  return current;  // [V4+ Styles], [Fonts], other letter case: unchanged
}

// The Start, End and Text fields of a Dialogue line; false when the line has
// fewer fields than the format names or the format lacks one of the three.
bool SplitDialogue(TextView rest, const EventFormat& format, TextView& start, TextView& end,
                   TextView& text) {
  if (format.start < 0 || format.end < 0 || format.text < 0) return false;
  const int count =
      ForEachField(rest, u',', format.fieldCount, true, [&](int index, TextView field) {
        if (index == format.start) start = field;
        if (index == format.end) end = field;
        if (index == format.text) text = field;
      });
  return count >= format.fieldCount;
}

// Appends the entry of one Dialogue line, if it makes one; with kCountOnly it
// only tells whether it would.
template <bool kCountOnly, typename Entries>
bool ReadDialogue(TextView rest, const EventFormat& format, bool lineCut, Entries& entries) {
  TextView startField, endField, textField;
  if (!SplitDialogue(rest, format, startField, endField, textField)) return false;
  SubtitleEntry entry;
  // An event that starts before the film shows from its start, as players show it.
  const bool negativeStart = !startField.empty() && startField[0] == u'-';
  if (ParseTime(startField.substr(negativeStart ? 1 : 0), entry.start) == 0) return false;
  if (negativeStart) entry.start = 0;
  if (ParseTime(endField, entry.end) == 0) return false;
  if constexpr (!kCountOnly) {
    const std::size_t taken = BoundedPrefixLength(textField, kMaxEntrySourceUnits);
    entry.text = textField.substr(0, taken);
    ApplySsaTags(entry.text, entry.colour);
    if (taken < textField.size() || lineCut) CutAtFirstOpener(entry.text, kSubStationOverrides);
    TruncateAtCharacterBoundary(entry.text);
    entries.push_back(std::move(entry));
  }
  return true;
}

// The reading of ReadSsa, one line at a time: the section and the format are
// all it carries from line to line. With kCountOnly it only counts the
// entries it would append.
template <bool kCountOnly, typename Entries>
class CSsaEntryReader {
 public:
  explicit CSsaEntryReader(Entries& entries) : entries_(entries) {}

  void Line(TextView raw) {
    const TextView content = WithoutControlCharacters(raw, cleaned_);
    if (content.empty()) return;
    if (content[0] == u'[') {
      section_ = SectionOf(content, section_);
    } else if (section_ != Section::kEvents) {
      return;
    } else if (BeginsWith(content, kFormatKey)) {
      format_.Read(content.substr(kFormatKey.size()));
    } else if (BeginsWith(content, kDialogueKey)) {
      const bool cut = raw.size() >= kMaxLineUnits;  // perhaps cut by the line reader
      if (ReadDialogue<kCountOnly>(content.substr(kDialogueKey.size()), format_, cut, entries_))
        ++count_;
    }
  }

  std::size_t Finish() const { return count_; }

 private:
  Entries& entries_;
  Section section_ = Section::kNone;
  EventFormat format_;
  Text cleaned_;
  std::size_t count_ = 0;
};

template <bool kCountOnly>
std::size_t ReadSsaEntries(TextView text, SubtitleEntries& entries) {
  CSsaEntryReader<kCountOnly, SubtitleEntries> reader(entries);
  return FeedLines(text, reader);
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

void ReadSsa(TextView text, SubtitleEntries& entries) { ReadSsaEntries<false>(text, entries); }

std::size_t CountSsaEntries(TextView text) {
  SubtitleEntries none;
  return ReadSsaEntries<true>(text, none);
}

std::unique_ptr<ISubtitleSliceReader> OpenSsaSliceReader(CEntryChunks& entries) {
  return std::make_unique<CLineFedSliceReader<CSsaEntryReader<false, CEntryChunks>>>(entries);
}

}  // namespace zorvi
