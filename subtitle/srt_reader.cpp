#include "subtitle/srt_reader.h"

#include <algorithm>

#include "subtitle/bounded_text.h"
#include "subtitle/tag_blocks.h"
#include "subtitle/text_decoding.h"

namespace zorvi {
namespace {

constexpr TextView kArrow = ZT("-->");
constexpr TextView kFontColour = ZT("<font color=");
constexpr TextView kBold = ZT("<b>");
constexpr TextView kItalic = ZT("<i>");

bool IsDigit(TextUnit unit) { return unit >= u'0' && unit <= u'9'; }
bool IsBlank(TextUnit unit) { return unit == u' ' || unit == u'\t'; }

// Reads ASCII digits at `p`; 32-bit arithmetic wraps, as no field has a limit.
// False when there is no digit.
bool ReadNumber(const TextUnit*& p, const TextUnit* end, std::uint32_t& value) {
  const TextUnit* const first = p;
  std::uint32_t number = 0;
  for (; p < end; ++p) {
    const auto digit = static_cast<std::uint32_t>(*p) - u'0';
    if (digit > 9) break;
    number = number * 10u + digit;
  }
  value = number;
  return p != first;
}

// A number followed by `follower`, which is consumed.
bool ReadField(const TextUnit*& p, const TextUnit* end, std::uint32_t& value, TextUnit follower) {
  if (!ReadNumber(p, end, value) || p == end || *p != follower) return false;
  ++p;
  return true;
}

std::size_t SkipBlanks(TextView range, std::size_t position) {
  while (position < range.size() && IsBlank(range[position])) ++position;
  return position;
}

int HexValue(TextUnit unit) {
  if (unit >= u'0' && unit <= u'9') return unit - u'0';
  if (unit >= u'A' && unit <= u'F') return unit - u'A' + 10;
  if (unit >= u'a' && unit <= u'f') return unit - u'a' + 10;
  return -1;
}

// Reads hours:minutes:seconds and, after ',' or '.', a fraction. Without a
// separator the time is whole seconds, which `wholeSeconds` tells; the caller
// decides whether that is a time. Returns the units consumed, 0 for no time.
std::size_t ReadClock(TextView range, std::uint32_t& milliseconds, bool& wholeSeconds) {
  const TextUnit* p = range.data();
  const TextUnit* const end = p + range.size();
  std::uint32_t hours = 0, minutes = 0, seconds = 0;
  if (!ReadField(p, end, hours, u':') || !ReadField(p, end, minutes, u':')) return 0;
  if (!ReadNumber(p, end, seconds)) return 0;
  std::uint32_t fraction = 0;
  wholeSeconds = p == end || (*p != u',' && *p != u'.');
  if (!wholeSeconds) {
    const TextUnit separator = *p;
    const TextUnit* const fractionStart = ++p;
    ReadNumber(p, end, fraction);
    if (separator == u'.') {
      const std::ptrdiff_t digits = p - fractionStart;
      if (digits == 1) fraction *= 100u;
      if (digits == 2) fraction *= 10u;
    }
  }
  milliseconds = ((hours * 60u + minutes) * 60u + seconds) * 1000u + fraction;
  return static_cast<std::size_t>(p - range.data());
}

bool IsSequenceNumber(TextView content) {
  return std::all_of(content.begin(), content.end(), IsDigit);
}

// A tag at the very start of the remaining text sets the entry's look.
void ApplyLeadingTag(TextView rest, std::int32_t& colour, std::uint8_t& bold,
                     std::uint8_t& italic) {
  if (BeginsWith(rest, kFontColour)) {
    std::size_t value = kFontColour.size();
    if (value < rest.size() && rest[value] == u'"') ++value;
    if (value < rest.size() && rest[value] == u'#') ++value;
    colour = rest.size() - value >= 6 ? ParseHexColour(rest.substr(value, 6)) : kNoColour;
  } else if (BeginsWith(rest, kBold)) {
    bold = 1;
  } else if (BeginsWith(rest, kItalic)) {
    italic = 1;
  }
}

// Appends a text line to an entry's source, which the reader keeps within
// kMaxEntrySourceUnits.
void AppendSourceLine(Text& source, TextView line) {
  if (source.empty()) {
    AppendBounded(source, line, kMaxEntrySourceUnits);
  } else {
    AppendLineBounded(source, line, kMaxEntrySourceUnits);
  }
}

// The reading of ReadSrt, one line at a time with at most one line held back.
// With kCountOnly it builds no entry and only counts those it would append, so
// that the list can be allocated at its exact size.
//
// An entry begins at a time line, or at a line of digits directly followed by
// one (its sequence number); everything up to the next such beginning is its
// text. Blank lines end nothing by themselves: those between the time line and
// the text are skipped, and a blank line within the text joins its two parts
// with one line break, as a viewer reads on rather than showing a gap.
template <bool kCountOnly, typename Entries>
class CSrtEntryReader {
 public:
  explicit CSrtEntryReader(Entries& entries) : entries_(entries) {}

