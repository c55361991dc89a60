/*
 * Ties each kind of subtitle to its extensions, embedded subtypes and reader functions in one
 * constant table. KindFromPath turns a path into a kind, and FormatOfKind turns that into the row
 * whose reader handles the text. Neither lookup fails: an unknown extension gives kOther, and
 * kOther gives the SubRip row.
 */
#include "subtitle/subtitle_formats.h"

#include <algorithm>

#include "subtitle/srt_reader.h"
#include "subtitle/ssa_reader.h"

namespace zorvi {
namespace {

constexpr TextView kSrtExtensions[] = {ZT(".srt")};
constexpr TextView kSsaExtensions[] = {ZT(".ssa"), ZT(".ass")};

// Whole texts read no fields; they keep the event line's 9 all the same.
constexpr EmbeddedSubtype kSrtSubtypes[] = {{&kUtf8Subtype, 9}};
constexpr EmbeddedSubtype kSsaSubtypes[] = {
    {&kSsaSubtype, 9}, {&kAssSubtype, 9}, {&kAss2Subtype, 10}};
constexpr EmbeddedSubtype kSsfSubtypes[] = {{&kSsfSubtype, 9}};

// SubRip must stay first, since FormatOfKind falls back to row 0.
constexpr SubtitleFormat kFormats[] = {
    {SubtitleFileKind::kSrt,
     "SubRip",
     kSrtExtensions,
     kSrtSubtypes,
     false,
     {CountSrtEntries, ReadSrt, OpenSrtSliceReader}},
    {SubtitleFileKind::kSsa,
     "SubStation Alpha",
     kSsaExtensions,
     kSsaSubtypes,
     true,
     {CountSsaEntries, ReadSsa, OpenSsaSliceReader}},
    {SubtitleFileKind::kOther, "Structured Subtitle Format", {}, kSsfSubtypes, false, {}},
};

TextUnit LowerAscii(TextUnit unit) {
  return unit >= u'A' && unit <= u'Z' ? static_cast<TextUnit>(unit + (u'a' - u'A')) : unit;
}

bool EqualsIgnoringCase(TextView a, TextView b) {
  // Sizes are compared first because std::equal reads as many units of b as a has.
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(),
                    [](TextUnit x, TextUnit y) { return LowerAscii(x) == LowerAscii(y); });
}

}  // namespace

std::span<const SubtitleFormat> SubtitleFormats() { return kFormats; }

const SubtitleFormat& FormatOfKind(SubtitleFileKind kind) {
  // The kOther row has no read function, so it is passed over here.
  for (const SubtitleFormat& format : kFormats)
    if (format.kind == kind && format.reader.read != nullptr) return format;
  return kFormats[0];
}

SubtitleFileKind KindFromPath(const Text& path) {
  const std::size_t dot = path.rfind(u'.');
  if (dot == Text::npos) return SubtitleFileKind::kOther;
  // "film.en.ASS" gives ".ASS", which matches; "a.b/film" gives ".b/film", which matches nothing.
  const TextView extension = TextView(path).substr(dot);
  for (const SubtitleFormat& format : kFormats)
    for (TextView known : format.extensions)
      if (EqualsIgnoringCase(extension, known)) return format.kind;
  return SubtitleFileKind::kOther;
}

}  // namespace zorvi
