/*
 * Walks a filter graph through its COM interfaces and turns it into plain records and text.
 * ReadGraph collects the filters first, then asks their output pins for the peers, so a connection
 * is recorded once although two pins share it. DescribeMediaTypeLine builds the type text from a
 * major type name, a subtype name and, where the format block allows it, a picture size or wave
 * format. A listing holds COM references to its filters, so it keeps them alive and must be gone
 * before COM is shut down.
 */
#include "tools/graph_support/graph_listing.h"

#include <amvideo.h>
#include <dvdmedia.h>
#include <mmreg.h>
#include <uuids.h>

#include <cstdio>
#include <iterator>

#include "platform/utf8.h"

namespace zorvi::test {
namespace {

using Microsoft::WRL::ComPtr;

// A row of the tables that FindName searches from the top; the first match wins.
struct GuidName {
  GUID guid;
  const wchar_t* name;
};

// {E487EB08-6B26-4BE9-9DD3-993434D313FD}: what splitters give text subtitles.
constexpr GUID kMediaTypeSubtitle = {
    0xe487eb08, 0x6b26, 0x4be9, {0x9d, 0xd3, 0x99, 0x34, 0x34, 0xd3, 0x13, 0xfd}};
// This GUID and the two after it are not built on kFourCcBase, so without their rows in kSubtypes
// they would be printed as bare GUIDs.
constexpr GUID kSubtypeUtf8 = {
    0x87c0b230, 0x03a8, 0x4fdf, {0x80, 0x10, 0xb2, 0x7a, 0x58, 0x48, 0x20, 0x0d}};
constexpr GUID kSubtypeSsa = {
    0x3020560f, 0x255a, 0x4ddc, {0x80, 0x6e, 0x6c, 0x5c, 0xc6, 0xdc, 0xd7, 0x0a}};
constexpr GUID kSubtypeAss = {
    0x326444f7, 0x686f, 0x47ff, {0xa4, 0xb2, 0xc8, 0xc9, 0x63, 0x07, 0xb4, 0xc2}};
// The MPEG-2 types of the SDK, which the import libraries may lack.
constexpr GUID kSubtypeMpeg2Video = {
    0xe06d8026, 0xdb46, 0x11cf, {0xb4, 0xd1, 0x00, 0x80, 0x5f, 0x6c, 0xbb, 0xea}};
// Compared with formattype in PictureHeader, not with a subtype, which is why kSubtypes has no row
// for it.
constexpr GUID kFormatMpeg2Video = {
    0xe06d80e3, 0xdb46, 0x11cf, {0xb4, 0xd1, 0x00, 0x80, 0x5f, 0x6c, 0xbb, 0xea}};
// {XXXXXXXX-0000-0010-8000-00AA00389B71}: a FourCC or a wave format tag.
constexpr GUID kFourCcBase = {
    0x00000000, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71}};

// A major type without a row here is printed as its GUID.
const GuidName kMajorTypes[] = {
    {MEDIATYPE_Video, L"Video"},       {MEDIATYPE_Audio, L"Audio"},
    {MEDIATYPE_Text, L"Text"},         {MEDIATYPE_Midi, L"Midi"},
    {MEDIATYPE_Stream, L"Stream"},     {MEDIATYPE_Interleaved, L"Interleaved"},
    {kMediaTypeSubtitle, L"Subtitle"},
};

// Subtypes that are not FourCC-based.
const GuidName kSubtypes[] = {
    {MEDIASUBTYPE_RGB1, L"RGB1"},
    {MEDIASUBTYPE_RGB4, L"RGB4"},
    {MEDIASUBTYPE_RGB8, L"RGB8"},
    {MEDIASUBTYPE_RGB555, L"RGB555"},
    {MEDIASUBTYPE_RGB565, L"RGB565"},
    {MEDIASUBTYPE_RGB24, L"RGB24"},
    {MEDIASUBTYPE_RGB32, L"RGB32"},
    {MEDIASUBTYPE_ARGB1555, L"ARGB1555"},
    {MEDIASUBTYPE_ARGB4444, L"ARGB4444"},
    {MEDIASUBTYPE_ARGB32, L"ARGB32"},
    {MEDIASUBTYPE_A2R10G10B10, L"A2R10G10B10"},
    {MEDIASUBTYPE_Avi, L"Avi"},
    {MEDIASUBTYPE_Asf, L"Asf"},
    {MEDIASUBTYPE_QTMovie, L"QTMovie"},
    {MEDIASUBTYPE_WAVE, L"WAVE"},
    {MEDIASUBTYPE_AU, L"AU"},
    {MEDIASUBTYPE_AIFF, L"AIFF"},
    {MEDIASUBTYPE_MPEG1System, L"MPEG1System"},
    {MEDIASUBTYPE_MPEG1Video, L"MPEG1Video"},
    {MEDIASUBTYPE_MPEG1Audio, L"MPEG1Audio"},
    {MEDIASUBTYPE_MPEG1Packet, L"MPEG1Packet"},
    {MEDIASUBTYPE_MPEG1Payload, L"MPEG1Payload"},
    {kSubtypeMpeg2Video, L"MPEG2Video"},
    {kSubtypeUtf8, L"UTF8"},
    {kSubtypeSsa, L"SSA"},
    {kSubtypeAss, L"ASS"},
};

struct TagName {
  DWORD tag;
  const wchar_t* name;
};

// Two tags share the name AAC, so the printed name cannot be turned back into a tag.
const TagName kWaveTags[] = {
    {WAVE_FORMAT_PCM, L"PCM"},
    {WAVE_FORMAT_IEEE_FLOAT, L"IEEE_FLOAT"},
    {0x0050, L"MPEG"},
    {0x0055, L"MP3"},
    {0x00FF, L"AAC"},
    {0x1610, L"AAC"},
    {0x2000, L"AC3"},
    {0x0161, L"WMA"},
    {WAVE_FORMAT_EXTENSIBLE, L"EXTENSIBLE"},
};

// Returns null when nothing matches, which lets the callers fall back to a FourCC, a tag or the
// GUID.
const wchar_t* FindName(const GuidName* begin, const GuidName* end, const GUID& guid) {
  for (const GuidName* entry = begin; entry != end; ++entry) {
    if (IsEqualGUID(entry->guid, guid)) return entry->name;
  }
  return nullptr;
}

// Arguments that the format does not use are ignored, so one signature serves formats with one to
// three numbers. Each conversion must be an unsigned long, and the result must fit in 63
// characters.
std::wstring Printf(const wchar_t* format, unsigned long a, unsigned long b = 0,
                    unsigned long c = 0) {
  wchar_t buffer[64];
  std::swprintf(buffer, std::size(buffer), format, a, b, c);
  return buffer;
}

// A FourCC ("MJPG"), a wave format tag ("PCM", "tag 0x1234"), or empty when
// the subtype is not built on the FourCC base.
std::wstring FourCcOrTagName(const GUID& subtype) {
  // With Data1 cleared, a subtype of this family equals the base exactly; what was in Data1 is the
  // code.
  GUID base = subtype;
  base.Data1 = 0;
  if (!IsEqualGUID(base, kFourCcBase)) return L"";
  const DWORD code = subtype.Data1;
  // A wave format tag has 16 bits, so a smaller code is read as a tag. Four printable characters
  // give at least 0x20202020 and never land here.
  if (code < 0x10000) {
    for (const TagName& entry : kWaveTags) {
      if (entry.tag == code) return entry.name;
    }
    return Printf(L"tag 0x%04lX", code);
  }
  std::wstring text;
  // The first character sits in the lowest byte: 0x47504A4D gives 4D, 4A, 50, 47, which reads
  // "MJPG".
  for (int shift = 0; shift < 32; shift += 8) {
    const wchar_t c = static_cast<wchar_t>((code >> shift) & 0xFF);
    // One unprintable byte makes the whole code appear in hex, so that control characters never
    // reach the listing. A space (0x20) still counts as printable.
    if (c < 0x20 || c > 0x7E) return Printf(L"FourCC 0x%08lX", code);
    text += c;
  }
  return text;
}

// The table comes first, then the FourCC or tag; the GUID is the last resort, so the result is not
// empty.
std::wstring SubtypeName(const GUID& subtype) {
  if (const wchar_t* name = FindName(std::begin(kSubtypes), std::end(kSubtypes), subtype))
    return name;
  std::wstring name = FourCcOrTagName(subtype);
  return name.empty() ? GuidText(subtype) : name;
}

// The picture header of the video formats that carry one.
const BITMAPINFOHEADER* PictureHeader(const AM_MEDIA_TYPE& type) {
  // The format block belongs to the media type, and the pointer returned here points into it, so
  // it must not outlive the type.
  if (type.pbFormat == nullptr) return nullptr;
  // The MPEG-1 format block begins with a VIDEOINFOHEADER and the MPEG-2 one with a
  // VIDEOINFOHEADER2, so each can be read as its plain counterpart. The size is checked before the
  // cast because a short block would be read past its end.
  if ((IsEqualGUID(type.formattype, FORMAT_VideoInfo) ||
       IsEqualGUID(type.formattype, FORMAT_MPEGVideo)) &&
      type.cbFormat >= sizeof(VIDEOINFOHEADER))
    return &reinterpret_cast<const VIDEOINFOHEADER*>(type.pbFormat)->bmiHeader;
  if ((IsEqualGUID(type.formattype, FORMAT_VideoInfo2) ||
       IsEqualGUID(type.formattype, kFormatMpeg2Video)) &&
      type.cbFormat >= sizeof(VIDEOINFOHEADER2))
    return &reinterpret_cast<const VIDEOINFOHEADER2*>(type.pbFormat)->bmiHeader;
  return nullptr;
}

std::wstring FormatDetails(const AM_MEDIA_TYPE& type) {
  if (const BITMAPINFOHEADER* picture = PictureHeader(type)) {
    // A negative height marks a top-down picture; -240 is shown as 240.
    const long height = picture->biHeight < 0 ? -picture->biHeight : picture->biHeight;
    return Printf(L" %lux%lu", static_cast<unsigned long>(picture->biWidth),
                  static_cast<unsigned long>(height));
  }
  // WAVEFORMAT ends before wBitsPerSample, so this size covers the rate and the channels but not
  // the bit depth.
  if (IsEqualGUID(type.formattype, FORMAT_WaveFormatEx) && type.pbFormat != nullptr &&
      type.cbFormat >= sizeof(WAVEFORMAT)) {
    const auto* wave = reinterpret_cast<const WAVEFORMATEX*>(type.pbFormat);
    std::wstring text = Printf(L" %lu Hz %lu ch", wave->nSamplesPerSec, wave->nChannels);
    // The bit depth needs the longer PCMWAVEFORMAT. Zero, which compressed formats may carry, is
    // left out instead of printed as "0 bit".
    if (type.cbFormat >= sizeof(PCMWAVEFORMAT) && wave->wBitsPerSample != 0)
      text += Printf(L" %lu bit", wave->wBitsPerSample);
    return text;
  }
  return L"";
}

// Accepts null, because DescribePin leaves the filter null when the pin does not answer.
std::wstring FilterName(IBaseFilter* filter) {
  FILTER_INFO info{};
  if (filter == nullptr || FAILED(filter->QueryFilterInfo(&info))) return L"";
  // QueryFilterInfo hands out a reference on the graph; keeping it would leak the graph.
  if (info.pGraph != nullptr) info.pGraph->Release();
  return info.achName;
}

struct PinSide {
  ComPtr<IBaseFilter> filter;
  std::wstring pin;
};

PinSide DescribePin(IPin* pin) {
  PIN_INFO info{};
  PinSide side;
  if (FAILED(pin->QueryPinInfo(&info))) return side;
  // QueryPinInfo has already added a reference for the caller, so Attach takes it over without
  // adding another.
  side.filter.Attach(info.pFilter);
  side.pin = info.achName;
  return side;
}

// The connection leaving `pin`, if it is a connected output pin.
bool ReadConnection(IPin* pin, GraphConnection* connection) {
  PIN_DIRECTION direction;
  // Input pins are skipped: their connections are found from the other end and would otherwise be
  // listed twice.
  if (FAILED(pin->QueryDirection(&direction)) || direction != PINDIR_OUTPUT) return false;
  ComPtr<IPin> peer;
  if (FAILED(pin->ConnectedTo(&peer)) || !peer) return false;
  PinSide from = DescribePin(pin);
  PinSide to = DescribePin(peer.Get());
  connection->fromFilter = from.filter;
  connection->fromFilterName = FilterName(from.filter.Get());
  connection->fromPin = from.pin;
  connection->toFilter = to.filter;
  connection->toFilterName = FilterName(to.filter.Get());
  connection->toPin = to.pin;
  AM_MEDIA_TYPE type{};
  if (SUCCEEDED(pin->ConnectionMediaType(&type))) {
    connection->majorType = type.majortype;
    connection->type = DescribeMediaTypeLine(type);
    // The caller owns the format block and pUnk that ConnectionMediaType fills in, so both are
    // released once the text is made.
    CoTaskMemFree(type.pbFormat);
    if (type.pUnk != nullptr) type.pUnk->Release();
  } else {
    connection->type = L"(no connection type)";
  }
  return true;
}

void ReadConnections(IBaseFilter* filter, std::vector<GraphConnection>* connections) {
  ComPtr<IEnumPins> pins;
  if (FAILED(filter->EnumPins(&pins)) || !pins) return;
  ComPtr<IPin> pin;
  // ReleaseAndGetAddressOf drops the previous pin before the next one is written, or its reference
  // would leak.
  while (pins->Next(1, pin.ReleaseAndGetAddressOf(), nullptr) == S_OK) {
    GraphConnection connection;
    if (ReadConnection(pin.Get(), &connection)) connections->push_back(std::move(connection));
  }
}

// COM promises a stable pointer only for IUnknown; other interfaces of one object may have
// different addresses, so comparing those could miss a match.
bool SameObject(IUnknown* a, IUnknown* b) {
  if (a == nullptr || b == nullptr) return false;
  ComPtr<IUnknown> identityA;
  ComPtr<IUnknown> identityB;
  a->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(identityA.GetAddressOf()));
  b->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(identityB.GetAddressOf()));
  return identityA && identityA.Get() == identityB.Get();
}

}  // namespace

