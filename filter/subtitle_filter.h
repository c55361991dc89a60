// The one DirectShow filter of the program. Towards the graph it is an audio
// pass-through ("Media Input" to "Media Output"), which is what gets it into
// ordinary playback graphs; from there it links "Subtitle Output" to the video
// renderer, finds and loads the subtitle file beside the media, shows embedded
// subtitle streams from "Subtitle Input", and owns the tray icon.
#pragma once

#include <windows.h>
#include <strmif.h>

#include <atomic>
#include <vector>

#include "filter/media_time_source.h"
#include "filter/subtitle_control.h"
#include "filter/subtitle_input_pin.h"
#include "framework/trans_in_place.h"
#include "platform/text.h"
#include "ui/tray_controller.h"

namespace zorvi {

class CSubtitleOutputPin;

class CSubtitleFilter : public CTransInPlaceFilter,
                        public ISubtitleControl,
                        public IMediaTimeSource,
                        private ISubtitleSink {
 public:
  // The filter for the class factory, aggregated by `outer` when given; null
  // and E_OUTOFMEMORY in *hr when memory runs out.
  static CUnknown* CreateInstance(IUnknown* outer, HRESULT* hr);

  explicit CSubtitleFilter(IUnknown* outer);
  ~CSubtitleFilter() override;

  DECLARE_IUNKNOWN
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

  // IMediaTimeSource.
  std::uint32_t GetMediaTimeMs(REFERENCE_TIME segmentStart) override;

  // Loads `path` into the output pin's list; S_OK when it holds an entry,
  // else the load balloon and E_FAIL. Filter lock held.
  HRESULT LoadSubtitleFile(const Text& path);

  // The file of the first source filter in the graph that reports one.
  static Text GetMediaFileName(IFilterGraph* graph);

  // For the user interface and tests.
  CSubtitleOutputPin* SubtitleOutput() override { return subtitleOutput_; }
  CSubtitleInputPin* SubtitleInput() const { return subtitleInput_; }
  std::vector<Text> FoundFiles();
  int CurrentIndex() const { return currentIndex_; }
  Text CurrentFile();
  CTrayController& Tray() { return tray_; }

 private:
  // ISubtitleSink.
  bool IsFileSelected() override { return currentIndex_ != -1; }

  // S_OK when the graph has a video output and no other instance of us.
  HRESULT CheckAdmission(IFilterGraph* graph);
  // Links "Subtitle Output" to the video renderer, raising a balloon on failure.
  void LinkRenderer();
  // Finds the subtitle files of the media and loads the preferred one.
  void SelectSubtitleFile();
  CSubtitleOutputPin* CreateSubtitleOutput();
  void ShowErrorBalloon(const Text& text);

  CSubtitleInputPin* subtitleInput_ = nullptr;
  CSubtitleOutputPin* subtitleOutput_ = nullptr;
  std::vector<Text> foundFiles_;
  // Read by the subtitle input pin on its streaming thread without the lock.
  std::atomic<int> currentIndex_{-1};
  Text currentFile_;
  CTrayController tray_;
};

}  // namespace zorvi
