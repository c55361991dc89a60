// The one DirectShow filter of the program. Towards the graph it is an audio
// pass-through ("Media Input" to "Media Output"), which is what gets it into
// ordinary playback graphs; from there it links "Subtitle Output" to the video
// renderer, finds and loads the subtitle file beside the media, shows embedded
// subtitle streams from "Subtitle Input", and raises its notices through the
// FilterNotices it is made with (the tray icon, in the server).
#pragma once

#include <windows.h>
#include <ocidl.h>
#include <strmif.h>

#include <atomic>
#include <memory>
#include <vector>

#include "filter/burn_in_source.h"
#include "filter/filter_notices.h"
#include "filter/media_time_source.h"
#include "filter/subtitle_control.h"
#include "filter/subtitle_input_pin.h"
#include "framework/com_ptr.h"
#include "framework/exception_guard.h"
#include "framework/trans_in_place.h"
#include "platform/text.h"

namespace zorvi {

class CSubtitleOutputPin;

// The chosen file's index among the found files when none is chosen.
inline constexpr int kNoChosenFile = -1;

class CSubtitleFilter : public CTransInPlaceFilter,
                        public ISubtitleControl,
                        public ISubtitleDelay,
                        public IAMStreamSelect,
                        public ISpecifyPropertyPages,
                        public MediaTimeSource,
                        private SubtitleSink {
 public:
  // The filter for the class factory, aggregated by `outer` when given, with a
  // `Notices` of its own; null and E_OUTOFMEMORY in *hr when memory runs out.
  template <class Notices>
  static CUnknown* CreateInstance(IUnknown* outer, HRESULT* hr);

  // `notices` (not null) goes with the filter.
  CSubtitleFilter(IUnknown* outer, std::unique_ptr<FilterNotices> notices);
  ~CSubtitleFilter() override;

  DECLARE_IUNKNOWN
  // ISubtitleControl, IAMStreamSelect, ISpecifyPropertyPages, then the
  // filter's own interfaces.
  STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

  // Pins: "Media Input", "Media Output", "Subtitle Input", and "Subtitle
  // Output" once the renderer link made it.
  int GetPinCount() override;
  CBasePin* GetPin(int n) override;

  HRESULT CheckInputType(const CMediaType* type) override;
  HRESULT Transform(IMediaSample* sample) override;
  HRESULT StopStreaming() override;
  HRESULT EndOfStream() override;
  HRESULT BeginFlush() override;
  HRESULT EndFlush() override;
  HRESULT NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) override;

  // IBaseFilter / IMediaFilter.
  STDMETHODIMP JoinFilterGraph(IFilterGraph* graph, LPCWSTR name) override;
  STDMETHODIMP SetSyncSource(IReferenceClock* clock) override;

  // ISubtitleControl.
  STDMETHODIMP LoadSubtitle(LPCWSTR path) override;
  STDMETHODIMP GetSubtitleFile(LPWSTR* path) override;
  STDMETHODIMP GetSettings(SubtitleSettings* settings) override;
  STDMETHODIMP SetSettings(const SubtitleSettings* settings) override;

  // ISubtitleDelay: kept by the filter and handed to the output pin, which
  // may come later.
  STDMETHODIMP GetSubtitleDelay(LONG* milliseconds) override;
  STDMETHODIMP SetSubtitleDelay(LONG milliseconds) override;

  // IAMStreamSelect: the found subtitle files as selectable streams. Filter
  // lock held throughout.
  // The number of found files. E_POINTER.
  STDMETHODIMP Count(DWORD* count) override;
  // Stream `index` (E_INVALIDARG when not below Count, as unsigned); null
  // outputs are skipped. The caller frees *mediaType (MEDIATYPE_Subtitle,
  // MEDIASUBTYPE_UTF8, no format block) and *name (the file name after the
  // path's last backslash) with CoTaskMemFree; either is null when memory ran
  // out, still S_OK. Flags: AMSTREAMSELECTINFO_ENABLED for the loaded file.
  // Locale: the user's default. Group 0; *object and *unknown null.
  STDMETHODIMP Info(LONG index, AM_MEDIA_TYPE** mediaType, DWORD* flags, LCID* locale, DWORD* group,
                    WCHAR** name, IUnknown** object, IUnknown** unknown) override;
  // AMSTREAMSELECTENABLE_ENABLE loads found file `index` (its load result);
  // flags 0 or an index out of range unload and give S_FALSE, keeping the
  // current file's name; AMSTREAMSELECTENABLE_ENABLEALL is E_NOTIMPL.
  STDMETHODIMP Enable(LONG index, DWORD flags) override;

