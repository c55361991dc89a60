#include "subtitle/embedded_text.h"

#include "subtitle/bounded_text.h"
#include "subtitle/subtitle_presenter.h"
#include "subtitle/ssa_reader.h"
#include "subtitle/text_decoding.h"

namespace zorvi {
namespace {

// The part after comma number `commas`; empty when the text has fewer.
Text AfterComma(const Text& text, int commas) {
  std::size_t position = 0;
  for (int seen = 0; seen < commas; ++seen) {
    position = text.find(u',', position);
    if (position == Text::npos) return Text();
    ++position;
  }
  return text.substr(position);
}

}  // namespace

std::optional<EmbeddedStreamFormat> EmbeddedStreamFormatOf(const MediaGuid& major,
                                                           const MediaGuid& subtype) {
  if (major != kSubtitleMajorType) return std::nullopt;
  for (const SubtitleFormat& format : SubtitleFormats())
    for (const EmbeddedSubtype& carrier : format.subtypes)
      if (*carrier.subtype == subtype)
        return EmbeddedStreamFormat{format.ssaEvents, carrier.leadingFieldCount};
  return std::nullopt;
}

Text EmbeddedSampleText(const std::uint8_t* data, std::size_t size, bool isSsaEvent,
                        int leadingFieldCount, std::int32_t& colour) {
  Text text = Utf8ToText(data, size);
  if (isSsaEvent) {
    text = leadingFieldCount < 2 ? Text() : AfterComma(text, leadingFieldCount - 1);
    TruncateAtCharacterBoundary(text, kMaxEntrySourceUnits);
    ApplySsaTags(text, colour);
  }
  const TextView trimmed = TrimWhiteSpace(text);
  // Trimmed again after the cut, which may end in white space.
  return Text(TrimWhiteSpace(trimmed.substr(0, BoundedPrefixLength(trimmed, kMaxEntryTextUnits))));
}

std::uint32_t EmbeddedTimeMs(std::int64_t stamp, std::int64_t segmentStart) {
  // A splitter's stamps and segment can be any numbers: the unsigned sum is
  // defined where the signed one would overflow.
  const auto sum = static_cast<std::int64_t>(static_cast<std::uint64_t>(stamp) +
                                             static_cast<std::uint64_t>(segmentStart));
  return static_cast<std::uint32_t>(sum / kUnitsPerMs);
}

bool MakeEmbeddedEntry(const EmbeddedSample& sample, std::int64_t segmentStart,
                       const EmbeddedStreamFormat& format, SubtitleEntry& entry) {
  entry = SubtitleEntry{};
  entry.text = EmbeddedSampleText(sample.data, sample.size, format.ssaEvents,
                                  format.leadingFieldCount, entry.colour);
  if (entry.text.empty()) return false;
  entry.start = EmbeddedTimeMs(sample.start, segmentStart);
  entry.end = EmbeddedTimeMs(sample.stop, segmentStart);
  return true;
}

}  // namespace zorvi
