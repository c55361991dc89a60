// A filter's registration record as a server declares it: the filter mapper's
// own pin and media-type records, plus class, name and merit.
#pragma once

#include <windows.h>
#include <strmif.h>

namespace zorvi {

using AMOVIESETUP_MEDIATYPE = REGPINTYPES;
using AMOVIESETUP_PIN = REGFILTERPINS;

struct AMOVIESETUP_FILTER {
  const CLSID* clsID;
  const wchar_t* strName;
  DWORD dwMerit;
  UINT nPins;
  const AMOVIESETUP_PIN* lpPin;
};

}  // namespace zorvi
