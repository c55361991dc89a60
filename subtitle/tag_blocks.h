// Removing tag blocks ("<...>" in SubRip, "{...}" in SubStation) from an
// entry's text, where only blocks before the first visible character act,
// dropping the vector drawings that SubStation's \p blocks switch on, and
// reading the alignment a block asks for.
#pragma once

#include <algorithm>

#include "platform/text.h"
#include "subtitle/subtitle_entry.h"
#include "subtitle/text_decoding.h"

namespace zorvi {

// What a kind of block looks like and does to the text after it.
struct TagBlockSyntax {
  TextUnit open;
  TextUnit close;
  // Only an opener directly followed by a backslash starts a block, so that
  // braces in SubRip prose stay text.
  bool backslashAfterOpen = false;
  // \p with a non-zero scale turns what follows into drawing commands, which
  // are not text; \p0 turns them back into text.
  bool drawing = false;
};

inline constexpr TagBlockSyntax kSubRipTags{u'<', u'>'};
inline constexpr TagBlockSyntax kSubStationOverrides{u'{', u'}', false, true};
inline constexpr TagBlockSyntax kOverridesInSubRip{u'{', u'}', true, true};

// Position of the first opener of a block at or after `from`, or Text::npos.
inline std::size_t FindBlockOpener(TextView text, const TagBlockSyntax& syntax, std::size_t from) {
  std::size_t at = FindUnit(text, syntax.open, from);
  if (!syntax.backslashAfterOpen) return at;
  while (at != Text::npos && (at + 1 >= text.size() || text[at + 1] != u'\\')) {
    at = FindUnit(text, syntax.open, at + 1);
  }
  return at;
}

// Drawing mode after a block's tags: the last \p with a number in the block
// decides, a bare \p ends drawing; \pos, \pbo and the like are no drawing tag.
inline bool DrawingAfterBlock(TextView block, bool drawing) {
  for (std::size_t at = FindUnit(block, u'\\'); at != Text::npos;
       at = FindUnit(block, u'\\', at + 1)) {
    std::size_t digit = at + 2;
    if (digit > block.size() || block[at + 1] != u'p') continue;
    if (digit == block.size() || block[digit] == u'\\' || block[digit] == u'}') {
      drawing = false;
      continue;
    }
    bool anyDigit = false, nonZero = false;
    for (; digit < block.size() && block[digit] >= u'0' && block[digit] <= u'9'; ++digit) {
      anyDigit = true;
      nonZero = nonZero || block[digit] != u'0';
    }
    if (anyDigit) drawing = nonZero;
  }
  return drawing;
}

// The numeric-keypad alignment (1 bottom left .. 9 top right) that the first
// alignment tag inside a complete block asks for: \an1 to \an9, and with
// `legacy` also SubStation's \a1 to \a11 (1-3 bottom, 5-7 top, 9-11 middle).
// kAlignmentFromSettings when no block holds one.
inline std::uint8_t BlockAlignment(TextView text, const TagBlockSyntax& syntax, bool legacy) {
  for (std::size_t open = FindBlockOpener(text, syntax, 0); open != Text::npos;
       open = FindBlockOpener(text, syntax, open + 1)) {
    const std::size_t close = FindUnit(text, syntax.close, open + 1);
    if (close == Text::npos) break;
    const TextView block = text.substr(open, close - open);
    for (std::size_t at = FindUnit(block, u'\\'); at != Text::npos;
         at = FindUnit(block, u'\\', at + 1)) {
      if (at + 2 >= block.size() || block[at + 1] != u'a') continue;
      const TextUnit next = block[at + 2];
      if (next == u'n') {
        if (at + 3 < block.size() && block[at + 3] >= u'1' && block[at + 3] <= u'9')
          return static_cast<std::uint8_t>(block[at + 3] - u'0');
        continue;
      }
      if (!legacy || next < u'0' || next > u'9') continue;
      int value = next - u'0';
      if (at + 3 < block.size() && block[at + 3] >= u'0' && block[at + 3] <= u'9')
        value = value * 10 + (block[at + 3] - u'0');
      // Legacy values: the row by what is added to 1-3 (4 top, 8 middle).
      static constexpr std::uint8_t kKeypad[12] = {0, 1, 2, 3, 0, 7, 8, 9, 0, 4, 5, 6};
      if (value < 12 && kKeypad[value] != 0) return kKeypad[value];
    }
    open = close;
  }
  return kAlignmentFromSettings;
}

// Removes every complete block, from an opener to the next closer, in one pass
// with a write position behind the read position (erasing block by block
// would move the tail once per tag). While nothing visible precedes a block,
// `atStart` sees the text from the block on; when it answers true, a line
// break takes the block's place. Text in drawing mode goes with the blocks.
template <typename AtStart>
void RemoveTagBlocks(Text& text, const TagBlockSyntax& syntax, AtStart atStart) {
  std::size_t read = FindBlockOpener(text, syntax, 0);
  if (read == Text::npos) return;
  const std::size_t size = text.size();
  std::size_t write = read;
  bool drawing = false;
  while (read < size) {
    // text[read] is the first opener of what is left.
    const std::size_t end = FindUnit(text, syntax.close, read + 1);
    if (end == Text::npos) break;
    const TextView block = TextView(text).substr(read, end + 1 - read);
    const bool breakFirst = write == 0 && atStart(TextView(text).substr(read));
    if (syntax.drawing) drawing = DrawingAfterBlock(block, drawing);
    read = end + 1;
    if (breakFirst) text[write++] = u'\n';  // the block had two units at least
    std::size_t next = FindBlockOpener(text, syntax, read);
    if (next == Text::npos) next = size;
    if (!drawing) {
      std::copy(text.begin() + read, text.begin() + next, text.begin() + write);
      write += next - read;
    }
    read = next;
  }
  if (!drawing) {
    // An opener without its closer, and all after it, stays text.
    std::copy(text.begin() + read, text.end(), text.begin() + write);
    write += size - read;
  }
  text.resize(write);
}

// For a text whose source was cut short, after RemoveTagBlocks: the cut may
// have fallen inside a block, whose opener would then stay as text. Cuts the
// text at the first opener left, so that no tag text is shown.
inline void CutAtFirstOpener(Text& text, const TagBlockSyntax& syntax) {
  const std::size_t at = FindBlockOpener(text, syntax, 0);
  if (at != Text::npos) text.resize(at);
}

}  // namespace zorvi
