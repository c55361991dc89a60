/*
 * Passes audio through unchanged and, from that place in the graph, puts subtitles on the video.
 * SetSyncSource starts the work: with a clock it links the overlay pin to a renderer, falls back
 * to the burn-in filter if that fails, and then loads a subtitle file found for the media. Entries
 * from files and from the subtitle input pin meet in the one output pin, which does not exist
 * before the first link, so its users check it for null. LoadSubtitle and Enable change the chosen
 * file under the filter lock. On leaving the graph the burn-in filter is removed first.
 */
#include "filter/subtitle_filter.h"

#include <dshow.h>

#include "filter/burn_in_filter.h"
#include "filter/burn_in_link.h"
#include "filter/renderer_link.h"
#include "filter/subtitle_media_types.h"
#include "filter/subtitle_output_pin.h"
#include "framework/com_ptr.h"
#include "framework/exception_guard.h"
#include "framework/graph_helpers.h"
#include "framework/media_type.h"
#include "framework/module_strings.h"
#include "render/settings_ranges.h"
#include "subtitle/subtitle_delay.h"
#include "resources/resource.h"
#include "subtitle/subtitle_discovery.h"

namespace zorvi {
namespace {

// True when some output pin of `filter` offers a video type.
bool OffersVideo(IBaseFilter* filter) {
  CComPtr<IEnumPins> pins;
  if (FAILED(filter->EnumPins(pins.Receive())) || !pins) return false;
  CComPtr<IPin> pin;
  while (pins->Next(1, pin.Receive(), nullptr) == S_OK) {
    PIN_DIRECTION direction;
    if (FAILED(pin->QueryDirection(&direction)) || direction != PINDIR_OUTPUT) continue;
    // The types a pin offers are what counts, so a source whose video is not connected yet
    // qualifies too.
    CComPtr<IEnumMediaTypes> types;
    if (FAILED(pin->EnumMediaTypes(types.Receive())) || !types) continue;
    AM_MEDIA_TYPE* type = nullptr;
    bool video = false;
    while (types->Next(1, &type, nullptr) == S_OK) {
      video = video || type->majortype == MEDIATYPE_Video;
      DeleteMediaType(type);
    }
    if (video) return true;
  }
  return false;
}

// A terminated copy of `text` in task memory, or null when memory runs out.
LPWSTR CopyToTaskMemory(TextView text) {
  // The extra character is the terminator: a text of 3 characters takes (3 + 1) * 2 = 8 bytes.
  auto* copy = static_cast<LPWSTR>(CoTaskMemAlloc((text.size() + 1) * sizeof(wchar_t)));
  if (copy == nullptr) return nullptr;
  std::copy(text.begin(), text.end(), copy);
  copy[text.size()] = L'\0';
  return copy;
}

// The type of every file stream: subtitle text, no format block.
AM_MEDIA_TYPE* NewFileStreamType() {
  auto* type = static_cast<AM_MEDIA_TYPE*>(CoTaskMemAlloc(sizeof(AM_MEDIA_TYPE)));
  if (type == nullptr) return nullptr;
  *type = AM_MEDIA_TYPE{};
  // The structure was zeroed, so its format pointer is null and the caller has only the structure
  // itself to free.
  type->majortype = MEDIATYPE_Subtitle;
  type->subtype = MEDIASUBTYPE_UTF8;
  return type;
}

// The text after the last backslash; the whole text without one.
TextView FileNameOf(const Text& path) {
  // For C:\films\a.srt the last backslash is at 8, and the text from 9 on is a.srt.
  const std::size_t slash = path.rfind(L'\\');
  return slash == Text::npos ? TextView(path) : TextView(path).substr(slash + 1);
}

// Either sign is enough: the control interface, or the class ID when the interface is not offered.
bool IsOtherInstance(IBaseFilter* filter) {
  if (CComPtr<ISubtitleControl>::Query(filter, IID_ISubtitleControl)) return true;
  CLSID clsid;
  return SUCCEEDED(filter->GetClassID(&clsid)) && clsid == CLSID_ZorviFilter;
}

}  // namespace

CSubtitleFilter::CSubtitleFilter(IUnknown* outer, std::unique_ptr<FilterNotices> notices)
    : CTransInPlaceFilter(outer, CLSID_ZorviFilter, false, L"Media Input", L"Media Output"),
      notices_(std::move(notices)) {}

CSubtitleFilter::~CSubtitleFilter() {
  // A burn-in filter the graph still holds must not reach the pin that goes.
  if (burnInSource_) burnInSource_->Detach();
  // Both pins are owned through plain pointers and may never have been created; deleting null does
  // nothing.
  delete subtitleOutput_;
  delete subtitleInput_;
}

STDMETHODIMP CSubtitleFilter::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  if (ppv == nullptr) return E_POINTER;
  // CheckAdmission relies on this interface as well, to recognise another instance in the graph.
  if (riid == IID_ISubtitleControl) return GetInterface(static_cast<ISubtitleControl*>(this), ppv);
  if (riid == IID_ISubtitleDelay) return GetInterface(static_cast<ISubtitleDelay*>(this), ppv);
  if (riid == IID_IAMStreamSelect) return GetInterface(static_cast<IAMStreamSelect*>(this), ppv);
  if (riid == IID_ISpecifyPropertyPages)
    return GetInterface(static_cast<ISpecifyPropertyPages*>(this), ppv);
  return CTransInPlaceFilter::NonDelegatingQueryInterface(riid, ppv);
}

