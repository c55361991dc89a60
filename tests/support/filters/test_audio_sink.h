// CTestAudioSink: an audio renderer for graph tests. One input pin, "Audio
// Input", that takes MEDIATYPE_Audio (or the chosen major type, so that it
// also serves as a recording sink for other streams) of the listed subtypes,
// or any, and records every sample (CTestRendererBase): AllBytes(0) is the
// audio it got, in order. IMediaSeeking on the filter passes upstream, so the graph's
// seeking reaches the source; end of stream sends EC_COMPLETE.
#pragma once

#include <vector>

#include <strmif.h>
#include <uuids.h>

#include "tools/graph_support/test_renderer_base.h"

namespace zorvi::test {

struct AudioSinkOptions {
  RendererOptions renderer;
  GUID majorType = MEDIATYPE_Audio;
  // Accepted subtypes; empty: any audio.
  std::vector<GUID> subtypes;
};

class CTestAudioSink : public CTestRendererBase {
 public:
  // A new sink with one reference.
  static HRESULT Create(const AudioSinkOptions& options, CTestAudioSink** result);

  bool AcceptsType(int pin, const CMediaType& type) override;

  IPin* InputPin() { return GetPin(0); }

 private:
  explicit CTestAudioSink(const AudioSinkOptions& options);

  const GUID m_majorType;
  const std::vector<GUID> m_subtypes;
};

}  // namespace zorvi::test
