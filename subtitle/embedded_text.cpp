#include "subtitle/embedded_text.h"

#include "subtitle/bounded_text.h"
#include "subtitle/subtitle_presenter.h"
#include "subtitle/srt_reader.h"
#include "subtitle/ssa_reader.h"
#include "subtitle/tag_blocks.h"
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

// An event line's text after its leading fields, with its tags applied.
Text EventText(const Text& decoded, int leadingFieldCount, std::int32_t& colour) {
  Text text = leadingFieldCount < 2 ? Text() : AfterComma(decoded, leadingFieldCount - 1);
  TruncateAtCharacterBoundary(text, kMaxEntrySourceUnits);
  ApplySsaTags(text, colour);
  return text;
}

// Trimmed, and cut to the ceiling of an entry's text.
Text ShownText(TextView text) {
  const TextView trimmed = TrimWhiteSpace(text);
  // Trimmed again after the cut, which may end in white space.
  return Text(TrimWhiteSpace(trimmed.substr(0, BoundedPrefixLength(trimmed, kMaxEntryTextUnits))));
}

// Places an event line by its Style and MarginV fields (the 3rd and the 7th of
// the 9 a Matroska block carries, one later with a 10th) and its tags.
void PlaceEvent(const Text& decoded, const EmbeddedStreamFormat& format, SubtitleEntry& entry) {
  const int count = format.leadingFieldCount;
  if (count < 2) return;
  TextView style, marginV, text;
  ForEachField(decoded, u',', count, true, [&](int index, TextView field) {
    if (index == count - 7) style = field;
    if (index == count - 3) marginV = field;
    if (index == count - 1) text = field;
  });
  text = text.substr(0, BoundedPrefixLength(text, kMaxEntrySourceUnits));
  if (format.styles != nullptr) {
    format.styles->Place(entry, style, marginV, text);
  } else {
    entry.alignment = BlockAlignment(text, kSubStationOverrides, true);
  }
}

}  // namespace

void ReadEmbeddedScriptHeader(const std::uint8_t* block, std::size_t size,
                              EmbeddedStreamFormat& format) {
  format.styles.reset();
  if (!format.ssaEvents || block == nullptr || size < 4) return;
  const std::uint32_t offset = std::uint32_t{block[0]} | std::uint32_t{block[1]} << 8 |
                               std::uint32_t{block[2]} << 16 | std::uint32_t{block[3]} << 24;
  if (offset < 4 || offset >= size) return;
  auto styles =
      std::make_shared<CSsaStyles>(ReadSsaStyles(Utf8ToText(block + offset, size - offset)));
  if (!styles->Empty()) format.styles = std::move(styles);
}

std::optional<EmbeddedStreamFormat> EmbeddedStreamFormatOf(const MediaGuid& major,
                                                           const MediaGuid& subtype) {
  if (major != kSubtitleMajorType) return std::nullopt;
  for (const SubtitleFormat& format : SubtitleFormats())
    for (const EmbeddedSubtype& carrier : format.subtypes)
      if (*carrier.subtype == subtype)
        return EmbeddedStreamFormat{format.ssaEvents, carrier.leadingFieldCount,
                                    format.kind == SubtitleFileKind::kSrt, nullptr};
  return std::nullopt;
}

Text EmbeddedSampleText(const std::uint8_t* data, std::size_t size, bool isSsaEvent,
                        int leadingFieldCount, std::int32_t& colour) {
  const Text decoded = Utf8ToText(data, size);
  return ShownText(isSsaEvent ? EventText(decoded, leadingFieldCount, colour) : decoded);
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
  const Text decoded = Utf8ToText(sample.data, sample.size);
  if (format.ssaEvents) {
    PlaceEvent(decoded, format, entry);
    entry.text = ShownText(EventText(decoded, format.leadingFieldCount, entry.colour));
  } else if (format.subRipTags) {
    // As a file's entry: the tags go, those that open the text set its look.
    const TextView trimmed = TrimWhiteSpace(decoded);
    Text text(trimmed.substr(0, BoundedPrefixLength(trimmed, kMaxEntrySourceUnits)));
    entry.alignment = SrtAlignment(text);
    ApplySrtTags(text, entry.colour, entry.bold, entry.italic);
    entry.text = ShownText(text);
  } else {
    entry.text = ShownText(decoded);
  }
  if (entry.text.empty()) return false;
  entry.start = EmbeddedTimeMs(sample.start, segmentStart);
  entry.end = EmbeddedTimeMs(sample.stop, segmentStart);
  return true;
}

}  // namespace zorvi
