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

// The reading of ReadSrt. With kCountOnly it builds no entry and only counts
// those it would append, so that the list can be allocated at its exact size.
template <bool kCountOnly>
std::size_t ReadSrtEntries(TextView text, SubtitleEntries& entries) {
  SubtitleEntry pending;
  Text accumulator;
  bool hasText = false;
  std::size_t count = 0;
  const auto finishEntry = [&] {
    if (hasText) {
      ++count;
      if constexpr (!kCountOnly) {
        ApplySrtTags(accumulator, pending.colour, pending.bold, pending.italic);
        TruncateAtCharacterBoundary(accumulator);
        pending.text = accumulator;  // the accumulator keeps its storage for the next entry
        entries.push_back(std::move(pending));
      }
    }
    pending = SubtitleEntry();
    accumulator.clear();
    hasText = false;
  };
  CLineReader reader(text);
  TextLine line;
  while (reader.Next(line)) {
    const TextView content = line.content;
    if (content.empty()) {
      finishEntry();
    } else if (IsSequenceNumber(content)) {
      continue;
    } else if (pending.start == 0 && pending.end == 0) {
      // A line that is no time line leaves the entry waiting for one.
      ParseTimeLine(content, pending.start, pending.end);
    } else {
      hasText = true;
      if constexpr (!kCountOnly) AppendSourceLine(accumulator, content);
    }
  }
  finishEntry();
  return count;
}

}  // namespace

std::size_t ParseTime(TextView range, std::uint32_t& milliseconds) {
  const TextUnit* p = range.data();
  const TextUnit* const end = p + range.size();
  std::uint32_t hours = 0, minutes = 0, seconds = 0;
  if (!ReadField(p, end, hours, u':') || !ReadField(p, end, minutes, u':')) return 0;
  if (!ReadNumber(p, end, seconds) || p == end) return 0;
  const TextUnit separator = *p;
  if (separator != u',' && separator != u'.') return 0;
  const TextUnit* const fractionStart = ++p;
  std::uint32_t fraction = 0;
  ReadNumber(p, end, fraction);
  if (separator == u'.') {
    const std::ptrdiff_t digits = p - fractionStart;
    if (digits == 1) fraction *= 100u;
    if (digits == 2) fraction *= 10u;
  }
  milliseconds = ((hours * 60u + minutes) * 60u + seconds) * 1000u + fraction;
  return static_cast<std::size_t>(p - range.data());
}

std::size_t ParseTimeLine(TextView range, std::uint32_t& start, std::uint32_t& end) {
  std::size_t position = ParseTime(range, start);
  if (position == 0) return 0;
  position = SkipBlanks(range, position);
  if (range.size() - position < 4 || range.substr(position, kArrow.size()) != kArrow) return 0;
  position = SkipBlanks(range, position + kArrow.size());
  const std::size_t consumed = ParseTime(range.substr(position), end);
  return consumed == 0 ? 0 : position + consumed;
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
  RemoveTagBlocks(text, u'<', u'>', [&](TextView rest) {
    ApplyLeadingTag(rest, colour, bold, italic);
    return false;
  });
}

void ReadSrt(TextView text, SubtitleEntries& entries) { ReadSrtEntries<false>(text, entries); }

std::size_t CountSrtEntries(TextView text) {
  SubtitleEntries none;
  return ReadSrtEntries<true>(text, none);
}

}  // namespace zorvi
