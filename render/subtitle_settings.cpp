#include "render/subtitle_settings.h"

#include <algorithm>

#if defined(_WIN32)
#include <windows.h>
#endif

namespace zorvi {

namespace {

#if defined(_WIN32)
// NONCLIENTMETRICSW as it was before iPaddedBorderWidth: the size every
// Windows version accepts.
constexpr UINT kNonClientMetricsSize = 500;
static_assert(offsetof(NONCLIENTMETRICSW, iPaddedBorderWidth) == kNonClientMetricsSize);
#endif

// The face of the status-bar font; empty when the system does not tell.
Text StatusBarFace() {
#if defined(_WIN32)
  NONCLIENTMETRICSW metrics = {};
  metrics.cbSize = kNonClientMetricsSize;
  if (!SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, kNonClientMetricsSize, &metrics, 0))
    return {};
  const TextUnit* face = metrics.lfStatusFont.lfFaceName;
  return Text(face, std::find(face, face + LF_FACESIZE, TextUnit{0}));
#else
  return {};
#endif
}

}  // namespace

void InitSettings(SubtitleSettings& settings) {
  settings.cbSize = kSubtitleSettingsSize;
  ResetSettings(settings);
}

void ResetSettings(SubtitleSettings& settings) {
  SetFontName(settings, StatusBarFace());
  settings.FontStyle = 0;
  settings.FontHeight = 50;
  settings.TextColor = 0x00FFFFFF;
  settings.TextStyle = kTextStyleOutline;
  settings.Alpha = 255;
  settings.FadeMode = kFadeModeIn | kFadeModeOut;
  settings.Position = kPositionBottom;
  settings.Margin = 30;
}

void SetFontName(SubtitleSettings& settings, TextView face) {
  const std::size_t length = std::min<std::size_t>(face.size(), kFontNameUnits - 1);
  std::fill(std::begin(settings.FontName), std::end(settings.FontName), TextUnit{0});
  std::copy_n(face.begin(), length, settings.FontName);
}

TextView FontNameOf(const SubtitleSettings& settings) {
  const TextUnit* name = settings.FontName;
  return TextView(name, std::find(name, name + kFontNameUnits - 1, TextUnit{0}) - name);
}

}  // namespace zorvi
