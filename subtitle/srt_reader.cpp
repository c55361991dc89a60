#include "subtitle/srt_reader.h"

#include <algorithm>
#include <optional>

#include "subtitle/bounded_text.h"
#include "subtitle/tag_blocks.h"
#include "subtitle/text_decoding.h"

namespace zorvi {
namespace {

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

// What a time field at the start of a range is.
enum class ClockKind {
  kNone,          // no hours:minutes:seconds
  kTime,          // a fraction after ',', '.' or ':' (three digits: milliseconds)
  kWholeSeconds,  // no fraction at all
  kFrames,        // hh:mm:ss:ff, frames of an unknown rate: no time that can be read
};

// Reads hours:minutes:seconds and, after ',' or '.', a fraction; after ':',
// three digits are milliseconds and one or two are frames. Returns the units
// consumed, 0 for kNone.
std::size_t ReadClock(TextView range, std::uint32_t& milliseconds, ClockKind& kind) {
  const TextUnit* p = range.data();
  const TextUnit* const end = p + range.size();
  std::uint32_t hours = 0, minutes = 0, seconds = 0;
  kind = ClockKind::kNone;
  if (!ReadField(p, end, hours, u':') || !ReadField(p, end, minutes, u':')) return 0;
  if (!ReadNumber(p, end, seconds)) return 0;
  std::uint32_t fraction = 0;
  kind = ClockKind::kWholeSeconds;
  if (p != end && (*p == u',' || *p == u'.')) {
    kind = ClockKind::kTime;
    const TextUnit separator = *p;
    const TextUnit* const fractionStart = ++p;
    ReadNumber(p, end, fraction);
    if (separator == u'.') {
      const std::ptrdiff_t digits = p - fractionStart;
      if (digits == 1) fraction *= 100u;
      if (digits == 2) fraction *= 10u;
    }
  } else if (p != end && *p == u':') {
    const TextUnit* const fractionStart = p + 1;
    const TextUnit* q = fractionStart;
    if (ReadNumber(q, end, fraction)) {
      kind = q - fractionStart == 3 ? ClockKind::kTime : ClockKind::kFrames;
      p = q;
    }
  }
  if (kind == ClockKind::kFrames) fraction = 0;
  milliseconds = ((hours * 60u + minutes) * 60u + seconds) * 1000u + fraction;
  return static_cast<std::size_t>(p - range.data());
}

// One side of a time line: a time, perhaps negative, and what follows it.
struct TimeField {
  ClockKind kind = ClockKind::kNone;
  bool negative = false;
  std::uint32_t milliseconds = 0;
  std::size_t end = 0;  // position just after it
};

TimeField ReadTimeField(TextView range, std::size_t position) {
  TimeField field;
  field.negative = position < range.size() && range[position] == u'-';
  const std::size_t clock = position + (field.negative ? 1 : 0);
  const std::size_t consumed =
      ReadClock(range.substr(std::min(clock, range.size())), field.milliseconds, field.kind);
  field.end = clock + consumed;
  return field;
}

// An arrow of any length, "->", "-->" or longer, at `position`; returns the
// position after it, or 0 when there is none.
std::size_t ArrowEnd(TextView range, std::size_t position) {
  std::size_t at = position;
  while (at < range.size() && range[at] == u'-') ++at;
  if (at == position || at >= range.size() || range[at] != u'>') return 0;
  return at + 1;
}

bool HasArrow(TextView range) {
  for (std::size_t at = FindUnit(range, u'>'); at != Text::npos; at = FindUnit(range, u'>', at + 1))
    if (at > 0 && range[at - 1] == u'-') return true;
  return false;
}

// Whole seconds are a time only when nothing but a blank or the line's end
// follows: 00:00:02x is no time.
bool EndsTheTime(TextView range, const TimeField& field) {
  return field.kind != ClockKind::kWholeSeconds || field.end >= range.size() ||
         IsBlank(range[field.end]) || ArrowEnd(range, field.end) != 0;
}

bool IsReadable(TextView range, const TimeField& field) {
  return (field.kind == ClockKind::kTime || field.kind == ClockKind::kWholeSeconds) &&
         EndsTheTime(range, field);
}

// What a line that is, or plainly tries to be, a time line says.
struct TimeLineReading {
  enum Kind { kNoTimeLine, kUnreadable, kTimes } kind = kNoTimeLine;
  std::uint32_t start = 0;
  std::uint32_t end = 0;
  bool startKnown = false;     // a start that can be read, whatever follows, even no arrow
  bool startFraction = false;  // ... and it has a fraction
  bool endMissing = false;     // nothing after the arrow
  std::size_t consumed = 0;    // with kTimes and an end: up to the end's last unit
};

// A time line is a time, an arrow of any length and a time; a negative start
// is 0. A time followed by an arrow, or a time with an arrow further on,
// plainly tries to be one: with a broken, negative or frame-style time it is
// kUnreadable. An end missing altogether (nothing after the arrow, or a time
// with its fraction alone on the line) is told apart.
TimeLineReading ReadTimeLine(TextView line) {
  TimeLineReading reading;
  const TimeField first = ReadTimeField(line, 0);
  if (first.kind == ClockKind::kNone) return reading;
  reading.kind = TimeLineReading::kUnreadable;
  if (IsReadable(line, first)) {
    reading.start = first.negative ? 0 : first.milliseconds;
    reading.startKnown = true;
    reading.startFraction = first.kind == ClockKind::kTime;
  }
  const std::size_t afterFirst = SkipBlanks(line, first.end);
  if (afterFirst == line.size() && reading.startFraction) {
    // A time with its fraction alone: a time line whose end is missing.
    reading.kind = TimeLineReading::kTimes;
    reading.endMissing = true;
    return reading;
  }
  const std::size_t arrowEnd = ArrowEnd(line, afterFirst);
  if (arrowEnd == 0) {
    if (!HasArrow(line)) reading.kind = TimeLineReading::kNoTimeLine;  // a time in the text
    return reading;
  }
  if (!reading.startKnown) return reading;
  const std::size_t endAt = SkipBlanks(line, arrowEnd);
  if (endAt == line.size()) {
    reading.kind = TimeLineReading::kTimes;
    reading.endMissing = true;
    return reading;
  }
  const TimeField last = ReadTimeField(line, endAt);
  if (last.negative || !IsReadable(line, last)) return reading;
  reading.kind = TimeLineReading::kTimes;
  reading.end = last.milliseconds;
  reading.consumed = last.end;
  return reading;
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
// kMaxEntrySourceUnits. False when not all of it went in.
bool AppendSourceLine(Text& source, TextView line) {
  if (source.empty()) return AppendBounded(source, line, kMaxEntrySourceUnits);
  return AppendLineBounded(source, line, kMaxEntrySourceUnits);
}

// How long an entry whose time line has no end shows when no later entry
// gives one.
constexpr std::uint32_t kShownWithoutEndMs = 5000;

// The reading of ReadSrt, one line at a time. With kCountOnly it builds no
// entry and only counts those it would append, so that the list can be
// allocated at its exact size.
//
// An entry begins at a line that is, or plainly tries to be, a time line;
// everything up to the next such line is its text. One whose time line
// cannot be read is dropped, text and all, rather than joined to the entry
// before. Blank lines end nothing by themselves: those between the time
// line and the text are skipped, and a blank line within the text joins its
// two parts with one line break, as a viewer reads on rather than showing a
// gap; only after the last entry is text beyond a blank line no part of it
// (credits, a site's name). A line of digits is held: followed, across blank
// lines, by a time line it is that entry's sequence number, else text.
template <bool kCountOnly, typename Entries>
class CSrtEntryReader {
 public:
  explicit CSrtEntryReader(Entries& entries) : entries_(entries) {}

  void Line(TextView raw) {
    lineCut_ = raw.size() >= kMaxLineUnits;  // the line may run on unread
    const TextView content = WithoutControlCharacters(raw, cleaned_);
    if (content.empty()) {
      if (holdingNumber_) {
        blankAfterNumber_ = true;
      } else if (hasText_ && gapAt_ == kNoGap) {
        gapAt_ = accumulator_.size();
      }
      return;  // ends nothing: see above
    }
    const TimeLineReading timeLine = ReadTimeLine(content);
    if (timeLine.kind != TimeLineReading::kNoTimeLine) {
      holdingNumber_ = false;  // it was this entry's number
      blankAfterNumber_ = false;
      return BeginEntry(timeLine);
    }
    if (state_ != State::kInEntry) return;  // no entry to hold it: dropped
    AppendHeldNumber();
    if (IsSequenceNumber(content)) {
      // Text unless a time line follows; kept, as the next line may be in
      // another slice of the text.
      if constexpr (!kCountOnly) heldNumber_.assign(content);
      holdingNumber_ = true;
    } else {
      AppendText(content);
    }
  }

  std::size_t Finish() {
    AppendHeldNumber();
    // After the last entry nothing follows that its text could lead to.
    if (gapAt_ != kNoGap && gapAt_ < accumulator_.size()) accumulator_.resize(gapAt_);
    FinishEntry(std::nullopt);
    return count_;
  }

 private:
  enum class State { kBeforeFirst, kInEntry, kDropping };
  static constexpr std::size_t kNoGap = static_cast<std::size_t>(-1);

  void BeginEntry(const TimeLineReading& timeLine) {
    FinishEntry(timeLine.startKnown ? std::optional<std::uint32_t>(timeLine.start) : std::nullopt);
    const bool zeros = !timeLine.endMissing && timeLine.start == 0 && timeLine.end == 0;
    if (timeLine.kind != TimeLineReading::kTimes || zeros) {
      state_ = State::kDropping;  // nothing of it can be shown
      return;
    }
    state_ = State::kInEntry;
    pending_.start = timeLine.start;
    pending_.end = timeLine.end;
    endMissing_ = timeLine.endMissing;
  }

  // The held number was text after all; a blank line that came while it was
  // held came after it.
  void AppendHeldNumber() {
    if (!holdingNumber_) return;
    holdingNumber_ = false;
    AppendText(heldNumber_);
    if (blankAfterNumber_ && gapAt_ == kNoGap) gapAt_ = accumulator_.size();
    blankAfterNumber_ = false;
  }

  void AppendText(TextView line) {
    hasText_ = true;
    if constexpr (!kCountOnly) {
      if (!AppendSourceLine(accumulator_, line) || lineCut_) sourceCut_ = true;
    }
  }

  // Ends the pending entry; `nextStart` is the next entry's start, where known.
  void FinishEntry(std::optional<std::uint32_t> nextStart) {
    if (state_ == State::kInEntry && hasText_) {
      ++count_;
      if constexpr (!kCountOnly) {
        if (endMissing_) {
          pending_.end = nextStart && *nextStart > pending_.start
                             ? *nextStart
                             : pending_.start + kShownWithoutEndMs;
        }
        pending_.alignment = SrtAlignment(accumulator_);
        ApplySrtTags(accumulator_, pending_.colour, pending_.bold, pending_.italic);
        if (sourceCut_) {
          CutAtFirstOpener(accumulator_, kOverridesInSubRip);
          CutAtFirstOpener(accumulator_, kSubRipTags);
        }
        TruncateAtCharacterBoundary(accumulator_);
        pending_.text = accumulator_;  // the accumulator keeps its storage for the next entry
        entries_.push_back(std::move(pending_));
      }
    }
    pending_ = SubtitleEntry();
    accumulator_.clear();
    hasText_ = false;
    sourceCut_ = false;
    endMissing_ = false;
    gapAt_ = kNoGap;
  }

  Entries& entries_;
  State state_ = State::kBeforeFirst;
  SubtitleEntry pending_;
  bool endMissing_ = false;
  Text accumulator_;
  bool hasText_ = false;
  bool sourceCut_ = false;
  bool lineCut_ = false;
  // Where the accumulator stood at the first blank line after text, or kNoGap.
  std::size_t gapAt_ = kNoGap;
  Text heldNumber_;
  bool holdingNumber_ = false;
  bool blankAfterNumber_ = false;
  Text cleaned_;
  std::size_t count_ = 0;
};

template <bool kCountOnly>
std::size_t ReadSrtEntries(TextView text, SubtitleEntries& entries) {
  CSrtEntryReader<kCountOnly, SubtitleEntries> reader(entries);
  return FeedLines(text, reader);
}

}  // namespace

std::size_t ParseTime(TextView range, std::uint32_t& milliseconds) {
  ClockKind kind = ClockKind::kNone;
  std::uint32_t value = 0;
  const std::size_t consumed = ReadClock(range, value, kind);
  if (kind != ClockKind::kTime) return 0;
  milliseconds = value;
  return consumed;
}

std::size_t ParseTimeLine(TextView range, std::uint32_t& start, std::uint32_t& end) {
  const TimeLineReading reading = ReadTimeLine(range);
  // A start with its fraction stays stored whatever follows; one without is
  // a time only as part of a whole time line.
  if (reading.startFraction) start = reading.start;
  if (reading.kind != TimeLineReading::kTimes || reading.endMissing) return 0;
  start = reading.start;
  end = reading.end;
  return reading.consumed;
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
  const std::size_t size = text.size();
  RemoveTagBlocks(text, kSubRipTags, [&](TextView rest) {
    ApplyLeadingTag(rest, colour, bold, italic);
    return false;
  });
  // A tag removed from inside braces can leave an override block behind.
  if (text.size() != size)
    RemoveTagBlocks(text, kOverridesInSubRip, [](TextView) { return false; });
}

std::uint8_t SrtAlignment(TextView text) { return BlockAlignment(text, kOverridesInSubRip, false); }

void ReadSrt(TextView text, SubtitleEntries& entries) { ReadSrtEntries<false>(text, entries); }

std::size_t CountSrtEntries(TextView text) {
  SubtitleEntries none;
  return ReadSrtEntries<true>(text, none);
}

std::unique_ptr<SubtitleSliceReader> OpenSrtSliceReader(CEntryChunks& entries) {
  return std::make_unique<CLineFedSliceReader<CSrtEntryReader<false, CEntryChunks>>>(entries);
}

}  // namespace zorvi
