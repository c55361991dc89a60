// Removing tag blocks ("<...>" in SubRip, "{...}" in SubStation) from an
// entry's text, where only blocks before the first visible character act, and
// dropping the vector drawings that SubStation's \p blocks switch on.
#pragma once

#include <algorithm>

#include "platform/text.h"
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
