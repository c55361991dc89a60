// The system's font answers: the status-bar face and GDI's face substitutes.
#include <windows.h>

#include <algorithm>
#include <cstddef>

#include "platform/platform.h"

namespace zorvi::platform {
namespace {

// NONCLIENTMETRICSW as it was before iPaddedBorderWidth: the size every
// Windows version accepts.
constexpr UINT kNonClientMetricsSize = 500;
static_assert(offsetof(NONCLIENTMETRICSW, iPaddedBorderWidth) == kNonClientMetricsSize);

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

}  // namespace

// A logical alias such as "MS Shell Dlg" (Wine reports it at times) names no
// installed family, and GDI+ would draw nothing with it: take the face GDI
// substitutes for it. Where that is not installed either (Wine substitutes
// SimSun while a Chinese-locale process sets up its fonts), the first
// installed of a few common faces.
Text StatusBarFace() {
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
}

Text SubstitutedFace(const Text& face) {
  if (face.empty()) return face;
  wchar_t substitute[LF_FACESIZE] = {};
  DWORD size = sizeof(substitute) - sizeof(wchar_t);  // room for a terminator of our own
  DWORD type = 0;
  constexpr wchar_t kSubstitutes[] =
      L"Software\\Microsoft\\Windows NT\\CurrentVersion\\FontSubstitutes";
  if (RegGetValueW(HKEY_LOCAL_MACHINE, kSubstitutes, face.c_str(), RRF_RT_REG_SZ, &type, substitute,
                   &size) != ERROR_SUCCESS ||
      substitute[0] == L'\0')
    return face;
  // A value may name a character set too ("Arial,0"); the face is before the comma.
  const wchar_t* begin = substitute;
  const wchar_t* end = std::find(begin, begin + LF_FACESIZE - 1, L'\0');
  return Text(begin, std::find(begin, end, L','));
}

}  // namespace zorvi::platform
