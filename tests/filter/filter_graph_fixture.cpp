/*
 * Assembles a DirectShow graph in the constructor and stores the outcome in result_, since a
 * constructor has no return value. Build stops at the first failure it tests, leaving members for
 * later steps null. Filters join the graph before their pins are linked, and the links use
 * ConnectDirect, so no intermediate filter can slip in between. Pause, Run and Stop then share
 * Settle, which waits for the state change to finish.
 */
#include "tests/filter/filter_graph_fixture.h"

#include <uuids.h>

#include <memory>

namespace zorvi::test {

TestSourceOptions AudioVideoSource(const std::wstring& fileName) {
  TestSourceOptions options;
  options.audio = PcmStreamOptions{};
  options.video = VideoStreamOptions{};
  options.fileName = fileName;
  return options;
}

CFilterGraph::CFilterGraph(const FilterGraphOptions& options) { result_ = Build(options); }

CFilterGraph::~CFilterGraph() {
  // control_ is null when the graph could not be created. Stopping comes first, so nothing is
  // streaming when the references go.
  if (control_) control_->Stop();
  // The graph releases its filters; the filter object goes with its last reference.
  control_.Reset();
  seeking_.Reset();
  graph_.Reset();
}

HRESULT CFilterGraph::Build(const FilterGraphOptions& options) {
  HRESULT hr = CreateFilterGraph(&graph_);
  if (FAILED(hr)) return hr;
  graph_->QueryInterface(IID_IMediaControl, reinterpret_cast<void**>(control_.GetAddressOf()));
  graph_->QueryInterface(IID_IMediaSeeking, reinterpret_cast<void**>(seeking_.GetAddressOf()));

  if (FAILED(hr = CTestSource::Create(options.source, source_.GetAddressOf()))) return hr;
  if (FAILED(hr = graph_->AddFilter(source_.Get(), L"Source"))) return hr;

  if (options.renderer) {
    if (FAILED(hr = CTestVideoRenderer::Create(*options.renderer, renderer_.GetAddressOf())))
      return hr;
    if (FAILED(hr = graph_->AddFilter(renderer_.Get(), L"Video Renderer"))) return hr;
    // A source without video is no error: the renderer then stays in the graph unconnected.
    if (source_->Pin(SourceStream::kVideo) != nullptr &&
        FAILED(hr = graph_->ConnectDirect(source_->Pin(SourceStream::kVideo),
                                          FindPin(renderer_.Get(), PINDIR_INPUT).Get(), nullptr)))
      return hr;
  } else if (options.wineRenderer) {
    // Reached only with `renderer` empty; as that option is filled by default, a caller must reset
    // it for `wineRenderer` to count.
    hr = CoCreateInstance(*options.wineRenderer, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                          reinterpret_cast<void**>(wineRenderer_.GetAddressOf()));
    if (FAILED(hr)) return hr;
    if (FAILED(hr = graph_->AddFilter(wineRenderer_.Get(), L"Video Renderer"))) return hr;
    if (FAILED(hr = graph_->ConnectDirect(source_->Pin(SourceStream::kVideo),
                                          FindPin(wineRenderer_.Get(), PINDIR_INPUT).Get(),
                                          nullptr)))
      return hr;
  }

  if (FAILED(hr = CTestAudioSink::Create(options.sink, sink_.GetAddressOf()))) return hr;
  if (FAILED(hr = graph_->AddFilter(sink_.Get(), L"Audio Sink"))) return hr;

  if (!options.withFilter) {
    // With neither filter nor audio the sink stays unconnected, and the build still succeeds.
    if (source_->Pin(SourceStream::kAudio) == nullptr) return S_OK;
    return graph_->ConnectDirect(source_->Pin(SourceStream::kAudio), sink_->InputPin(), nullptr);
  }
  auto tray = std::make_unique<CTrayController>();
  // Taken before the move empties `tray`; the filter owns the controller from then on.
  tray_ = tray.get();
  filter_ = new CSubtitleFilter(nullptr, std::move(tray));
  // filterUnknown_ holds the counted reference, while filter_ and tray_ are plain pointers that
  // rely on it.
  filter_->NonDelegatingQueryInterface(IID_IBaseFilter,
                                       reinterpret_cast<void**>(filterUnknown_.GetAddressOf()));
  if (FAILED(hr = graph_->AddFilter(filterUnknown_.Get(), L"Zorvi"))) return hr;

  if (source_->Pin(SourceStream::kAudio) != nullptr) {
    if (FAILED(hr = graph_->ConnectDirect(source_->Pin(SourceStream::kAudio), filter_->GetPin(0),
                                          nullptr)))
      return hr;
    if (FAILED(hr = graph_->ConnectDirect(filter_->GetPin(1), sink_->InputPin(), nullptr)))
      return hr;
  }
  if (options.connectSubtitle &&
      FAILED(hr = graph_->ConnectDirect(source_->Pin(SourceStream::kSubtitle), filter_->GetPin(2),
                                        nullptr)))
    return hr;
  return S_OK;
}

std::wstring CFilterGraph::BalloonText() const {
  if (filter_ == nullptr) return std::wstring();
  const NOTIFYICONDATAW record = tray_->NotifyRecord();
  // szInfo holds a balloon text only when NIF_INFO is set.
  return (record.uFlags & NIF_INFO) ? std::wstring(record.szInfo) : std::wstring();
}

namespace {
// Pause and Run may return S_FALSE while the change is still under way; that passes FAILED, and
// the result of the wait replaces it.
HRESULT Settle(IGraphBuilder* graph, HRESULT hr) {
  if (FAILED(hr)) return hr;
  OAFilterState state;
  return WaitForGraphState(graph, &state, 5000);
}
}  // namespace

HRESULT CFilterGraph::Pause() { return Settle(graph_.Get(), control_->Pause()); }
HRESULT CFilterGraph::Run() { return Settle(graph_.Get(), control_->Run()); }
HRESULT CFilterGraph::Stop() { return Settle(graph_.Get(), control_->Stop()); }

HRESULT CFilterGraph::Seek(REFERENCE_TIME position) {
  // Only the current position moves; the stop position stays. Units are 100 ns, so 10000000 is one
  // second.
  return seeking_->SetPositions(&position, AM_SEEKING_AbsolutePositioning, nullptr,
                                AM_SEEKING_NoPositioning);
}

}  // namespace zorvi::test
