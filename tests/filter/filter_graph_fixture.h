// A playback graph around the real filter: a test source (audio, video and
// optionally an embedded subtitle track), the filter in the audio path, an
// audio sink, and optionally a model of the video renderer, all in the real
// filter graph manager.
#pragma once

#include <windows.h>
#include <control.h>
#include <strmif.h>

#include <optional>
#include <string>

#include "filter/subtitle_filter.h"
#include "tools/graph_support/graph_util.h"
#include "tests/support/filters/test_audio_sink.h"
#include "tests/support/filters/test_source.h"
#include "tools/graph_support/test_video_renderer.h"
#include "ui/tray_controller.h"

namespace zorvi::test {

struct FilterGraphOptions {
  TestSourceOptions source;
  // No renderer model when empty; `wineRenderer` adds a real renderer instead.
  std::optional<VideoRendererOptions> renderer = VideoRendererOptions{};
  std::optional<CLSID> wineRenderer;
  AudioSinkOptions sink;
  bool connectSubtitle = false;
  // Without the filter the audio goes straight to the sink (a baseline).
  bool withFilter = true;
};

// Options for a source with PCM audio and a small RGB32 video stream.
TestSourceOptions AudioVideoSource(const std::wstring& fileName);

class CFilterGraph {
 public:
  explicit CFilterGraph(const FilterGraphOptions& options);
  ~CFilterGraph();
  CFilterGraph(const CFilterGraph&) = delete;
  CFilterGraph& operator=(const CFilterGraph&) = delete;

  // Every step's result; the graph is only usable when this is S_OK.
  HRESULT Result() const { return result_; }

  IGraphBuilder* Graph() const { return graph_.Get(); }
  IMediaControl* Control() const { return control_.Get(); }
  IMediaSeeking* Seeking() const { return seeking_.Get(); }
  CSubtitleFilter* Filter() const { return filter_; }
  // The filter's tray, where its notices go; it lives as long as the filter.
  CTrayController& Tray() const { return *tray_; }
  CTestSource* Source() const { return source_.Get(); }
  CTestVideoRenderer* Renderer() const { return renderer_.Get(); }
  IBaseFilter* WineRenderer() const { return wineRenderer_.Get(); }
  CTestAudioSink* Sink() const { return sink_.Get(); }

  // The text of the last balloon the filter raised (empty if none).
  std::wstring BalloonText() const;

  // Pause, Run, Stop through the graph, waiting for the state to settle.
  HRESULT Pause();
  HRESULT Run();
  HRESULT Stop();
  // Seeks the whole graph to `position` through its IMediaSeeking.
  HRESULT Seek(REFERENCE_TIME position);

 private:
  HRESULT Build(const FilterGraphOptions& options);

  HRESULT result_ = E_FAIL;
  ComPtr<IGraphBuilder> graph_;
  ComPtr<IMediaControl> control_;
  ComPtr<IMediaSeeking> seeking_;
  ComPtr<CTestSource> source_;
  ComPtr<CTestVideoRenderer> renderer_;
  ComPtr<IBaseFilter> wineRenderer_;
  ComPtr<CTestAudioSink> sink_;
  ComPtr<IBaseFilter> filterUnknown_;
  CSubtitleFilter* filter_ = nullptr;
  CTrayController* tray_ = nullptr;
};

}  // namespace zorvi::test
