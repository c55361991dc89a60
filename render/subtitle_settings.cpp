/*
 * Fills a settings record with its defaults and is the bounded way in and out of its fixed-size
 * font name.
 */
#include "render/subtitle_settings.h"

#include <algorithm>

#include "platform/platform.h"

namespace zorvi {

void InitSettings(SubtitleSettings& settings) {
  settings.cbSize = kSubtitleSettingsSize;
  ResetSettings(settings);
}

void ResetSettings(SubtitleSettings& settings) {
  SetFontName(settings, platform::StatusBarFace());
  settings.FontStyle = 0;
  settings.FontHeight = 50;
  settings.TextColor = 0x00FFFFFF;
  settings.TextStyle = kTextStyleOutline;
  settings.Alpha = 255;
  settings.FadeMode = kFadeBoth;
  settings.Position = kPositionBottom;
  settings.Margin = 30;
}

void SetFontName(SubtitleSettings& settings, TextView face) {
  const std::size_t length = std::min<std::size_t>(face.size(), kFontNameUnits - 1);
  // Zeroing the whole field first supplies the terminator, but it also means `face` must not be a
  // view of this same field.
  std::fill(std::begin(settings.FontName), std::end(settings.FontName), TextUnit{0});
  std::copy_n(face.begin(), length, settings.FontName);
}

TextView FontNameOf(const SubtitleSettings& settings) {
  const TextUnit* name = settings.FontName;
  // Searches 31 units; if none is a NUL, the end of the search gives a length of 31.
  return TextView(name, std::find(name, name + kFontNameUnits - 1, TextUnit{0}) - name);
}

}  // namespace zorvi
