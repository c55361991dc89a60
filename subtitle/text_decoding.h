// Bytes to UTF-16 text, and the small text rules the subtitle readers share.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/text.h"

namespace zorvi {

// Result of DecodeUtf8 for a run that is not valid UTF-8.
inline constexpr std::ptrdiff_t kInvalidUtf8 = -1;

// Decodes `size` bytes into `out`, which has room for at least `size` units.
// Returns the units written, or kInvalidUtf8. A sequence cut off by the end of
// the run ends decoding without error.
std::ptrdiff_t DecodeUtf8(const std::uint8_t* data, std::size_t size, TextUnit* out);

// The text DecodeUtf8 makes of the run; for an invalid run, the units decoded
// before the first invalid sequence.
Text Utf8ToText(const std::uint8_t* data, std::size_t size);

// The platform's conversion of the whole run from `codePage` (0: the user's
// legacy code page). Empty for an empty run or one whose first byte is 0.
Text CodePageToText(const std::uint8_t* data, std::size_t size, unsigned codePage);

// Files of this size or larger are not read.
inline constexpr std::uint64_t kMaxSubtitleFileBytes = std::uint64_t{1} << 30;

// Decodes the bytes of a whole subtitle file into `text`. A byte-order mark
// (with something after it) names the encoding: UTF-32LE, UTF-32BE, UTF-16LE,
// UTF-16BE, UTF-8. Unmarked bytes are UTF-8 when they are ASCII or mostly
// well-formed UTF-8 (see LooksLikeUtf8 in the source), else in the legacy code
// page. UTF-8 decoding makes one U+FFFD of each invalid sequence (the longest
// start of a valid one, at least one byte) and drops a sequence cut off by the
// end; UTF-32 makes one of each unit that is no character. The text is
// allocated once at its exact length; failing that throws std::bad_alloc (or
// std::length_error beyond what a text can hold).
void DecodeSubtitleBytes(const std::uint8_t* data, std::size_t size, Text& text);

// Reads the whole file and decodes it as DecodeSubtitleBytes does. False when
// the file cannot be opened or read whole (missing, locked for writing, empty,
// not a regular file, too big, shrunk while read) or there is no memory for
// its bytes or text; `text` is then
// empty. Never throws.
bool ReadSubtitleText(const Text& path, Text& text);

// A callable taking each slice of a text, not owned: it must outlive the call
// it is passed to.
class CTextSliceUse {
 public:
  template <typename Use>
  explicit CTextSliceUse(const Use& use)
      : context_(&use), call_([](const void* context, TextView slice) {
          (*static_cast<const Use*>(context))(slice);
        }) {}
  void operator()(TextView slice) const { call_(context_, slice); }

 private:
  const void* context_;
  void (*call_)(const void*, TextView);
};

// The load's slice: about this many bytes of a file are decoded at a time.
inline constexpr std::size_t kDefaultSliceBytes = std::size_t{256} << 10;

// Hands the text DecodeSubtitleBytes makes of the bytes to `use` in slices, in
// order, their concatenation being that text. The encoding is chosen once from
// all the bytes; then about `sliceBytes` bytes (at least one unit) are decoded
// at a time, each slice cut just after a CR or LF in the encoding's own terms,
// so that no character is split and only one slice's text is held at a time.
// A line that runs on far beyond the slice's size is cut inside, where no
// character can be split (CSlicedLineReader joins it again). Throws as
// DecodeSubtitleBytes does.
void DecodeSubtitleSlices(const std::uint8_t* data, std::size_t size, std::size_t sliceBytes,
                          const CTextSliceUse& use);

// Reads the file and decodes it as DecodeSubtitleSlices does. False when the
// file cannot be opened or read (as for ReadSubtitleText) or when memory runs
// out in the decoding or in `use`; some slices may then have been handed on.
// Never throws std::bad_alloc or std::length_error.
bool ReadSubtitleSlices(const Text& path, std::size_t sliceBytes, const CTextSliceUse& use);

// White space as trimming sees it (the platform's C1_SPACE class).
bool IsWhiteSpace(TextUnit unit);

// Calls use(index, field) for each field that SplitFields would make of
// `range`, without storing any; returns the number of fields.
template <typename Use>
int ForEachField(TextView range, TextUnit separator, int fieldLimit, bool trim, Use use);

// SplitFields without copies: the fields are views into `range`.
int SplitFieldViews(TextView range, TextUnit separator, int fieldLimit, bool trim,
                    std::vector<TextView>& fields);

// Splits [begin, end) at `separator` and appends each field to `fields`;
// returns the number appended. With fieldLimit > 0 the last field runs to the
// end of the range. A separator at the very end makes no trailing empty field.
int SplitFields(const TextUnit* begin, const TextUnit* end, TextUnit separator, int fieldLimit,
                bool trim, std::vector<Text>& fields);

// The text without white space (C1_SPACE) at either end.
TextView TrimWhiteSpace(TextView text);

// The most units of a line's content the readers see: a line runs on beyond
// them unread, so that a file of one giant line costs no more than its bytes.
inline constexpr std::size_t kMaxLineUnits = std::size_t{1} << 20;

// A line's content: from its first unit that is no space or tab, at most
// kMaxLineUnits units, without spaces and tabs at the end unless it has
// kMaxLineUnits units (the line may run on beyond them).
TextView LineContent(TextView line);

// One line of a subtitle text: `content` lacks leading and trailing spaces and
// tabs and keeps at most kMaxLineUnits units.
struct TextLine {
  TextView content;
};

// Walks a text line by line: a line ends at CR or LF; CR LF and LF CR are one
// break; reading stops when a line's first non-blank position is the text's end.
class CLineReader {
 public:
  explicit CLineReader(TextView text) : text_(text) {}
  bool Next(TextLine& line);