// The subtitle input is counted from the start, although GetPin creates it only when asked for pin
// 2. The overlay output adds the fourth pin once it exists.
int CSubtitleFilter::GetPinCount() { return subtitleOutput_ != nullptr ? 4 : 3; }

CBasePin* CSubtitleFilter::GetPin(int n) {
  switch (n) {
    case 0:
    case 1:
      return CTransInPlaceFilter::GetPin(n);
    case 2: {
      // The check and the creation share the lock, so two callers cannot each make a pin.
      CAutoLock lock(&m_csFilter);
      if (subtitleInput_ == nullptr) {
        subtitleInput_ =
            NewOrNull<CSubtitleInputPin>(this, &m_csFilter, static_cast<SubtitleSink*>(this));
        // The new version number tells existing pin enumerators that the set of pins has changed.
        if (subtitleInput_ != nullptr) IncrementPinVersion();
      }
      return subtitleInput_;
    }
    case 3:
      return subtitleOutput_;
    default:
      return nullptr;
  }
}

HRESULT CSubtitleFilter::CheckInputType(const CMediaType* type) {
  if (type == nullptr) return E_POINTER;
  // The filter rides on the audio stream; the video reaches its renderer without passing through
  // these pins.
  return type->majortype == MEDIATYPE_Audio ? S_OK : VFW_E_INVALID_MEDIA_TYPE;
}

// S_OK makes the base class deliver the sample, here with its data untouched.
HRESULT CSubtitleFilter::Transform(IMediaSample*) { return S_OK; }

HRESULT CSubtitleFilter::StopStreaming() {
  // The base class drives only its own input and output, so stream events are passed to the
  // overlay pin by hand, here and in the methods below.
  if (subtitleOutput_ != nullptr && subtitleOutput_->IsConnected()) subtitleOutput_->Inactive();
  return S_OK;
}

HRESULT CSubtitleFilter::EndOfStream() {
  // The base class acts first and its result is the one returned; what the overlay pin answers
  // does not affect the audio.
  const HRESULT hr = CTransInPlaceFilter::EndOfStream();
  if (subtitleOutput_ != nullptr && subtitleOutput_->IsConnected())
    subtitleOutput_->DeliverEndOfStream();
  return hr;
}

HRESULT CSubtitleFilter::BeginFlush() {
  const HRESULT hr = CTransInPlaceFilter::BeginFlush();
  if (subtitleOutput_ != nullptr && subtitleOutput_->IsConnected())
    subtitleOutput_->DeliverBeginFlush();
  return hr;
}

HRESULT CSubtitleFilter::EndFlush() {
  const HRESULT hr = CTransInPlaceFilter::EndFlush();
  if (subtitleOutput_ != nullptr && subtitleOutput_->IsConnected())
    subtitleOutput_->DeliverEndFlush();
  return hr;
}

