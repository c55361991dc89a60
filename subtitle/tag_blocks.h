// Removing tag blocks ("<...>" in SubRip, "{...}" in SubStation) from an
// entry's text, where only blocks before the first visible character act.
#pragma once

#include <algorithm>

#include "platform/text.h"
#include "subtitle/text_decoding.h"

namespace zorvi {

// Removes every complete block from `open` to the next `close`, in one pass
// with a write position behind the read position (erasing block by block
// would move the tail once per tag). While nothing visible precedes a block,
// `atStart` sees the text from the block on; when it answers true, a line
// break takes the block's place.
template <typename AtStart>
void RemoveTagBlocks(Text& text, TextUnit open, TextUnit close, AtStart atStart) {
  std::size_t read = FindUnit(text, open);
  if (read == Text::npos) return;
  const std::size_t size = text.size();
  std::size_t write = read;
  while (read < size) {
    // text[read] is the first opener of what is left.
    const std::size_t end = FindUnit(text, close, read + 1);
    if (end == Text::npos) break;
    const bool breakFirst = write == 0 && atStart(TextView(text).substr(read));
    read = end + 1;
    if (breakFirst) text[write++] = u'\n';  // the block had two units at least
    std::size_t next = FindUnit(text, open, read);
    if (next == Text::npos) next = size;
    std::copy(text.begin() + read, text.begin() + next, text.begin() + write);
    write += next - read;
    read = next;
  }
  std::copy(text.begin() + read, text.end(), text.begin() + write);
  write += size - read;
  text.resize(write);
}

}  // namespace zorvi