// The text takes 38 characters and a terminator, which fits the buffer of 40.
std::wstring GuidText(const GUID& guid) {
  wchar_t buffer[40];
  if (StringFromGUID2(guid, buffer, static_cast<int>(std::size(buffer))) == 0) return L"{?}";
  return buffer;
}

std::wstring DescribeMediaTypeLine(const AM_MEDIA_TYPE& type) {
  const wchar_t* major = FindName(std::begin(kMajorTypes), std::end(kMajorTypes), type.majortype);
  std::wstring line = major != nullptr ? major : GuidText(type.majortype);
  line += L" " + SubtypeName(type.subtype);
  return line + FormatDetails(type);
}

GraphListing ReadGraph(IFilterGraph* graph) {
  GraphListing listing;
  ComPtr<IEnumFilters> filters;
  if (graph == nullptr || FAILED(graph->EnumFilters(&filters)) || !filters) return listing;
  ComPtr<IBaseFilter> filter;
  while (filters->Next(1, filter.ReleaseAndGetAddressOf(), nullptr) == S_OK) {
    GraphFilter entry;
    entry.name = FilterName(filter.Get());
    if (FAILED(filter->GetClassID(&entry.classId))) entry.classId = GUID_NULL;
    entry.filter = filter;
    listing.filters.push_back(std::move(entry));
  }
  // Runs after the filter loop, so connections come out grouped in the same order as the filters.
  for (const GraphFilter& entry : listing.filters)
    ReadConnections(entry.filter.Get(), &listing.connections);
  return listing;
}

