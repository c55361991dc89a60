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
constexpr TextView kPlusStylesHeader = ZT("[V4+ Styles]");
constexpr TextView kStyleKey = ZT("Style:");
constexpr TextView kPlayResY = ZT("PlayResY:");
constexpr TextView kNameField = ZT("Name");
constexpr TextView kStyleField = ZT("Style");
constexpr TextView kAlignmentField = ZT("Alignment");
constexpr TextView kMarginVField = ZT("MarginV");
constexpr TextView kDefaultStyle = ZT("Default");
// SubStation's own default height of a script without PlayResY.
constexpr std::int32_t kDefaultPlayResY = 288;
// Beyond any real script: a hostile one must not make a lookup costly.
constexpr std::size_t kMaxStyles = 1024;
constexpr TextView kEventsHeader = ZT("[Events]");
constexpr TextView kFormatKey = ZT("Format:");
constexpr TextView kDialogueKey = ZT("Dialogue:");
constexpr TextView kStartField = ZT("Start");
constexpr TextView kEndField = ZT("End");
constexpr TextView kTextField = ZT("Text");
constexpr TextView kColourOverride = ZT("{\\c&H");
constexpr TextView kResetOverride = ZT("{\\r}");

enum class Section { kNone, kScriptInfo, kStyles, kPlusStyles, kEvents };

// A whole number at the start of a field (a sign allowed), 0 for none; held
// within a range no margin of a real script leaves.
std::int32_t FieldNumber(TextView field) {
  std::size_t at = 0;
  const bool negative = !field.empty() && field[0] == u'-';
  if (negative) ++at;
  std::int32_t value = 0;
  for (; at < field.size() && field[at] >= u'0' && field[at] <= u'9'; ++at)
    value = std::min<std::int32_t>(value * 10 + (field[at] - u'0'), 1000000);
  return negative ? -value : value;
}

// Style names may carry SubStation's leading '*'.
TextView StyleName(TextView name) {
  return !name.empty() && name[0] == u'*' ? name.substr(1) : name;
}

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
  int style = -1;
  int marginV = -1;

  void Read(TextView rest) {
    start = end = text = style = marginV = -1;
    fieldCount = ForEachField(rest, u',', 0, true, [this](int index, TextView name) {
      if (start < 0 && name == kStartField) start = index;
      if (end < 0 && name == kEndField) end = index;
      if (text < 0 && name == kTextField) text = index;
      if (style < 0 && name == kStyleField) style = index;
      if (marginV < 0 && name == kMarginVField) marginV = index;
    });
  }
};

// The fields of a Dialogue line that the entry is made of.
struct DialogueFields {
  TextView start, end, text, style, marginV;
};

Section SectionOf(TextView header, Section current) {
  if (BeginsWith(header, kScriptInfoHeader)) return Section::kScriptInfo;
  if (BeginsWith(header, kStylesHeader)) return Section::kStyles;
  if (BeginsWith(header, kPlusStylesHeader)) return Section::kPlusStyles;
  if (BeginsWith(header, kEventsHeader)) return Section::kEvents;
  return current;  // [Fonts], other letter case: unchanged
}

// The Start, End and Text fields of a Dialogue line; false when the line has
// fewer fields than the format names or the format lacks one of the three.
bool SplitDialogue(TextView rest, const EventFormat& format, DialogueFields& fields) {
  if (format.start < 0 || format.end < 0 || format.text < 0) return false;
  const int count =
      ForEachField(rest, u',', format.fieldCount, true, [&](int index, TextView field) {
        if (index == format.start) fields.start = field;
        if (index == format.end) fields.end = field;
        if (index == format.text) fields.text = field;
        if (index == format.style) fields.style = field;
        if (index == format.marginV) fields.marginV = field;
      });
  return count >= format.fieldCount;
}

