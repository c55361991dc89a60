/*
 * Builds the text for one pin as a single string, from top to bottom: the pin's own filter, the
 * peer it is connected to, the connection's media type and then the other types it offers. Each
 * media type becomes a describer record, whose lines are appended with an indent. References,
 * format blocks and enumerated types that the pins hand out go into owning objects. The
 * connection's type is kept to the end, because the offered types are compared with it.
 */
#include "ui/pin_description.h"

#include <cstring>
#include <memory>
#include <vector>

#include "framework/com_ptr.h"
#include "framework/graph_helpers.h"
#include "framework/media_type.h"
#include "framework/module_strings.h"
#include "resources/resource.h"
#include "ui/graph_menus.h"

namespace zorvi {
namespace {

constexpr std::size_t kDescriptionReserve = 65530;  // characters
constexpr std::size_t kOtherTypesReserve = 32768;   // characters
constexpr wchar_t kBlankLine[] = L"\r\n\r\n";
constexpr wchar_t kIndentedBreak[] = L"\r\n\u3000\u3000";
constexpr wchar_t kLineBreak[] = L"\r\n";

// Copies the bytes as they lie, so both structures need the same layout; the assertion checks only
// their size.
MediaGuid MediaGuidOf(const GUID& guid) {
  static_assert(sizeof(MediaGuid) == sizeof(GUID));
  MediaGuid result;
  std::memcpy(&result, &guid, sizeof(result));
  return result;
}

// A media type a call filled in; its format block and object go with it.
struct COwnedMediaType {
  AM_MEDIA_TYPE type = {};
  COwnedMediaType() = default;
  COwnedMediaType(const COwnedMediaType&) = delete;
  COwnedMediaType& operator=(const COwnedMediaType&) = delete;
  ~COwnedMediaType() { FreeMediaType(type); }
};

struct CMediaTypeDeleter {
  void operator()(AM_MEDIA_TYPE* type) const { DeleteMediaType(type); }
};
using CEnumeratedMediaType = std::unique_ptr<AM_MEDIA_TYPE, CMediaTypeDeleter>;

// Each describer line of `type` after an indented break.
void AppendTypeLines(const AM_MEDIA_TYPE& type, Text& text) {
  std::vector<Text> lines;
  describe::DescribeMediaType(MediaTypeRecordOf(type), lines);
  for (const Text& line : lines) {
    text += kIndentedBreak;
    text += line;
  }
}

// The peer's filter (when its information names one) and its pin name.
void AppendConnection(IPin* peer, Text& text) {
  PIN_INFO info = {};
  // A failed call may leave the structure half filled. Clearing it keeps a stray filter pointer
  // from being adopted, and the pin label then stands with an empty name.
  if (FAILED(peer->QueryPinInfo(&info))) info = {};
  const auto peerFilter = CComPtr<IBaseFilter>::Adopt(info.pFilter);
  // A name that fills the whole array has no terminator, and the append below would read past its
  // end.
  info.achName[MAX_PIN_NAME - 1] = L'\0';
  if (peerFilter) {
    text += kBlankLine;
    text += LoadModuleString(IDS_CONNECTED_TO);
    text += kIndentedBreak;
    text += FilterLine(peerFilter.Get());
  }
  text += kIndentedBreak;
  text += LoadModuleString(IDS_PIN_LABEL);
  text += info.achName;
}

// The indented lines of every type `pin` offers other than `connection`.
Text OtherTypeLines(IPin* pin, const AM_MEDIA_TYPE& connection) {
  Text collected;
  collected.reserve(kOtherTypesReserve);
  CComPtr<IEnumMediaTypes> types;
  if (FAILED(pin->EnumMediaTypes(types.Receive())) || !types) return collected;
  AM_MEDIA_TYPE* next = nullptr;
  while (types->Next(1, &next, nullptr) == S_OK) {
    const CEnumeratedMediaType type(next);
    // The enumerated type now belongs to `type`. A stale pointer here would be freed twice if a
    // later call returned S_OK without setting it.
    next = nullptr;
    if (type && !SameMediaType(*type, connection)) AppendTypeLines(*type, collected);
  }
  return collected;
}

}  // namespace

describe::MediaTypeRecord MediaTypeRecordOf(const AM_MEDIA_TYPE& type) {
  describe::MediaTypeRecord record;
  record.majortype = MediaGuidOf(type.majortype);
  record.subtype = MediaGuidOf(type.subtype);
  record.fixedSizeSamples = type.bFixedSizeSamples != FALSE;
  record.temporalCompression = type.bTemporalCompression != FALSE;
  record.sampleSize = type.lSampleSize;
  record.formattype = MediaGuidOf(type.formattype);
  record.formatSize = type.cbFormat;
  record.format = type.pbFormat;
  return record;
}

bool SameMediaType(const AM_MEDIA_TYPE& left, const AM_MEDIA_TYPE& right) {
  if (left.majortype != right.majortype || left.subtype != right.subtype ||
      left.formattype != right.formattype || left.cbFormat != right.cbFormat)
    return false;
  if (left.cbFormat == 0) return true;
  // Both sizes are equal by now, so the comparison stays inside each block. A size of 40 with a
  // missing block is a mismatch, even when both blocks are missing.
  return left.pbFormat != nullptr && right.pbFormat != nullptr &&
         std::memcmp(left.pbFormat, right.pbFormat, left.cbFormat) == 0;
}

Text FilterLine(IBaseFilter* filter) {
  Text line = LoadModuleString(IDS_FILTER_LABEL);
  line += GetFilterDisplayName(filter);
  CLSID clsid = {};
  if (filter != nullptr && SUCCEEDED(filter->GetClassID(&clsid))) {
    line += L' ';
    line += GuidToString(clsid);
  }
  return line;
}

Text DescribePin(IBaseFilter* filter, IPin* pin) {
  Text text;
  text.reserve(kDescriptionReserve);
  text += FilterLine(filter);
  CComPtr<IPin> peer;
  if (SUCCEEDED(pin->ConnectedTo(peer.Receive())) && peer) AppendConnection(peer.Get(), text);
  // Unconnected, the empty type (null GUIDs, no format) is what is left out.
  COwnedMediaType connection;
  if (pin->ConnectionMediaType(&connection.type) == S_OK) {
    text += kBlankLine;
    text += LoadModuleString(IDS_CONNECTION_MEDIA_TYPE);
    AppendTypeLines(connection.type, text);
  } else {
    // A failed call may still have filled in part of the type; it is freed and emptied before it
    // serves in the comparison below.
    FreeMediaType(connection.type);
    connection.type = {};
  }
  const Text others = OtherTypeLines(pin, connection.type);
  if (!others.empty()) {
    // One break is enough, since each line in `others` begins with its own.
    text += kLineBreak;
    text += LoadModuleString(IDS_OTHER_MEDIA_TYPES);
    text += others;
  }
  return text;
}

Text PinItemText(const PIN_INFO& info) {
  // The direction is the offset from the input string: PINDIR_INPUT is 0, PINDIR_OUTPUT is 1 and
  // takes the next ID, so the two resource IDs must stay adjacent.
  Text item = LoadModuleString(IDS_INPUT_PIN_PREFIX + static_cast<UINT>(info.dir));
  item.append(info.achName, wcsnlen(info.achName, MAX_PIN_NAME));
  return item;
}

}  // namespace zorvi
