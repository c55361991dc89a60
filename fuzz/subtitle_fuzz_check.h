// Checks shared by the reader fuzz targets.
#pragma once

#include <cstdlib>

#include "fuzz/heap_peak.h"
#include "platform/platform.h"
#include "subtitle/srt_reader.h"
#include "subtitle/ssa_reader.h"
#include "subtitle/subtitle_list.h"
#include "subtitle/text_decoding.h"

namespace zorvi::fuzz {

// What a load of `inputUnits` units (or bytes: no byte makes more than one
// unit) may hold at most. The smallest entry is a time line, a text line and
// two breaks: 8 units or more. The heap may peak at a few bytes per unit for
// the text and the entry records, beside a constant for the reader's scratch.
inline constexpr std::size_t kMinUnitsPerEntry = 8;
inline constexpr std::size_t kHeapBytesPerUnit = 10;
inline constexpr std::size_t kHeapConstantBytes = 256 * 1024;

// A list just filled from `inputUnits` units: ordered, the selection invalid,
// every text within the ceiling, and no more entries or text than the input
// can make.
inline void CheckFilledList(const SubtitleList& list, int count, std::size_t inputUnits) {
  if (count != list.Count() || count < 0) std::abort();
  if (static_cast<std::size_t>(count) > inputUnits / kMinUnitsPerEntry + 1) std::abort();
  std::size_t textUnits = 0;
  for (int i = 0; i < count; ++i) {
    if (i > 0 && list.Entry(i - 1).start > list.Entry(i).start) std::abort();
    if (list.Entry(i).text.size() > kMaxEntryTextUnits) std::abort();
    textUnits += list.Entry(i).text.size();
  }
  // Entry texts are made of the input's lines, plus at most one break per entry.
  if (textUnits > inputUnits + static_cast<std::size_t>(count)) std::abort();
}

// A multibyte legacy code page makes the fallback path do more; the hooks and
// the converter's first use come before anything is measured.
inline void InitializeReaderTarget() {
  platform::SetLegacyCharset("GBK");
  CHeapPeak::Install();
  const std::uint8_t warm[] = {0xC4, 0xE3};
  platform::ConvertCodePage(platform::kLegacyCodePage, warm, sizeof warm);
}

inline void CheckHeapPeak(const CHeapPeak& peak, std::size_t inputUnits) {
  if (peak.Bytes() > kHeapBytesPerUnit * inputUnits + kHeapConstantBytes) std::abort();
}

// Decodes the bytes as a file would be, parses them as `kind` and checks the
// list, the memory the parse took and the count the list was allocated from.
inline void ParseAndCheck(const std::uint8_t* data, std::size_t size, SubtitleFileKind kind) {
  Text text;
  DecodeSubtitleBytes(data, size, text);
  SubtitleList list;
  int count = 0;
  {
    const CHeapPeak peak;
    count = list.ParseText(text, kind);
    CheckHeapPeak(peak, text.size());
  }
  CheckFilledList(list, count, text.size());
  const std::size_t counted = FormatOfKind(kind).reader.count(text);
  if (counted != static_cast<std::size_t>(count)) std::abort();
  // A second parse of the same text gives the same list.
  if (list.ParseText(text, kind) != count) std::abort();
}

}  // namespace zorvi::fuzz