// Appends the entry of one Dialogue line, if it makes one; with kCountOnly it
// only tells whether it would.
template <bool kCountOnly, typename Entries>
bool ReadDialogue(TextView rest, const EventFormat& format, bool lineCut, const CSsaStyles& styles,
                  Entries& entries) {
  DialogueFields fields;
  if (!SplitDialogue(rest, format, fields)) return false;
  const TextView startField = fields.start;
  const TextView textField = fields.text;
  SubtitleEntry entry;
  // An event that starts before the film shows from its start, as players show it.
  const bool negativeStart = !startField.empty() && startField[0] == u'-';
  if (ParseTime(startField.substr(negativeStart ? 1 : 0), entry.start) == 0) return false;
  if (negativeStart) entry.start = 0;
  if (ParseTime(fields.end, entry.end) == 0) return false;
  if constexpr (!kCountOnly) {
    const std::size_t taken = BoundedPrefixLength(textField, kMaxEntrySourceUnits);
    entry.text = textField.substr(0, taken);
    styles.Place(entry, fields.style, fields.marginV, entry.text);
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
    } else if (section_ == Section::kScriptInfo) {
      styles_.ReadScriptInfo(content);
    } else if (section_ == Section::kStyles || section_ == Section::kPlusStyles) {
      if (BeginsWith(content, kFormatKey)) styles_.ReadFormat(content.substr(kFormatKey.size()));
      if (BeginsWith(content, kStyleKey))
        styles_.ReadStyle(content.substr(kStyleKey.size()), section_ == Section::kStyles);
    } else if (section_ != Section::kEvents) {
      return;
    } else if (BeginsWith(content, kFormatKey)) {
      format_.Read(content.substr(kFormatKey.size()));
    } else if (BeginsWith(content, kDialogueKey)) {
      const bool cut = raw.size() >= kMaxLineUnits;  // perhaps cut by the line reader
      if (ReadDialogue<kCountOnly>(content.substr(kDialogueKey.size()), format_, cut, styles_,
                                   entries_))
        ++count_;
    }
  }

  std::size_t Finish() const { return count_; }
  CSsaStyles& Styles() { return styles_; }

 private:
  Entries& entries_;
  Section section_ = Section::kNone;
  EventFormat format_;
  Text cleaned_;
  CSsaStyles styles_;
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

void CSsaStyles::ReadScriptInfo(TextView content) {
  if (BeginsWith(content, kPlayResY))
    playResY_ = std::max(0, FieldNumber(TrimWhiteSpace(content.substr(kPlayResY.size()))));
}

void CSsaStyles::ReadFormat(TextView rest) {
  nameField_ = alignmentField_ = marginVField_ = -1;
  fieldCount_ = ForEachField(rest, u',', 0, true, [this](int index, TextView name) {
    if (nameField_ < 0 && name == kNameField) nameField_ = index;
    if (alignmentField_ < 0 && name == kAlignmentField) alignmentField_ = index;
    if (marginVField_ < 0 && name == kMarginVField) marginVField_ = index;
  });
}

void CSsaStyles::ReadStyle(TextView rest, bool legacy) {
  if (nameField_ < 0 || styles_.size() >= kMaxStyles) return;
  Style style;
  ForEachField(rest, u',', fieldCount_, true, [&](int index, TextView field) {
    if (index == nameField_) style.name = Text(StyleName(field).substr(0, 256));
    if (index == alignmentField_) {
      // The tag's reading of the number, legacy or keypad, as if it stood in a block.
      Text tag = legacy ? Text(ZT("{\\a")) : Text(ZT("{\\an"));
      tag.append(field.substr(0, 2));
      tag += u'}';
      style.alignment = BlockAlignment(tag, kSubStationOverrides, legacy);
    }
    if (index == marginVField_) style.marginV = FieldNumber(field);
  });
  styles_.push_back(std::move(style));
}

const CSsaStyles::Style* CSsaStyles::Find(TextView name) const {
  name = StyleName(name);
  for (const Style& style : styles_)
    if (style.name == name) return &style;
  for (const Style& style : styles_)
    if (style.name == kDefaultStyle) return &style;
  return nullptr;
}

std::int16_t CSsaStyles::PerMille(std::int32_t marginV) const {
  const std::int64_t height = playResY_ > 0 ? playResY_ : kDefaultPlayResY;
  return static_cast<std::int16_t>(
      std::clamp<std::int64_t>(std::int64_t{marginV} * 1000 / height, 0, kMaxEntryMargin));
}

void CSsaStyles::Place(SubtitleEntry& entry, TextView style, TextView marginV,
                       TextView text) const {
  const Style* found = Find(style);
  entry.alignment = BlockAlignment(text, kSubStationOverrides, true);
  if (entry.alignment == kAlignmentFromSettings && found != nullptr)
    entry.alignment = found->alignment;
  const std::int32_t own = FieldNumber(marginV);
  if (own > 0) {
    entry.marginV = PerMille(own);
  } else if (found != nullptr) {
    entry.marginV = PerMille(found->marginV);
  }
}

CSsaStyles ReadSsaStyles(TextView header) {
  SubtitleEntries none;
  CSsaEntryReader<true, SubtitleEntries> reader(none);
  FeedLines(header, reader);
  return std::move(reader.Styles());
}

void ReadSsa(TextView text, SubtitleEntries& entries) { ReadSsaEntries<false>(text, entries); }

std::size_t CountSsaEntries(TextView text) {
  SubtitleEntries none;
  return ReadSsaEntries<true>(text, none);
}

std::unique_ptr<SubtitleSliceReader> OpenSsaSliceReader(CEntryChunks& entries) {
  return std::make_unique<CLineFedSliceReader<CSsaEntryReader<false, CEntryChunks>>>(entries);
}

}  // namespace zorvi
