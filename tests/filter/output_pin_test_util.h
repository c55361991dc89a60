// Video types as a renderer's main input would have them, and a settings key
// of the test's own, for the output pin tests.
#pragma once

#include <windows.h>
#include <amvideo.h>
#include <dvdmedia.h>
#include <strmif.h>
#include <uuids.h>

#include <string>

#include "framework/media_type.h"
#include "render/win32/settings_store.h"
#include "tests/support/scoped_settings_key.h"

namespace zorvi::test {

// MEDIATYPE_Video with a VIDEOINFOHEADER of the given picture.
inline CMediaType VideoInfoType(LONG width, LONG height, const GUID& subtype = MEDIASUBTYPE_RGB32) {
  CMediaType type(&MEDIATYPE_Video);
  type.subtype = subtype;
  type.formattype = FORMAT_VideoInfo;
  auto* info = reinterpret_cast<VIDEOINFOHEADER*>(type.AllocFormatBuffer(sizeof(VIDEOINFOHEADER)));
  info->rcSource = {1, 2, 3, 4};
  info->rcTarget = {5, 6, 7, 8};
  info->dwBitRate = 1234;
  info->AvgTimePerFrame = 333667;
  info->bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info->bmiHeader.biWidth = width;
  info->bmiHeader.biHeight = height;
  info->bmiHeader.biPlanes = 1;
  info->bmiHeader.biBitCount = 24;
  info->bmiHeader.biXPelsPerMeter = 77;
  return type;
}

// MEDIATYPE_Video with a VIDEOINFOHEADER2 of the given picture, 16:9, with
// control flags and an interlaced flag set.
inline CMediaType VideoInfo2Type(LONG width, LONG height, const GUID& subtype = MEDIASUBTYPE_NV12) {
  CMediaType type(&MEDIATYPE_Video);
  type.subtype = subtype;
  type.formattype = FORMAT_VideoInfo2;
  auto* info =
      reinterpret_cast<VIDEOINFOHEADER2*>(type.AllocFormatBuffer(sizeof(VIDEOINFOHEADER2)));
  info->AvgTimePerFrame = 400000;
  info->dwInterlaceFlags = AMINTERLACE_IsInterlaced;
  info->dwPictAspectRatioX = 16;
  info->dwPictAspectRatioY = 9;
  info->dwControlFlags = AMCONTROL_USED | AMCONTROL_COLORINFO_PRESENT;
  info->bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info->bmiHeader.biWidth = width;
  info->bmiHeader.biHeight = height;
  info->bmiHeader.biPlanes = 2;
  info->bmiHeader.biBitCount = 12;
  info->bmiHeader.biCompression = MAKEFOURCC('N', 'V', '1', '2');
  return type;
}

inline const VIDEOINFOHEADER2& VideoInfo2Of(const AM_MEDIA_TYPE& type) {
  return *reinterpret_cast<const VIDEOINFOHEADER2*>(type.pbFormat);
}

}  // namespace zorvi::test
