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

#if defined(_WIN32)
int CALLBACK NoteFamilyFound(const LOGFONTW*, const TEXTMETRICW*, DWORD, LPARAM found) {
  *reinterpret_cast<bool*>(found) = true;
  return 0;
}

// True when a font family of that name is installed.
bool IsInstalledFamily(const Text& face) {
  if (face.empty() || face.size() >= LF_FACESIZE) return false;
  LOGFONTW wanted = {};
  wanted.lfCharSet = DEFAULT_CHARSET;
  std::copy(face.begin(), face.end(), wanted.lfFaceName);
  bool found = false;
  HDC screen = GetDC(nullptr);
  if (screen == nullptr) return false;
  EnumFontFamiliesExW(screen, &wanted, NoteFamilyFound, reinterpret_cast<LPARAM>(&found), 0);
  ReleaseDC(nullptr, screen);
  return found;
}
#endif

// The face of the status-bar font; empty when the system does not tell. A
// logical alias such as "MS Shell Dlg" (Wine reports it at times) names no
// installed family, and GDI+ would draw nothing with it: take the face GDI
// substitutes for it. Where that is not installed either (Wine substitutes
// SimSun while a Chinese-locale process sets up its fonts), the first
// installed of a few common faces.
Text StatusBarFace() {
#if defined(_WIN32)
  NONCLIENTMETRICSW metrics = {};
  metrics.cbSize = kNonClientMetricsSize;
  if (!SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, kNonClientMetricsSize, &metrics, 0))
    return {};
  const TextUnit* face = metrics.lfStatusFont.lfFaceName;
  const Text status = SubstitutedFace(Text(face, std::find(face, face + LF_FACESIZE, TextUnit{0})));
  if (status.empty() || IsInstalledFamily(status)) return status;
  for (const wchar_t* common : {L"Microsoft YaHei", L"SimHei", L"Tahoma", L"Arial"})
    if (IsInstalledFamily(common)) return common;
  return status;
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
