/*
 * Turns a filter graph into menu items, and a chosen item back into a call on the graph. Filling
 * the menu collects the filters and their stream selectors in a state object, and each stream or
 * filter id is computed from an index into those lists, so a choice has to be run against the
 * state its menu was filled with. It then enables a stream on its selector or opens a sheet with
 * the filter's property pages.
 */
#include "ui/graph_menus.h"

#include <ocidl.h>
#include <uuids.h>

#include "filter/subtitle_control.h"
#include "filter/subtitle_media_types.h"
#include "framework/graph_helpers.h"
#include "framework/media_type.h"
#include "resources/resource.h"
#include "ui/property_sheet.h"

namespace zorvi {
namespace {

// Template positions of the popup's submenus.
constexpr int kVideoPosition = 0;
constexpr int kAudioPosition = 1;
constexpr int kSubtitlePosition = 2;
constexpr int kFiltersPosition = 4;

constexpr wchar_t kFilterCategoryKey[] =
    L"CLSID\\{083863F1-70DE-11D0-BD40-00A0C911CE86}\\Instance\\";

// Where a stream of `type` is listed; null for a kind the menu leaves out.
HMENU StreamMenuFor(const GraphMenuState& state, const AM_MEDIA_TYPE* type) {
  if (type == nullptr) return nullptr;
  if (type->majortype == MEDIATYPE_Video) return state.videoMenu;
  if (type->majortype == MEDIATYPE_Audio) return state.audioMenu;
  return IsTextSubtitleType(type) ? state.subtitleMenu : nullptr;
}

// A listed stream gets the id firstId plus its index in the selector, even when streams before it
// are left out, because RunGraphCommand works the index back out of the id.
void AppendSelectorStreams(const GraphMenuState& state, IAMStreamSelect* selector, UINT firstId) {
  DWORD count = 0;
  if (FAILED(selector->Count(&count))) count = 0;
  // A seventeenth stream would take the first id of the next selector's block.
  if (count > kStreamsPerSelector) count = kStreamsPerSelector;
  for (DWORD i = 0; i < count; ++i) {
    AM_MEDIA_TYPE* type = nullptr;
    DWORD flags = 0;
    DWORD group = 0;
    WCHAR* name = nullptr;
    const HRESULT hr = selector->Info(static_cast<LONG>(i), &type, &flags, nullptr, &group, &name,
                                      nullptr, nullptr);
    if (hr == S_OK) {
      if (HMENU menu = StreamMenuFor(state, type)) {
        UINT menuFlags = MF_STRING;
        if (flags & AMSTREAMSELECTINFO_ENABLED) menuFlags |= MF_CHECKED | MFT_RADIOCHECK;
        AppendMenuW(menu, menuFlags, firstId + i, name != nullptr ? name : L"");
      }
    }
    // Info hands over both the name and the type, so they are freed for streams left out of the
    // menu too.
    CoTaskMemFree(name);
    DeleteMediaType(type);
  }
}

std::vector<CComPtr<IAMStreamSelect>> SelectorsOf(
    const std::vector<CComPtr<IBaseFilter>>& filters) {
  std::vector<CComPtr<IAMStreamSelect>> selectors;
  for (const auto& filter : filters) {
    auto selector = CComPtr<IAMStreamSelect>::Query(filter.Get(), IID_IAMStreamSelect);
    if (selector) selectors.push_back(std::move(selector));
  }
  return selectors;
}

void OpenFilterSheet(IBaseFilter* filter, HWND owner) {
  CAUUID pages = {};
  if (FAILED(GetFilterSheetPages(filter, &pages))) return;
  // The list is copied so that the COM array can be freed before the sheet opens.
  const std::vector<CLSID> classes(pages.pElems, pages.pElems + pages.cElems);
  CoTaskMemFree(pages.pElems);
  const Text name = GetFilterDisplayName(filter);
  auto object = CComPtr<IUnknown>::Query(filter, IID_IUnknown);
  ShowPropertySheet(owner, name.c_str(), object.Get(), classes);
}

}  // namespace

GraphMenuState FillGraphMenu(HMENU popup, IFilterGraph* graph) {
  GraphMenuState state;
  state.videoMenu = GetSubMenu(popup, kVideoPosition);
  state.audioMenu = GetSubMenu(popup, kAudioPosition);
  state.subtitleMenu = GetSubMenu(popup, kSubtitlePosition);
  state.filtersMenu = GetSubMenu(popup, kFiltersPosition);
  // These items have to go first: the checks at the end remove a submenu only when it counts zero
  // items.
  DeleteMenu(state.videoMenu, ID_STREAM_NONE, MF_BYCOMMAND);
  DeleteMenu(state.audioMenu, ID_STREAM_NONE, MF_BYCOMMAND);
  state.filters = GraphFilters(graph);
  state.selectors = SelectorsOf(state.filters);
  for (std::size_t k = 0; k < state.selectors.size(); ++k) {
    const UINT firstId = ID_STREAM_FIRST + kStreamsPerSelector * static_cast<UINT>(k);
    // A selector whose 16 ids do not all fit is left out, and so are those after it.
    if (firstId + kStreamsPerSelector - 1 > ID_STREAM_LAST) break;
    AppendSelectorStreams(state, state.selectors[k].Get(), firstId);
  }
  if (!state.filters.empty()) DeleteMenu(state.filtersMenu, ID_FILTER_NONE, MF_BYCOMMAND);
  for (std::size_t j = 0; j < state.filters.size(); ++j) {
    const Text name = GetFilterDisplayName(state.filters[j].Get());
    AppendMenuW(state.filtersMenu, MF_STRING, ID_FILTER_FIRST + static_cast<UINT>(j), name.c_str());
  }
  // Audio goes before video: deleting position 0 first would move the audio submenu from 1 to 0.
  // DeleteMenu also destroys the submenu, so its handle in the state is dead afterwards.
  if (GetMenuItemCount(state.audioMenu) == 0) DeleteMenu(popup, kAudioPosition, MF_BYPOSITION);
  if (GetMenuItemCount(state.videoMenu) == 0) DeleteMenu(popup, kVideoPosition, MF_BYPOSITION);
  return state;
}

bool IsGraphCommand(const GraphMenuState& state, UINT id) {
  if (id >= ID_STREAM_FIRST && id <= ID_STREAM_LAST) return !state.selectors.empty();
  // The first comparison keeps the unsigned subtraction from wrapping for an id below the range.
  return id >= ID_FILTER_FIRST && id - ID_FILTER_FIRST < state.filters.size();
}

bool RunGraphCommand(const GraphMenuState& state, UINT id, ISubtitleControl* control, HWND owner) {
  if (!IsGraphCommand(state, id)) return false;
  if (id >= ID_STREAM_FIRST && id <= ID_STREAM_LAST) {
    // GetMenuState gives -1 for an id without an item in this submenu, so a video or audio choice
    // leaves the subtitle file alone.
    if (control != nullptr && state.subtitleMenu != nullptr &&
        GetMenuState(state.subtitleMenu, id, MF_BYCOMMAND) != static_cast<UINT>(-1))
      control->LoadSubtitle(nullptr);
    // The reverse of the numbering in FillGraphMenu: ID_STREAM_FIRST + 35 is selector 35 / 16 = 2
    // and stream 35 % 16 = 3.
    const UINT selector = (id - ID_STREAM_FIRST) / kStreamsPerSelector;
    const UINT stream = (id - ID_STREAM_FIRST) % kStreamsPerSelector;
    if (selector < state.selectors.size())
      state.selectors[selector]->Enable(static_cast<LONG>(stream), AMSTREAMSELECTENABLE_ENABLE);
    return true;
  }
  OpenFilterSheet(state.filters[id - ID_FILTER_FIRST].Get(), owner);
  return true;
}

HRESULT GetFilterSheetPages(IBaseFilter* filter, CAUUID* pages) {
  *pages = {};
  auto specify = CComPtr<ISpecifyPropertyPages>::Query(filter, IID_ISpecifyPropertyPages);
  if (specify && FAILED(specify->GetPages(pages))) *pages = {};
  if (pages->pElems == nullptr) pages->cElems = 0;
  // Reallocating a null pointer allocates, so a filter without pages of its own ends up with an
  // array of one.
  auto* grown =
      static_cast<GUID*>(CoTaskMemRealloc(pages->pElems, (pages->cElems + 1) * sizeof(GUID)));
  // A failed reallocation leaves the old block in place, still to be freed.
  if (grown == nullptr) {
    CoTaskMemFree(pages->pElems);
    *pages = {};
    return E_OUTOFMEMORY;
  }
  grown[pages->cElems] = CLSID_ZorviPinInfoPage;
  pages->pElems = grown;
  ++pages->cElems;
  return S_OK;
}

void ResetSubtitleStreams(IFilterGraph* graph) {
  for (const auto& selector : SelectorsOf(GraphFilters(graph))) {
    DWORD count = 0;
    if (FAILED(selector->Count(&count))) continue;
    for (DWORD i = 0; i < count; ++i) {
      AM_MEDIA_TYPE* type = nullptr;
      const HRESULT hr = selector->Info(static_cast<LONG>(i), &type, nullptr, nullptr, nullptr,
                                        nullptr, nullptr, nullptr);
      if (hr == S_OK && type != nullptr && type->majortype == GUID_NULL)
        selector->Enable(static_cast<LONG>(i), AMSTREAMSELECTENABLE_ENABLE);
      DeleteMediaType(type);
    }
  }
}

Text GetFilterDisplayName(IBaseFilter* filter) {
  if (filter == nullptr) return Text();
  CLSID clsid = {};
  if (SUCCEEDED(filter->GetClassID(&clsid))) {
    const Text id = GuidToString(clsid);
    Text name =
        ReadRegistryString(HKEY_CLASSES_ROOT, (kFilterCategoryKey + id).c_str(), L"FriendlyName");
    if (name.empty())
      name = ReadRegistryString(HKEY_CLASSES_ROOT, (L"CLSID\\" + id).c_str(), nullptr);
    if (!name.empty()) return name;
  }
  FILTER_INFO info = {};
  // QueryFilterInfo adds a reference to the graph it returns, which has to be released or the
  // graph would leak.
  if (filter->QueryFilterInfo(&info) != S_OK) return Text();
  if (info.pGraph != nullptr) info.pGraph->Release();
  return Text(info.achName);
}

}  // namespace zorvi
