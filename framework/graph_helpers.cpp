/*
 * Takes snapshots of two outside sources, a filter graph and the registry, and returns them as
 * values the caller owns. The media file lookup runs over the list that GraphFilters collects, and
 * the registry read goes through a buffer that grows in steps. Failures do not surface as codes:
 * the caller gets an empty list or an empty string.
 */
#include "framework/graph_helpers.h"

#include <objbase.h>

namespace zorvi {
namespace {

constexpr DWORD kRegistryChunk = 256;    // characters
constexpr DWORD kRegistryLimit = 65536;  // characters, exclusive

// Reads one value into `buffer`, growing it while the value does not fit.
LSTATUS QueryGrowing(HKEY key, const wchar_t* value, Text& buffer, DWORD& type, DWORD& bytes) {
  DWORD capacity = kRegistryChunk;
  for (;;) {
    buffer.assign(capacity, L'\0');
    bytes = capacity * sizeof(wchar_t);
    const LSTATUS status = RegQueryValueExW(key, value, nullptr, &type,
                                            reinterpret_cast<BYTE*>(buffer.data()), &bytes);
    if (status != ERROR_MORE_DATA) return status;
    capacity += kRegistryChunk;
    // A value that still does not fit leaves here with ERROR_MORE_DATA, which ReadRegistryString
    // turns into an empty string.
    if (capacity >= kRegistryLimit) return status;
  }
}

}  // namespace

std::vector<CComPtr<IBaseFilter>> GraphFilters(IFilterGraph* graph) {
  std::vector<CComPtr<IBaseFilter>> filters;
  CComPtr<IEnumFilters> enumerator;
  if (graph == nullptr || FAILED(graph->EnumFilters(enumerator.Receive())) || !enumerator)
    return filters;
  CComPtr<IBaseFilter> filter;
  while (enumerator->Next(1, filter.Receive(), nullptr) == S_OK) filters.push_back(filter);
  return filters;
}

Text GraphMediaFileName(IFilterGraph* graph) {
  for (const auto& filter : GraphFilters(graph)) {
    auto source = CComPtr<IFileSourceFilter>::Query(filter.Get(), IID_IFileSourceFilter);
    LPOLESTR file = nullptr;
    // A source that cannot name its file does not end the search; the next filter is asked.
    if (!source || FAILED(source->GetCurFile(&file, nullptr))) continue;
    Text name = file != nullptr ? Text(file) : Text();
    CoTaskMemFree(file);
    if (!name.empty()) return name;
  }
  return Text();
}

Text GuidToString(const GUID& guid) {
  wchar_t buffer[39] = {};
  const int length = StringFromGUID2(guid, buffer, 39);
  // The returned length counts the terminator: 39 for a GUID, so 38 characters are kept.
  return length > 0 ? Text(buffer, static_cast<std::size_t>(length - 1)) : Text();
}

Text ReadRegistryString(HKEY root, const wchar_t* subkey, const wchar_t* value) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(root, subkey, 0, KEY_READ, &key) != ERROR_SUCCESS) return Text();
  Text buffer;
  DWORD type = 0;
  DWORD bytes = 0;
  const LSTATUS status = QueryGrowing(key, value, buffer, type, bytes);
  RegCloseKey(key);
  if (status != ERROR_SUCCESS || (type != REG_SZ && type != REG_EXPAND_SZ)) return Text();
  const DWORD units = bytes / sizeof(wchar_t);
  // Testing for zero units first keeps `units - 1` from wrapping below zero. The value "ab"
  // arrives as 6 bytes, so units is 3, buffer[2] must be the terminator and the resize keeps 2
  // characters.
  if (bytes % sizeof(wchar_t) != 0 || units == 0 || buffer[units - 1] != L'\0') return Text();
  buffer.resize(units - 1);
  return buffer;
}

}  // namespace zorvi
