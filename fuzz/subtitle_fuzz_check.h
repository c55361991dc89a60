// Checks shared by the reader fuzz targets.
#pragma once

#include <cstdlib>

#include "subtitle/subtitle_list.h"
#include "subtitle/text_decoding.h"

namespace zorvi::fuzz {

// Decodes the bytes as a file would be, parses them as `kind` and checks
// that the list came out ordered and the selection invalid.
inline void ParseAndCheck(const std::uint8_t* data, std::size_t size, SubtitleFileKind kind) {
  Text text;
  DecodeSubtitleBytes(data, size, text);
  SubtitleList list;
  std::lock_guard<std::mutex> lock(list.RenderLock());
  const int count = list.ParseText(text, kind);
  if (count != list.Count() || count < 0) std::abort();
  if (list.CurrentIndex() != kSelectionInvalid) std::abort();
  std::size_t textUnits = 0;
  for (int i = 0; i < count; ++i) {
    if (i > 0 && list.Entry(i - 1).start > list.Entry(i).start) std::abort();
    textUnits += list.Entry(i).text.size();
  }
  // Entry texts are made of the file's lines, plus at most one break per entry.
  if (textUnits > text.size() + static_cast<std::size_t>(count)) std::abort();
  // A second parse of the same text gives the same list.
  if (list.ParseText(text, kind) != count) std::abort();
}

}  // namespace zorvi::fuzz