  // ISpecifyPropertyPages: the options page. The caller frees
  // pages->pElems with CoTaskMemFree. E_POINTER; E_OUTOFMEMORY leaves
  // cElems 1 with pElems null. No lock.
  STDMETHODIMP GetPages(CAUUID* pages) override;

  // MediaTimeSource.
  std::uint32_t GetMediaTimeMs(REFERENCE_TIME segmentStart) override;

  // Loads `path` into the output pin's list; S_OK when it holds an entry,
  // else the load balloon and E_FAIL. Filter lock held.
  HRESULT LoadSubtitleFile(const Text& path);

  // For the user interface and tests.
  CSubtitleOutputPin* SubtitleOutput() { return subtitleOutput_; }
  std::vector<Text> FoundFiles();
  // The found file chosen to be shown, or kNoChosenFile.
  int ChosenFileIndex() const { return chosenFile_; }
  Text CurrentFile();

 private:
  // SubtitleSink.
  bool IsFileSelected() override { return chosenFile_ != kNoChosenFile; }
  void AddEmbeddedEntry(const SubtitleEntry& entry) override;

  // S_OK when the graph has a video output and no other instance of us.
  HRESULT CheckAdmission(IFilterGraph* graph);
  // Links "Subtitle Output" to an input of the video renderer: 0 when it is
  // linked (now or before), otherwise the string of the balloon that says why
  // not (no renderer with an input for it, or none that took it). Filter lock.
  UINT LinkOverlayStream();
  // The link; where no renderer takes the overlay, burns the subtitle in;
  // raises a balloon on failure. Filter lock.
  void LinkRenderer();
  // Puts the burn-in filter before the video renderer (or finds it there
  // already) with the output pin as what it shows, raising the information
  // balloon when it was put in now. False, the graph as it was, where the
  // video cannot be written. Filter lock held.
  bool BurnInSubtitles();
  // Takes the burn-in filter out of the graph the filter leaves.
  void RemoveBurnIn();
  // Finds the subtitle files of the media and loads the preferred one.
  void SelectSubtitleFile();
  CSubtitleOutputPin* CreateSubtitleOutput();
  // Chooses no file and empties the output pin's list.
  void Deselect();
  // The index of `path` among the found files, ignoring case; appended when
  // it is not there.
  int FindOrAppendFound(const Text& path);

  CSubtitleInputPin* subtitleInput_ = nullptr;
  CSubtitleOutputPin* subtitleOutput_ = nullptr;
  std::vector<Text> foundFiles_;
  // Read by the subtitle input pin on its streaming thread without the lock.
  std::atomic<int> chosenFile_{kNoChosenFile};
  Text currentFile_;
  std::atomic<LONG> subtitleDelayMs_{0};
  std::unique_ptr<FilterNotices> notices_;
  // The burn-in path: the filter we put into the graph, and what it shows,
  // detached before the output pin goes. Filter lock.
  CComPtr<IBaseFilter> burnIn_;
  std::shared_ptr<CBurnInSourceSlot> burnInSource_;
};

template <class Notices>
CUnknown* CSubtitleFilter::CreateInstance(IUnknown* outer, HRESULT* hr) {
  std::unique_ptr<FilterNotices> notices(NewOrNull<Notices>());
  CUnknown* filter = notices ? NewOrNull<CSubtitleFilter>(outer, std::move(notices)) : nullptr;
  if (filter == nullptr && hr != nullptr) *hr = E_OUTOFMEMORY;
  return filter;
}

}  // namespace zorvi
