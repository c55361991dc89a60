// The graph's part of the tray menu: the streams of every stream selector in
// the video, audio and subtitle submenus, every filter in the filters submenu,
// what choosing them does, and the names the pages show for filters.
#pragma once

#include <windows.h>
#include <strmif.h>

#include <vector>

#include "framework/com_ptr.h"
#include "platform/text.h"

struct ISubtitleControl;

namespace zorvi {

// Streams listed per selector; selector k owns the ids from
// ID_STREAM_FIRST + kStreamsPerSelector * k.
inline constexpr UINT kStreamsPerSelector = 16;

// What one open menu gathered; the references go with it.
struct GraphMenuState {
  std::vector<CComPtr<IBaseFilter>> filters;
  std::vector<CComPtr<IAMStreamSelect>> selectors;
  HMENU videoMenu = nullptr;
  HMENU audioMenu = nullptr;
  HMENU subtitleMenu = nullptr;
  HMENU filtersMenu = nullptr;
};

// Fills the tray popup (the first popup of the menu template) from `graph`,
// which may be null, and removes the stream submenus that stay empty.
GraphMenuState FillGraphMenu(HMENU popup, IFilterGraph* graph);

// True for the stream and filter ids of `state`'s menu.
bool IsGraphCommand(const GraphMenuState& state, UINT id);

// Runs a stream or filter id of the menu. Choosing a subtitle stream unloads
// the external file through `control` (may be null) first. A filter opens its
// pages and the pin information page in a sheet owned by `owner`. False for
// any other id.
bool RunGraphCommand(const GraphMenuState& state, UINT id, ISubtitleControl* control, HWND owner);

// The class IDs of `filter`'s own pages with the pin information page last;
// the caller frees pages->pElems with CoTaskMemFree. E_OUTOFMEMORY.
HRESULT GetFilterSheetPages(IBaseFilter* filter, CAUUID* pages);

// Switches every stream selector of `graph` to its entries of null major type.
void ResetSubtitleStreams(IFilterGraph* graph);

// The name a person knows `filter` by: its registration in the DirectShow
// filter category, its class's name, then the name it joined the graph with.
Text GetFilterDisplayName(IBaseFilter* filter);

}  // namespace zorvi
