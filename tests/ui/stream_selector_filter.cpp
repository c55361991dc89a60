/*
 * Answers IAMStreamSelect from a table that the test hands over, with no pins or media behind it.
 * Count may claim more streams than the table holds, and Info then makes up video streams for the
 * indexes beyond it. Enable tells the test's callback, records the call and only then changes the
 * enabled flags, which the next Info reports, so a test can check both the calls and the resulting
 * choice.
 */
#include "tests/ui/stream_selector_filter.h"

#include <uuids.h>

#include <cstring>

#include "filter/subtitle_media_types.h"

namespace zorvi::test {
namespace {

// {6C1B0F34-5E3A-4B8E-9A57-2F4D1C9B7E21}: registered nowhere, so the graph
// menus fall back to the name the filter joined with.
constexpr CLSID kSelectorClsid = {
    0x6c1b0f34, 0x5e3a, 0x4b8e, {0x9a, 0x57, 0x2f, 0x4d, 0x1c, 0x9b, 0x7e, 0x21}};

// Copies the text with its terminator into COM task memory, because the caller of Info frees the
// name with CoTaskMemFree. Gives null when the allocation fails.
WCHAR* TaskString(const std::wstring& text) {
  auto* copy = static_cast<WCHAR*>(CoTaskMemAlloc((text.size() + 1) * sizeof(WCHAR)));
  if (copy != nullptr) std::memcpy(copy, text.c_str(), (text.size() + 1) * sizeof(WCHAR));
  return copy;
}

}  // namespace

CStreamSelectorFilter::CStreamSelectorFilter(std::vector<SelectorStream> streams)
    : CBaseFilter(nullptr, &lock_, kSelectorClsid), streams_(std::move(streams)) {}

STDMETHODIMP CStreamSelectorFilter::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  if (riid == IID_IAMStreamSelect) return GetInterface(static_cast<IAMStreamSelect*>(this), ppv);
  return CBaseFilter::NonDelegatingQueryInterface(riid, ppv);
}

STDMETHODIMP CStreamSelectorFilter::Count(DWORD* count) {
  if (count == nullptr) return E_POINTER;
  *count = reportedCount_ != 0 ? reportedCount_ : static_cast<DWORD>(streams_.size());
  return S_OK;
}

STDMETHODIMP CStreamSelectorFilter::Info(LONG index, AM_MEDIA_TYPE** mediaType, DWORD* flags,
                                         LCID* locale, DWORD* group, WCHAR** name,
                                         IUnknown** object, IUnknown** unknown) {
  // Streams beyond the table (a reported count above it) are video streams.
  SelectorStream stream{MEDIATYPE_Video, GUID_NULL, L"extra " + std::to_wstring(index)};
  if (index < 0) return E_INVALIDARG;
  if (static_cast<std::size_t>(index) < streams_.size()) stream = streams_[index];
  // A scripted result other than S_OK leaves before any output is written, so the caller's
  // variables keep what they held.
  if (stream.info != S_OK) return stream.info;
  if (mediaType != nullptr) {
    *mediaType = static_cast<AM_MEDIA_TYPE*>(CoTaskMemAlloc(sizeof(AM_MEDIA_TYPE)));
    if (*mediaType != nullptr) {
      **mediaType = {};
      (*mediaType)->majortype = stream.majorType;
      (*mediaType)->subtype = stream.subtype;
    }
  }
  if (flags != nullptr) *flags = stream.enabled ? AMSTREAMSELECTINFO_ENABLED : 0;
  if (locale != nullptr) *locale = 0;
  if (group != nullptr) *group = 0;
  if (name != nullptr) *name = TaskString(stream.name);
  if (object != nullptr) *object = nullptr;
  if (unknown != nullptr) *unknown = nullptr;
  return S_OK;
}

STDMETHODIMP CStreamSelectorFilter::Enable(LONG index, DWORD flags) {
  // The callback comes first, so it sees the state before the switch. The call is recorded before
  // the range check, so a refused index shows up in EnableCalls too.
  if (onEnable_) onEnable_(index);
  enableCalls_.emplace_back(index, flags);
  if (index < 0 || static_cast<std::size_t>(index) >= streams_.size()) return E_INVALIDARG;
  const GUID major = streams_[index].majorType;
  // One choice per kind; a null entry stands for the subtitle kind's "none".
  auto kindOf = [](const GUID& type) { return type == GUID_NULL ? MEDIATYPE_Subtitle : type; };
  // Enabling a null entry clears the subtitle streams and leaves an enabled audio stream as it is.
  for (auto& stream : streams_)
    if (kindOf(stream.majorType) == kindOf(major)) stream.enabled = false;
  streams_[index].enabled = true;
  return S_OK;
}

}  // namespace zorvi::test
