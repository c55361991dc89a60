#include "subtitle/srt_reader.h"

#include <algorithm>

#include "subtitle/text_decoding.h"

namespace zorvi {
namespace {

constexpr TextView kArrow = ZT("-->");
constexpr TextView kFontColour = ZT("<font color=");
constexpr TextView kBold = ZT("<b>");
constexpr TextView kItalic = ZT("<i>");

bool IsDigit(TextUnit unit) { return unit >= u'0' && unit <= u'9'; }
bool IsBlank(TextUnit unit) { return unit == u' ' || unit == u'\t'; }

// Reads ASCII digits from `position`; 32-bit arithmetic wraps, as no field has a limit.
std::size_t ReadNumber(TextView range, std::size_t& position, std::uint32_t& value) {
  const std::size_t first = position;
  value = 0;
  while (position < range.size() && IsDigit(range[position])) {
    value = value * 10u + static_cast<std::uint32_t>(range[position] - u'0');
    ++position;
  }
  return position - first;
}

bool ReadField(TextView range, std::size_t& position, std::uint32_t& value, TextUnit follower) {
  if (ReadNumber(range, position, value) == 0) return false;
  if (position >= range.size() || range[position] != follower) return false;
  ++position;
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

}  // namespace

std::size_t ParseTime(TextView range, std::uint32_t& milliseconds) {
  std::size_t position = 0;
  std::uint32_t hours = 0, minutes = 0, seconds = 0;
  if (!ReadField(range, position, hours, u':')) return 0;
  if (!ReadField(range, position, minutes, u':')) return 0;
  if (ReadNumber(range, position, seconds) == 0 || position >= range.size()) return 0;
  const TextUnit separator = range[position];
  if (separator != u',' && separator != u'.') return 0;
  ++position;
  std::uint32_t fraction = 0;
  const std::size_t digits = ReadNumber(range, position, fraction);
  if (separator == u'.') {
    if (digits == 1) fraction *= 100u;
    if (digits == 2) fraction *= 10u;
  }
  milliseconds = ((hours * 60u + minutes) * 60u + seconds) * 1000u + fraction;
  return position;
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

// One pass with a write position behind the read position: removing each
// block by erasing would cost a move of the tail per tag.
void ApplySrtTags(Text& text, std::int32_t& colour, std::uint8_t& bold, std::uint8_t& italic) {
  std::size_t read = text.find(u'<');
  if (read == Text::npos) return;
  const std::size_t size = text.size();
  std::size_t write = read;
  while (read < size) {
    // text[read] is the first '<' of what is left.
    const std::size_t close = text.find(u'>', read + 1);
    if (close == Text::npos) break;
    if (write == 0) ApplyLeadingTag(TextView(text).substr(read), colour, bold, italic);
    read = close + 1;
    std::size_t next = text.find(u'<', read);
    if (next == Text::npos) next = size;
    std::copy(text.begin() + read, text.begin() + next, text.begin() + write);
    write += next - read;
    read = next;
  }
  std::copy(text.begin() + read, text.end(), text.begin() + write);
  write += size - read;
  text.resize(write);
}

void ReadSrt(TextView text, SubtitleEntries& entries) {
  SubtitleEntry pending;
  Text accumulator;
  const auto finishEntry = [&] {
    if (!accumulator.empty()) {
      ApplySrtTags(accumulator, pending.colour, pending.bold, pending.italic);
      pending.text = accumulator;  // the accumulator keeps its storage for the next entry
      entries.push_back(std::move(pending));
    }
    pending = SubtitleEntry();
    accumulator.clear();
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
      if (!accumulator.empty()) accumulator += u'\n';
      accumulator += content;
    }
  }
  finishEntry();
}

}  // namespace zorvi
