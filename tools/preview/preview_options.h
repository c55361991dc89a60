// The command line of zorvi_preview: what to draw, how, and where to write it.
// Portable, so that it is tested and fuzzed natively.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/text.h"

namespace zorvi {

struct PreviewOptions {
  Text subtitlePath;
  std::uint32_t timeMs = 0;
  Text outputPath;
  int videoWidth = 1280;
  int videoHeight = 720;
  // Overrides of the stored settings; unset ones keep the stored value.
  std::optional<Text> fontName;
  std::optional<std::int32_t> fontHeight;
  std::optional<std::uint32_t> textColor;  // 0x00BBGGRR
  std::optional<std::int32_t> textStyle;
  std::optional<std::int32_t> alpha;
  std::optional<std::int32_t> position;
  std::optional<std::int32_t> margin;
  // The picture under the subtitle: a solid colour, or an image file.
  std::uint32_t backgroundColour = 0x00403830;  // 0x00BBGGRR, a dark slate
  std::optional<Text> backgroundPath;
  bool showHelp = false;
};

// Fills `options` from the arguments after the program name. False with a
// one-line `error` for anything it cannot take.
bool ParsePreviewArguments(const std::vector<Text>& arguments, PreviewOptions& options,
                           std::string& error);

// "90", "1:30", "0:01:30.5", "00:01:30,500" (seconds with optional minutes,
// hours and fraction) or "1500ms". False for anything else or beyond 2^32 ms.
bool ParseTimeMs(TextView text, std::uint32_t& timeMs);

// h:mm:ss.mmm
std::string FormatTimeMs(std::uint32_t timeMs);

// "#RRGGBB" or "RRGGBB" as 0x00BBGGRR.
bool ParseColour(TextView text, std::uint32_t& colour);

// "1280x720", each side 2 to 8192.
bool ParseVideoSize(TextView text, int& width, int& height);

// UTF-8 for a one-line message: control characters become '?'.
std::string PrintableOf(TextView text);

// The usage text, several lines.
std::string PreviewUsage();

}  // namespace zorvi
