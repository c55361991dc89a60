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

// The face of the status-bar font; empty when the system does not tell. A
// logical alias such as "MS Shell Dlg" (Wine reports it at times) names no
// installed family, and GDI+ would draw nothing with it: take the face GDI
// substitutes for it.
Text StatusBarFace() {
#if defined(_WIN32)
  NONCLIENTMETRICSW metrics = {};
  metrics.cbSize = kNonClientMetricsSize;
  if (!SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, kNonClientMetricsSize, &metrics, 0))
    return {};
  const TextUnit* face = metrics.lfStatusFont.lfFaceName;
  return SubstitutedFace(Text(face, std::find(face, face + LF_FACESIZE, TextUnit{0})));
#else
  return {};
#endif
}

}  // namespace

Text SubstitutedFace(const Text& face) {
#if defined(_WIN32)
  if (face.empty()) return face;
  wchar_t substitute[LF_FACESIZE] = {};
  DWORD size = sizeof(substitute) - sizeof(wchar_t);  // room for a terminator of our own
  DWORD type = 0;
  constexpr wchar_t kSubstitutes[] = L"Software\\Microsoft\\Windows NT\\CurrentVersion\\FontSubstitutes";
  if (RegGetValueW(HKEY_LOCAL_MACHINE, kSubstitutes, face.c_str(), RRF_RT_REG_SZ, &type, substitute,
                   &size) != ERROR_SUCCESS ||
      substitute[0] == L'\0')
    return face;
  // A value may name a character set too ("Arial,0"); the face is before the comma.
  const wchar_t* begin = substitute;
  const wchar_t* end = std::find(begin, begin + LF_FACESIZE - 1, L'\0');
  return Text(begin, std::find(begin, end, L','));
#else
  return face;
#endif
}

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