HRESULT CSubtitleFilter::NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) {
  const HRESULT hr = CTransInPlaceFilter::NewSegment(start, stop, rate);
  if (subtitleOutput_ != nullptr && subtitleOutput_->IsConnected()) {
    // A seek drops the entries of an embedded stream; a file's stay.
    if (chosenFile_ == kNoChosenFile) subtitleOutput_->Presenter().Clear();
    subtitleOutput_->DeliverNewSegment(start, stop, rate);
  }
  return hr;
}

HRESULT CSubtitleFilter::CheckAdmission(IFilterGraph* graph) {
  bool videoFound = false;
  for (const auto& filter : GraphFilters(graph)) {
    // Without this the filter would recognise itself as another instance and refuse to join a
    // graph that already lists it.
    if (filter.Get() == static_cast<IBaseFilter*>(this)) continue;
    if (IsOtherInstance(filter.Get())) return VFW_E_ALREADY_CONNECTED;
    // The search goes on after video was found, because a later filter may still be another
    // instance, which must be refused.
    videoFound = videoFound || OffersVideo(filter.Get());
  }
  return videoFound ? S_OK : E_NOINTERFACE;
}

STDMETHODIMP CSubtitleFilter::JoinFilterGraph(IFilterGraph* graph, LPCWSTR name) {
  if (graph != nullptr) {
    const HRESULT admitted = CheckAdmission(graph);
    // A refusal comes before the base class has stored the graph, so the filter's state is
    // unchanged.
    if (FAILED(admitted)) return admitted;
  }
  // The burn-in filter leaves with us, while we still know the graph.
  if (graph == nullptr) RemoveBurnIn();
  const HRESULT hr = CTransInPlaceFilter::JoinFilterGraph(graph, name);
  if (graph != nullptr)
    notices_->FilterJoinedGraph(graph, static_cast<ISubtitleControl*>(this));
  else
    notices_->FilterLeftGraph();
  return hr;
}

STDMETHODIMP CSubtitleFilter::SetSyncSource(IReferenceClock* clock) {
  const HRESULT hr = CTransInPlaceFilter::SetSyncSource(clock);
  CAutoLock lock(&m_csFilter);
  // Each call starts the selection afresh. The list of found files stays until SelectSubtitleFile
  // replaces it.
  chosenFile_ = kNoChosenFile;
  currentFile_.clear();
  if (clock == nullptr) {
    if (subtitleOutput_ != nullptr) subtitleOutput_->Presenter().Clear();
    // Without a clock nothing is linked or loaded; the entries on show have just been cleared.
    return hr;
  }
  // Subtitles that cannot be set up for want of memory must not stop the
  // film: the graph runs on with the framework's answer.
  GuardResult([this] {
    // Linking comes first because it creates the output pin, without which LoadSubtitleFile can
    // only fail.
    LinkRenderer();
    SelectSubtitleFile();
    return S_OK;
  });
  return hr;
}

// Both the mixing and the burn-in route get their pin here. It is made once and then kept, so a
// failed attempt at mixing leaves the pin for burning in; null means memory ran out.
CSubtitleOutputPin* CSubtitleFilter::CreateSubtitleOutput() {
  if (subtitleOutput_ == nullptr) {
    subtitleOutput_ = NewOrNull<CSubtitleOutputPin>(this, &m_csFilter, this);
    if (subtitleOutput_ != nullptr) {
      // A delay set before the pin existed reaches it here; later changes come through
      // SetSubtitleDelay.
      subtitleOutput_->SetSubtitleDelayMs(subtitleDelayMs_.load());
      IncrementPinVersion();
    }
  }
  return subtitleOutput_;
}

// Returns 0 on success, otherwise the string ID of the message LinkRenderer shows if burning in
// fails too.
UINT CSubtitleFilter::LinkOverlayStream() {
  // Linked once, the overlay keeps its renderer input: the renderer's stream
  // count is set once and is not asked again.
  if (subtitleOutput_ != nullptr && subtitleOutput_->IsConnected()) return 0;
  auto renderer = CComPtr<IBaseFilter>::Adopt(FindVideoRenderer(m_pGraph));
  if (!renderer) return IDS_RENDERER_INIT_FAILED;
  CSubtitleOutputPin* output = CreateSubtitleOutput();
  if (output == nullptr || FAILED(ConnectSubtitleOutput(renderer.Get(), output)))
    return IDS_RENDERER_CONNECT_FAILED;
  return 0;
}

