// SubStation Alpha (.ssa) and Advanced SubStation (.ass): only the events'
// times and text, their line breaks, a leading colour override, and where
// they go (the alignment and vertical margin of their style, their own
// margin and alignment tags) are read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/text.h"
#include "subtitle/slice_reader.h"
#include "subtitle/subtitle_entry.h"

namespace zorvi {

// Six hexadecimal digits in SSA order BBGGRR, which is already the colour
// 0x00BBGGRR; kNoColour when `digits` is shorter or holds anything else.
std::int32_t ParseSsaColour(TextView digits);

// Turns \N, \n and \h into breaks and spaces, removes every complete {...}
// override block and the drawing commands between {\p1} and {\p0}, and takes
// the colour of a {\c&H...} block that opens the text.
void ApplySsaTags(Text& text, std::int32_t& colour);

// The styles of a script, as far as they place lines: each style's alignment
// (as on a numeric keypad) and vertical margin, and the script's height
// (PlayResY) that margins are measured in.
class CSsaStyles {
 public:
  // Lines of the script's header, each in its section: PlayResY of the
  // script information, Format and Style of the styles (of [V4 Styles]
  // with the legacy alignment numbers when `legacy`).
  void ReadScriptInfo(TextView content);
  void ReadFormat(TextView rest);
  void ReadStyle(TextView rest, bool legacy);

  // Places an event: the first alignment tag in its text (before the tags
  // are removed), else its style's alignment; its own MarginV when not 0,
  // else the style's, as per mille of the picture height. Without a style
  // of that name (nor a "Default" one) only the tag places it.
  void Place(SubtitleEntry& entry, TextView style, TextView marginV, TextView text) const;

  bool Empty() const { return styles_.empty(); }

 private:
  struct Style {
    Text name;
    std::uint8_t alignment = kAlignmentFromSettings;
    std::int32_t marginV = 0;
  };
  const Style* Find(TextView name) const;
  std::int16_t PerMille(std::int32_t marginV) const;

  int fieldCount_ = 0;
  int nameField_ = -1;
  int alignmentField_ = -1;
  int marginVField_ = -1;
  std::vector<Style> styles_;
  std::int32_t playResY_ = 0;  // 0: not given
};

// The styles of a script header, as a splitter hands it over with the stream.
CSsaStyles ReadSsaStyles(TextView header);

// Appends the Dialogue events of the [Events] section to `entries`, in file
// order, with the fields named by the section's latest Format line. An entry's
// text keeps at most kMaxEntryTextUnits units. Throws std::bad_alloc when
// memory runs out.
void ReadSsa(TextView text, SubtitleEntries& entries);

// The number of entries ReadSsa appends for `text`, found without making them.
std::size_t CountSsaEntries(TextView text);

// A reader of a SubStation text in slices, making ReadSsa's entries into
// `entries`, which must outlive it.
std::unique_ptr<SubtitleSliceReader> OpenSsaSliceReader(CEntryChunks& entries);

}  // namespace zorvi
