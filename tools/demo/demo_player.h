// The demo's playback graph, built as a player builds one: the real filter
// graph manager, our mixing renderer model added as the video renderer before
// RenderFile, and the rest (source, splitter, decoders and, where Zorvi.dll is
// registered, our filter in the audio path) left to the graph builder.
//
// Wine's own renderers cannot mix a second stream, so the video renderer is
// the model: it answers IEVRFilterConfig, grows a pin per stream, takes the
// decoded video on its first pin and the overlay frames on the others, holds
// each sample until its time comes as a renderer does, and keeps every sample
// whole for the still.
#pragma once

#include <windows.h>
#include <control.h>
#include <strmif.h>

#include <wrl/client.h>

#include "platform/text.h"
#include "tools/graph_support/test_video_renderer.h"

namespace zorvi {

class CDemoPlayer {
 public:
  CDemoPlayer() = default;
  CDemoPlayer(const CDemoPlayer&) = delete;
  CDemoPlayer& operator=(const CDemoPlayer&) = delete;
  ~CDemoPlayer();

  // The graph with the model in it, then RenderFile(film); RenderFile's
  // result (VFW_S_PARTIAL_RENDER when a stream found no renderer).
  HRESULT Open(const Text& film);
  // Pause, waiting for the state to settle; the graph hands out its clock
  // here, which is when our filter links to the renderer.
  HRESULT Pause();
  // Runs until the graph's position passes `until` (100 ns units) or the
  // film ends, then stops. False when neither happened within `timeoutMs`.
  bool PlayUntil(REFERENCE_TIME until, DWORD timeoutMs);

  IGraphBuilder* Graph() const { return graph_.Get(); }
  test::CTestVideoRenderer* Renderer() const { return renderer_.Get(); }

 private:
  // Waits for the graph's event handle while pumping this thread's messages
  // (our filter's tray window lives on the thread that built the graph).
  void PumpFor(DWORD milliseconds);
  bool Passed(REFERENCE_TIME until);

  Microsoft::WRL::ComPtr<IGraphBuilder> graph_;
  Microsoft::WRL::ComPtr<IMediaControl> control_;
  Microsoft::WRL::ComPtr<IMediaEvent> events_;
  Microsoft::WRL::ComPtr<test::CTestVideoRenderer> renderer_;
};

}  // namespace zorvi