void CSubtitleFilter::LinkRenderer() {
  const UINT failure = LinkOverlayStream();
  // Mixing comes first wherever the renderer offers it: it keeps hardware
  // decoding, which the burn-in path does not.
  if (failure != 0 && BurnInSubtitles()) return;
  if (failure != 0)
    notices_->Notify(NoticeKind::kError,
                     LoadModuleString(failure) + LoadModuleString(IDS_CHECK_RENDERER));
}

bool CSubtitleFilter::BurnInSubtitles() {
  // A new clock on the same graph finds the earlier filter still in place and keeps it, without a
  // second notice. If it is no longer in this graph, another one is made.
  if (burnIn_ && IsInGraph(burnIn_.Get(), m_pGraph)) return true;
  if (!burnInSource_) burnInSource_ = std::make_shared<CBurnInSourceSlot>();
  CComPtr<IBaseFilter> filter;
  CBurnInFilter* created = CBurnInFilter::Create(burnInSource_);
  if (created == nullptr || FAILED(created->NonDelegatingQueryInterface(
                                IID_IBaseFilter, reinterpret_cast<void**>(filter.Receive())))) {
    // Without a successful query no reference exists to free the object, so it is deleted
    // directly; after one, `filter` owns it.
    delete created;
    return false;
  }
  if (FAILED(InsertBurnInFilter(m_pGraph, filter.Get()))) return false;
  CSubtitleOutputPin* output = CreateSubtitleOutput();
  if (output == nullptr) {
    RemoveBurnInFilter(m_pGraph, filter.Get());
    return false;
  }
  // The source is attached only once the filter is in place and the output pin exists; until then
  // the slot blends nothing.
  burnInSource_->Attach(output);
  burnIn_ = filter;
  notices_->Notify(NoticeKind::kInformation, LoadModuleString(IDS_BURN_IN_SUBTITLES));
  return true;
}

void CSubtitleFilter::RemoveBurnIn() {
  if (!burnIn_) return;
  CAutoLock lock(&m_csFilter);
  RemoveBurnInFilter(m_pGraph, burnIn_.Get());
  // The slot is kept and serves the next burn-in filter if the film is linked again.
  burnIn_.Reset();
}

void CSubtitleFilter::SelectSubtitleFile() {
  const Text media = GraphMediaFileName(m_pGraph);
  // With no media name known, the previous list is left as it is.
  if (media.empty()) return;
  foundFiles_.clear();
  const int found = FindSubtitleFiles(media, foundFiles_);
  // An embedded stream being played keeps the files listed but unloaded.
  if (found > 0 && subtitleInput_ != nullptr && !subtitleInput_->IsConnected()) {
    const int preferred = PickUsersSubtitle(foundFiles_);
    // The choice is recorded before the load and stands even if the load fails, which
    // LoadSubtitleFile reports itself.
    chosenFile_ = preferred;
    LoadSubtitleFile(foundFiles_[static_cast<std::size_t>(preferred)]);
  }
}

HRESULT CSubtitleFilter::LoadSubtitleFile(const Text& path) {
  // Stored before the outcome is known, so GetSubtitleFile names this path after a failed load
  // too.
  currentFile_ = path;
  // Without an output pin the load fails with no balloon of its own.
  if (subtitleOutput_ == nullptr) return E_FAIL;
  // A load that runs out of memory is a failed load, with its balloon.
  const HRESULT loaded = GuardResult(
      [this, &path] { return subtitleOutput_->Presenter().LoadFile(path) > 0 ? S_OK : E_FAIL; });
  // A file that yields no entries is treated like one that could not be loaded.
  if (FAILED(loaded)) {
    notices_->Notify(NoticeKind::kError,
                     FormatMessageText(LoadModuleString(IDS_LOAD_SUBTITLE_FAILED), {path}));
    return E_FAIL;
  }
  return S_OK;
}