// The pointer leads into the listing's own vector: it is valid while the listing lives and its
// filters are not changed. The same holds for the vectors of pointers returned below.
const GraphFilter* GraphListing::Find(IBaseFilter* filter) const {
  for (const GraphFilter& entry : filters) {
    if (SameObject(entry.filter.Get(), filter)) return &entry;
  }
  return nullptr;
}

std::vector<const GraphFilter*> GraphListing::FiltersOf(const CLSID& classId) const {
  std::vector<const GraphFilter*> found;
  for (const GraphFilter& entry : filters) {
    if (IsEqualGUID(entry.classId, classId)) found.push_back(&entry);
  }
  return found;
}

std::vector<const GraphConnection*> GraphListing::ConnectionsFrom(IBaseFilter* filter) const {
  std::vector<const GraphConnection*> found;
  for (const GraphConnection& connection : connections) {
    if (SameObject(connection.fromFilter.Get(), filter)) found.push_back(&connection);
  }
  return found;
}

std::vector<const GraphConnection*> GraphListing::ConnectionsTo(IBaseFilter* filter) const {
  std::vector<const GraphConnection*> found;
  for (const GraphConnection& connection : connections) {
    if (SameObject(connection.toFilter.Get(), filter)) found.push_back(&connection);
  }
  return found;
}

// An empty listing still gives both headings, with no lines under them.
std::wstring GraphListing::Text() const {
  std::wstring text = L"filters:\n";
  for (const GraphFilter& entry : filters)
    text += L"  " + entry.name + L"  " + GuidText(entry.classId) + L"\n";
  text += L"connections:\n";
  for (const GraphConnection& c : connections) {
    text += L"  " + c.fromFilterName + L"." + c.fromPin + L" -> " + c.toFilterName + L"." +
            c.toPin + L": " + c.type + L"\n";
  }
  return text;
}

std::string GraphListing::Utf8() const { return TextToUtf8(Text()); }

}  // namespace zorvi::test
