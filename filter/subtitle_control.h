// The program's own COM interface and class IDs. Every method says who owns
// what it hands out.
#pragma once

#include <windows.h>
#include <unknwn.h>

#include "render/subtitle_settings.h"

// {3A42EF03-8561-4077-A3FB-D098543F570F}
inline constexpr CLSID CLSID_ZorviFilter = {
    0x3a42ef03, 0x8561, 0x4077, {0xa3, 0xfb, 0xd0, 0x98, 0x54, 0x3f, 0x57, 0x0f}};

// The options page, the filter's property page ("Zorvi Filter Option").
// {586BBFEF-D71D-42F2-A36B-85B35124180D}
inline constexpr CLSID CLSID_ZorviOptionsPage = {
    0x586bbfef, 0xd71d, 0x42f2, {0xa3, 0x6b, 0x85, 0xb3, 0x51, 0x24, 0x18, 0x0d}};

// The page that describes every pin of a filter ("Zorvi Pin Info").
// {F5F7F9D3-62C6-4842-9A52-D3C21A4B17BF}
inline constexpr CLSID CLSID_ZorviPinInfoPage = {
    0xf5f7f9d3, 0x62c6, 0x4842, {0x9a, 0x52, 0xd3, 0xc2, 0x1a, 0x4b, 0x17, 0xbf}};

// {F340EDCD-7FE3-47C8-965D-7BD33CCEE114}
inline constexpr IID IID_ISubtitleControl = {
    0xf340edcd, 0x7fe3, 0x47c8, {0x96, 0x5d, 0x7b, 0xd3, 0x3c, 0xce, 0xe1, 0x14}};

// Loading subtitle files and changing their look on a running filter. The
// tray menu and the options page reach the filter through it.
struct ISubtitleControl : public IUnknown {
  // Loads the subtitle file at `path` (borrowed) and lists the files beside it
  // with the same base name; null or empty unloads. S_OK; E_FAIL when the file
  // gave no entries or the filter is not linked to a renderer yet.
  virtual HRESULT STDMETHODCALLTYPE LoadSubtitle(LPCWSTR path) = 0;
  // The path last loaded (empty after an unload) in task memory: the caller
  // frees *path with CoTaskMemFree. E_POINTER, E_OUTOFMEMORY.
  virtual HRESULT STDMETHODCALLTYPE GetSubtitleFile(LPWSTR* path) = 0;
  // Copies the live settings into the caller's record, whose cbSize must be
  // 100 (E_INVALIDARG). E_NOINTERFACE before the renderer link. E_POINTER.
  virtual HRESULT STDMETHODCALLTYPE GetSettings(zorvi::SubtitleSettings* settings) = 0;
  // Makes a copy of the caller's record live and stores it; the subtitle is
  // redrawn on the next frame. Same results as GetSettings.
  virtual HRESULT STDMETHODCALLTYPE SetSettings(const zorvi::SubtitleSettings* settings) = 0;
};

// {EE39D0D3-22E4-4288-883B-3C3F50582118}
inline constexpr IID IID_ISubtitleDelay = {
    0xee39d0d3, 0x22e4, 0x4288, {0x88, 0x3b, 0x3c, 0x3f, 0x50, 0x58, 0x21, 0x18}};

// The viewer's shift of the subtitle times, for subtitles from another
// release of the film. It lasts while the filter lives and applies to file
// and embedded subtitles alike, from the next frame on.
struct ISubtitleDelay : public IUnknown {
  // The delay in milliseconds: positive shows every entry later. E_POINTER.
  virtual HRESULT STDMETHODCALLTYPE GetSubtitleDelay(LONG* milliseconds) = 0;
  // Sets the delay, held within ten minutes either way. S_OK.
  virtual HRESULT STDMETHODCALLTYPE SetSubtitleDelay(LONG milliseconds) = 0;
};