std::uint32_t CSubtitleFilter::GetMediaTimeMs(REFERENCE_TIME segmentStart) {
  // Times are in units of 100 ns. A clock 50,000,000 past m_tStart in a segment starting at
  // 600,000,000 gives 650,000,000 / 10,000 = 65,000 ms.
  return MediaTimeMs(m_pClock, m_State, m_tStart, segmentStart);
}

STDMETHODIMP CSubtitleFilter::GetSubtitleDelay(LONG* milliseconds) {
  if (milliseconds == nullptr) return E_POINTER;
  *milliseconds = subtitleDelayMs_.load();
  return S_OK;
}

STDMETHODIMP CSubtitleFilter::SetSubtitleDelay(LONG milliseconds) {
  CAutoLock lock(&m_csFilter);
  // A value beyond the limit is held at it and still answered with S_OK. It is kept here even
  // without an output pin, for CreateSubtitleOutput to hand on.
  subtitleDelayMs_ = ClampSubtitleDelay(milliseconds);
  if (subtitleOutput_ != nullptr) subtitleOutput_->SetSubtitleDelayMs(subtitleDelayMs_.load());
  return S_OK;
}

STDMETHODIMP CSubtitleFilter::LoadSubtitle(LPCWSTR path) {
  CAutoLock lock(&m_csFilter);
  // The old subtitle goes first, so neither an unload nor a failed load leaves it on screen.
  Deselect();
  currentFile_.clear();
  if (path == nullptr || *path == L'\0') return S_OK;
  return GuardResult([this, path] {
    // Copying the path can run out of memory, so it happens inside the guard and no exception
    // crosses the COM boundary.
    const Text file(path);
    // The files beside the chosen one take the place of the media's.
    foundFiles_.clear();
    FindSubtitleFiles(file, foundFiles_);
    chosenFile_ = FindOrAppendFound(file);
    return LoadSubtitleFile(file);
  });
}

int CSubtitleFilter::FindOrAppendFound(const Text& path) {
  for (std::size_t i = 0; i < foundFiles_.size(); ++i) {
    // Case is ignored, as in Windows file names, so a path typed differently does not add a second
    // entry.
    if (CompareStringOrdinal(foundFiles_[i].c_str(), -1, path.c_str(), -1, TRUE) == CSTR_EQUAL)
      return static_cast<int>(i);
  }
  foundFiles_.push_back(path);
  // With two files listed and no match, the path becomes the third entry and the result is 2.
  return static_cast<int>(foundFiles_.size()) - 1;
}

STDMETHODIMP CSubtitleFilter::GetSubtitleFile(LPWSTR* path) {
  if (path == nullptr) return E_POINTER;
  CAutoLock lock(&m_csFilter);
  // The copy is made before `*path` is written, so the caller's pointer is untouched when memory
  // runs out.
  LPWSTR copy = CopyToTaskMemory(currentFile_);
  if (copy == nullptr) return E_OUTOFMEMORY;
  *path = copy;
  return S_OK;
}

STDMETHODIMP CSubtitleFilter::GetSettings(SubtitleSettings* settings) {
  if (settings == nullptr) return E_POINTER;
  // The caller fills in cbSize beforehand; a record of another size is refused before anything is
  // written to it.
  if (settings->cbSize != kSubtitleSettingsSize) return E_INVALIDARG;
  if (subtitleOutput_ == nullptr) return E_NOINTERFACE;
  subtitleOutput_->GetSettings(*settings);
  return S_OK;
}

STDMETHODIMP CSubtitleFilter::SetSettings(const SubtitleSettings* settings) {
  if (settings == nullptr) return E_POINTER;
  if (settings->cbSize != kSubtitleSettingsSize) return E_INVALIDARG;
  if (subtitleOutput_ == nullptr) return E_NOINTERFACE;
  // Only what the options page can make: a record out of range would be
  // drawn, and stored for every later playback.
  if (!IsValidSettings(*settings)) return E_INVALIDARG;
  return GuardResult([this, settings] {
    subtitleOutput_->ApplySettings(*settings);
    return S_OK;
  });
}