  void Line(TextView content) {
    if (ExpectsTimeLine()) {
      // Before its time line an entry has no text: lines that are no time
      // line leave it waiting; numbers are sequence numbers.
      if (!content.empty() && !IsSequenceNumber(content)) {
        ParseTimeLine(content, pending_.start, pending_.end);
      }
      return;
    }
    std::uint32_t start = 0, end = 0;
    const bool timeLine = !content.empty() && ParseTimeLine(content, start, end) != 0;
    if (holdingNumber_) {
      holdingNumber_ = false;
      if (timeLine) return BeginEntry(start, end);  // the number was the next entry's
      AppendText(heldNumber_);
    }
    if (content.empty()) return;  // ends nothing: see above
    if (timeLine) {
      BeginEntry(start, end);
    } else if (IsSequenceNumber(content)) {
      // Text unless a time line follows; kept, as the next line may be in
      // another slice of the text.
      if constexpr (!kCountOnly) heldNumber_.assign(content);
      holdingNumber_ = true;
    } else {
      AppendText(content);
    }
  }

  std::size_t Finish() {
    if (holdingNumber_) AppendText(heldNumber_);
    holdingNumber_ = false;
    FinishEntry();
    return count_;
  }

 private:
  bool ExpectsTimeLine() const { return pending_.start == 0 && pending_.end == 0; }

  void BeginEntry(std::uint32_t start, std::uint32_t end) {
    FinishEntry();
    pending_.start = start;
    pending_.end = end;
  }

  void AppendText(TextView line) {
    hasText_ = true;
    if constexpr (!kCountOnly) AppendSourceLine(accumulator_, line);
  }

  void FinishEntry() {
    if (hasText_) {
      ++count_;
      if constexpr (!kCountOnly) {
        ApplySrtTags(accumulator_, pending_.colour, pending_.bold, pending_.italic);
        TruncateAtCharacterBoundary(accumulator_);
        pending_.text = accumulator_;  // the accumulator keeps its storage for the next entry
        entries_.push_back(std::move(pending_));
      }
    }
    pending_ = SubtitleEntry();
    accumulator_.clear();
    hasText_ = false;
  }

  Entries& entries_;
  SubtitleEntry pending_;
  Text accumulator_;
  bool hasText_ = false;
  Text heldNumber_;
  bool holdingNumber_ = false;
  std::size_t count_ = 0;
};

template <bool kCountOnly>
std::size_t ReadSrtEntries(TextView text, SubtitleEntries& entries) {
  CSrtEntryReader<kCountOnly, SubtitleEntries> reader(entries);
  return FeedLines(text, reader);
}

}  // namespace

std::size_t ParseTime(TextView range, std::uint32_t& milliseconds) {
  bool wholeSeconds = false;
  std::uint32_t value = 0;
  const std::size_t consumed = ReadClock(range, value, wholeSeconds);
  if (consumed == 0 || wholeSeconds) return 0;
  milliseconds = value;
  return consumed;
}

std::size_t ParseTimeLine(TextView range, std::uint32_t& start, std::uint32_t& end) {
  std::uint32_t first = 0, last = 0;
  bool wholeFirst = false, wholeLast = false;
  std::size_t position = ReadClock(range, first, wholeFirst);
  if (position == 0) return 0;
  // A start with its fraction stays stored whatever follows; one without is
  // a time only as part of a whole time line.
  if (!wholeFirst) start = first;
  position = SkipBlanks(range, position);
  if (range.size() - position < 4 || range.substr(position, kArrow.size()) != kArrow) return 0;
  position = SkipBlanks(range, position + kArrow.size());
  const std::size_t consumed = ReadClock(range.substr(position), last, wholeLast);
  if (consumed == 0) return 0;
  position += consumed;
  // Whole seconds end the time: 00:00:02x or 00:00:02:500 is no time.
  if (wholeLast && position < range.size() && !IsBlank(range[position])) return 0;
  start = first;
  end = last;
  return position;
}

std::int32_t ParseHexColour(TextView digits) {
  if (digits.size() < 6) return kNoColour;
  std::int32_t colour = 0;
  for (int pair = 0; pair < 3; ++pair) {
    const int high = HexValue(digits[2 * pair]);
    const int low = HexValue(digits[2 * pair + 1]);
    if (high < 0 || low < 0) return kNoColour;
    colour |= (high << 4 | low) << (8 * pair);
  }
  return colour;
}

void ApplySrtTags(Text& text, std::int32_t& colour, std::uint8_t& bold, std::uint8_t& italic) {
  // Players read SubStation override blocks in SubRip too; they set nothing here.
  RemoveTagBlocks(text, kOverridesInSubRip, [](TextView) { return false; });
  RemoveTagBlocks(text, kSubRipTags, [&](TextView rest) {
    ApplyLeadingTag(rest, colour, bold, italic);
    return false;
  });
}

void ReadSrt(TextView text, SubtitleEntries& entries) { ReadSrtEntries<false>(text, entries); }

std::size_t CountSrtEntries(TextView text) {
  SubtitleEntries none;
  return ReadSrtEntries<true>(text, none);
}

std::unique_ptr<ISubtitleSliceReader> OpenSrtSliceReader(CEntryChunks& entries) {
  return std::make_unique<CLineFedSliceReader<CSrtEntryReader<false, CEntryChunks>>>(entries);
}

}  // namespace zorvi