 private:
  TextView text_;
  std::size_t position_ = 0;
  bool finished_ = false;
};

// The lines CLineReader finds in a whole text, from slices of it in order (as
// DecodeSubtitleSlices cuts them): a break split by a cut is still one, and a
// line split by one is still one, of which at most kMaxLineUnits units are
// held. Calls use(content) for each line; Finish(use) after the last slice.
class CSlicedLineReader {
 public:
  template <typename Use>
  void Read(TextView slice, Use use) {
    std::size_t position = 0;
    if (openBreak_ != 0 && !slice.empty() && IsPartnerBreakOf(openBreak_, slice[0])) position = 1;
    openBreak_ = 0;
    while (position < slice.size()) {
      const std::size_t lineEnd = FindLineBreakIn(slice, position);
      const TextView line = slice.substr(position, lineEnd - position);
      if (lineEnd == slice.size()) return Hold(line);  // the line goes on in the next slice
      if (inLine_) {
        Hold(line);
        use(LineContent(held_));
        held_.clear();
        inLine_ = false;
      } else {
        use(LineContent(line));
      }
      position = lineEnd + 1;
      if (position == slice.size()) {
        openBreak_ = slice[lineEnd];
      } else if (IsPartnerBreakOf(slice[lineEnd], slice[position])) {
        ++position;
      }
    }
  }

  // The text's end: a line that reached it without a break is a line when it
  // holds more than spaces and tabs.
  template <typename Use>
  void Finish(Use use) {
    if (inLine_ && !LineContent(held_).empty()) use(LineContent(held_));
    held_.clear();
    inLine_ = false;
  }

 private:
  static bool IsPartnerBreakOf(TextUnit first, TextUnit second) {
    return first != second && (second == u'\r' || second == u'\n');
  }
  static std::size_t FindLineBreakIn(TextView text, std::size_t from);
  // Keeps of a line split by cuts what its content can hold: leading blanks
  // are not kept, nor units beyond kMaxLineUnits of the rest.
  void Hold(TextView part);

  Text held_;
  bool inLine_ = false;
  TextUnit openBreak_ = 0;
};

// Control characters that no subtitle shows: C0 controls but tab (a line's
// content holds no CR or LF), DOS's end-of-file mark 0x1A among them.
inline bool IsControlCharacter(TextUnit unit) { return unit < 0x20 && unit != u'\t'; }

// A line's content without its control characters, trimmed again of spaces
// and tabs: `content` itself when it has none, else a view of `scratch`.
TextView WithoutControlCharacters(TextView content, Text& scratch);

// Position of the first `unit` at or after `from`, or TextView::npos. Faster
// than the standard search for 16-bit units, which goes one by one.
std::size_t FindUnit(TextView text, TextUnit unit, std::size_t from = 0);

// True when the line's content starts with `literal`, unit by unit and case-sensitively.
bool BeginsWith(TextView content, TextView literal);

template <typename Use>
int ForEachField(TextView range, TextUnit separator, int fieldLimit, bool trim, Use use) {
  int count = 0;
  std::size_t position = 0;
  const std::size_t end = range.size();
  while (position < end) {
    std::size_t fieldEnd = end;
    if (fieldLimit <= 0 || count + 1 < fieldLimit) {
      // Fields are short: a plain loop beats the wide search here.
      fieldEnd = position;
      while (fieldEnd < end && range[fieldEnd] != separator) ++fieldEnd;
    }
    std::size_t first = position;
    std::size_t last = fieldEnd;
    if (trim) {
      while (first < last && IsWhiteSpace(range[first])) ++first;
      while (last > first && IsWhiteSpace(range[last - 1])) --last;
    }
    use(count, range.substr(first, last - first));
    ++count;
    if (fieldEnd == end) break;
    position = fieldEnd + 1;
  }
  return count;
}

}  // namespace zorvi