STDMETHODIMP CSubtitleFilter::Count(DWORD* count) {
  if (count == nullptr) return E_POINTER;
  // Only files are counted; an embedded stream does not appear in this list.
  CAutoLock lock(&m_csFilter);
  *count = static_cast<DWORD>(foundFiles_.size());
  return S_OK;
}

STDMETHODIMP CSubtitleFilter::Info(LONG index, AM_MEDIA_TYPE** mediaType, DWORD* flags,
                                   LCID* locale, DWORD* group, WCHAR** name, IUnknown** object,
                                   IUnknown** unknown) {
  CAutoLock lock(&m_csFilter);
  // Unsigned, so that a negative index is out of range too.
  if (static_cast<std::size_t>(static_cast<ULONG>(index)) >= foundFiles_.size())
    return E_INVALIDARG;
  // The index is within the list here: -1, for example, became 4294967295 in the check above and
  // was refused.
  const Text& path = foundFiles_[static_cast<std::size_t>(index)];
  // Each result is optional. The media type and the name are in task memory that the caller frees,
  // and either is null if its allocation failed.
  if (mediaType != nullptr) *mediaType = NewFileStreamType();
  if (flags != nullptr) *flags = index == chosenFile_ ? AMSTREAMSELECTINFO_ENABLED : 0;
  if (locale != nullptr) *locale = GetUserDefaultLCID();
  // All files share group 0, which marks them as alternatives of which one is shown at a time.
  if (group != nullptr) *group = 0;
  if (name != nullptr) *name = CopyToTaskMemory(FileNameOf(path));
  if (object != nullptr) *object = nullptr;
  if (unknown != nullptr) *unknown = nullptr;
  return S_OK;
}

STDMETHODIMP CSubtitleFilter::Enable(LONG index, DWORD flags) {
  // The output pin shows one file at a time, so enabling all of them is not offered.
  if (flags == AMSTREAMSELECTENABLE_ENABLEALL) return E_NOTIMPL;
  CAutoLock lock(&m_csFilter);
  const auto position = static_cast<std::size_t>(static_cast<ULONG>(index));
  // An index outside the list ends in the deselection below, as does a call without the enable
  // flag.
  if (position < foundFiles_.size() && (flags & AMSTREAMSELECTENABLE_ENABLE) != 0) {
    chosenFile_ = static_cast<int>(position);
    return GuardResult([this, position] { return LoadSubtitleFile(foundFiles_[position]); });
  }
  // A deselection keeps the current file's name for GetSubtitleFile.
  Deselect();
  return S_FALSE;
}

STDMETHODIMP CSubtitleFilter::GetPages(CAUUID* pages) {
  if (pages == nullptr) return E_POINTER;
  pages->cElems = 1;
  // The array must come from CoTaskMemAlloc, because the caller frees it with CoTaskMemFree.
  pages->pElems = static_cast<GUID*>(CoTaskMemAlloc(sizeof(GUID)));
  if (pages->pElems == nullptr) return E_OUTOFMEMORY;
  pages->pElems[0] = CLSID_ZorviOptionsPage;
  return S_OK;
}

void CSubtitleFilter::AddEmbeddedEntry(const SubtitleEntry& entry) {
  // Read without the filter lock, on the input pin's streaming thread.
  CSubtitleOutputPin* const output = subtitleOutput_;
  // The pointer was read once into a local, so the check and the call use the same value. Entries
  // that arrive before the output pin exists are dropped.
  if (output != nullptr) output->AddEntry(entry);
}

// Called with the filter lock held. It clears whatever the output pin shows, embedded entries
// included, but keeps the file list and current path.
void CSubtitleFilter::Deselect() {
  chosenFile_ = kNoChosenFile;
  if (subtitleOutput_ != nullptr) subtitleOutput_->Presenter().Clear();
}

std::vector<Text> CSubtitleFilter::FoundFiles() {
  CAutoLock lock(&m_csFilter);
  // The caller gets a copy made under the lock and can go through it while the list changes.
  return foundFiles_;
}

Text CSubtitleFilter::CurrentFile() {
  CAutoLock lock(&m_csFilter);
  return currentFile_;
}

}  // namespace zorvi
