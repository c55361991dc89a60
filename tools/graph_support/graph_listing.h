// What a filter graph holds, as a person reads it: every filter with its name
// and class ID, every connection "filter.pin -> filter.pin" with a one-line
// media type. For tests that check a graph someone else built and for the
// demo that prints one.
#pragma once

#include <wrl/client.h>

#include <windows.h>
#include <strmif.h>

#include <string>
#include <vector>

namespace zorvi::test {

struct GraphFilter {
  std::wstring name;  // QueryFilterInfo; may be empty
  CLSID classId{};    // GetClassID; GUID_NULL when the filter does not say
  Microsoft::WRL::ComPtr<IBaseFilter> filter;
};

// One connection, seen from its output pin.
struct GraphConnection {
  Microsoft::WRL::ComPtr<IBaseFilter> fromFilter;
  std::wstring fromFilterName;
  std::wstring fromPin;
  Microsoft::WRL::ComPtr<IBaseFilter> toFilter;
  std::wstring toFilterName;
  std::wstring toPin;
  GUID majorType{};
  std::wstring type;  // DescribeMediaTypeLine of the connection type
};

struct GraphListing {
  std::vector<GraphFilter> filters;          // in the graph's enumeration order
  std::vector<GraphConnection> connections;  // by filter, then by pin

  // The entry of `filter` (compared by COM identity); null if not listed.
  const GraphFilter* Find(IBaseFilter* filter) const;
  // Filters whose class ID is `classId`.
  std::vector<const GraphFilter*> FiltersOf(const CLSID& classId) const;
  // Connections whose output or input pin belongs to `filter`.
  std::vector<const GraphConnection*> ConnectionsFrom(IBaseFilter* filter) const;
  std::vector<const GraphConnection*> ConnectionsTo(IBaseFilter* filter) const;

  // Several lines: "filters:", one line per filter, "connections:", one line
  // per connection.
  std::wstring Text() const;
  std::string Utf8() const;
};

// Reads the graph as it stands. A graph that cannot be enumerated gives an
// empty listing.
GraphListing ReadGraph(IFilterGraph* graph);

// "Video MJPG 320x240", "Audio PCM 44100 Hz 2 ch 16 bit", "Stream Avi": names
// for the common major types and subtypes, FourCCs and format tags otherwise,
// the GUID where nothing better is known.
std::wstring DescribeMediaTypeLine(const AM_MEDIA_TYPE& type);

// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}".
std::wstring GuidText(const GUID& guid);

}  // namespace zorvi::test
