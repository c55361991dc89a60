// What our filter did in a graph the graph builder made: the subtitle file it
// found and loaded, the streams it offers for selection, the look it loaded,
// and where its "Subtitle Output" is connected, all asked through the
// interfaces a player has (ISubtitleControl, IAMStreamSelect, the pins).
#pragma once

#include <windows.h>
#include <strmif.h>

#include <string>
#include <vector>

#include "platform/text.h"
#include "render/subtitle_settings.h"
#include "tools/graph_support/graph_listing.h"

namespace zorvi {

struct SelectableStream {
  std::wstring name;
  bool selected = false;
};

struct FilterReport {
  HRESULT fileResult = E_NOINTERFACE;  // ISubtitleControl::GetSubtitleFile
  Text subtitleFile;
  HRESULT settingsResult = E_NOINTERFACE;  // ISubtitleControl::GetSettings
  SubtitleSettings settings{};
  bool offersStreamSelect = false;
  std::vector<SelectableStream> streams;
  // "Subtitle Output" and its peer, from the listing; empty when unconnected.
  std::wstring outputPeerFilter;
  std::wstring outputPeerPin;
  std::wstring outputType;

  bool OutputConnected() const { return !outputPeerPin.empty(); }
};

// Asks `filter`, which must be in `listing`.
FilterReport ReadFilterReport(IBaseFilter* filter, const test::GraphListing& listing);

// "0x80004005".
std::string HresultText(HRESULT hr);

// Several lines, each starting with two spaces.
std::string FilterReportText(const FilterReport& report);

}  // namespace zorvi
