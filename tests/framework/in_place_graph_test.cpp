// The in-place transform in the real filter graph manager: test source ->
// pass-through filter -> audio sink.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "framework/media_type.h"
#include "tests/framework/pass_through_filter.h"
#include "tools/graph_support/graph_util.h"
#include "tests/support/filters/patterns.h"
#include "tests/support/filters/test_audio_sink.h"
#include "tests/support/filters/test_source.h"
#include "tools/graph_support/test_video_renderer.h"

#include <evcode.h>
#include <mmreg.h>
#include <uuids.h>
#include <vfwmsgs.h>

namespace zorvi::test {
namespace {

// Reference time counts units of 100 ns, so 10000 of them are one millisecond.
constexpr REFERENCE_TIME kMs = 10000;
constexpr DWORD kWatch = 60000;

struct ChainOptions {
  TestSourceOptions source;
  PassThroughOptions pass;
  AudioSinkOptions sink;
};

// One second of PCM audio: 1000 * 10000 = 10,000,000 units. Tests change the options before they
// build the graph; the audio stream must stay set, as ExpectBitExact reads its format.
ChainOptions AudioChain() {
  ChainOptions options;
  options.source.audio = PcmStreamOptions{};
  options.source.duration = 1000 * kMs;
  return options;
}

class InPlaceGraphTest : public ::testing::Test {
 protected:
  // Source, pass-through filter and sink in a new graph, unconnected.
  void Create(const ChainOptions& options) {
    ASSERT_EQ(CreateFilterGraph(&m_graph), S_OK);
    ASSERT_EQ(CTestSource::Create(options.source, &m_source), S_OK);
    ASSERT_EQ(CPassThroughFilter::Create(options.pass, &m_pass), S_OK);
    ASSERT_EQ(CTestAudioSink::Create(options.sink, &m_sink), S_OK);
    // The filters must be in the graph before ConnectDirect can connect their pins.
    ASSERT_EQ(m_graph->AddFilter(m_source.Get(), L"Source"), S_OK);
    ASSERT_EQ(m_graph->AddFilter(m_pass.Get(), L"Pass"), S_OK);
    ASSERT_EQ(m_graph->AddFilter(m_sink.Get(), L"Sink"), S_OK);
    ASSERT_EQ(m_graph.As(&m_control), S_OK);
    ASSERT_EQ(m_graph.As(&m_seeking), S_OK);
  }
  // The same with the transform's input connected, and its output too unless
  // `connectOutput` is false.
  void Build(const ChainOptions& options, bool connectOutput = true) {
    Create(options);
    // ConnectDirect puts no other filter in between, so the chain is exactly the three filters
    // under test. The null type leaves the choice to the pins.
    ASSERT_EQ(m_graph->ConnectDirect(m_source->Pin(SourceStream::kAudio), PassInput(), nullptr),
              S_OK);
    if (connectOutput) ConnectOutput();
  }
  void ConnectOutput() {
    ASSERT_EQ(m_graph->ConnectDirect(PassOutput(), m_sink->InputPin(), nullptr), S_OK);
  }
  void TearDown() override {
    // Also runs after an assertion has ended a test early, so the graph is stopped before its
    // filters are released. The control is null in a test that makes no graph.
    if (m_control) m_control->Stop();
  }

  // The transform's input is pin 0 and its output pin 1; the optional extra pin is reached through
  // ExtraPin instead.
  IPin* PassInput() { return m_pass->GetPin(0); }
  IPin* PassOutput() { return m_pass->GetPin(1); }

  // Moves the current position only; with no positioning for the stop, a null stop pointer is
  // allowed and the stop time stays as it was.
  HRESULT SeekGraph(REFERENCE_TIME position) {
    return m_seeking->SetPositions(&position, AM_SEEKING_AbsolutePositioning, nullptr,
                                   AM_SEEKING_NoPositioning);
  }
  HRESULT RunToCompletion() {
    long code = 0;
    const HRESULT hr = WaitForCompletion(m_graph.Get(), 20000, &code);
    // An end for another reason, such as an abort on error, also makes the wait succeed; it is
    // turned into a failure, so callers need only compare with S_OK.
    if (SUCCEEDED(hr) && code != EC_COMPLETE) return E_FAIL;
    return hr;
  }

  // Declared first, released last; the graph goes before the filters.
  CComScope m_com;
  ComPtr<CTestSource> m_source;
  ComPtr<CPassThroughFilter> m_pass;
  ComPtr<CTestAudioSink> m_sink;
  ComPtr<IGraphBuilder> m_graph;
  ComPtr<IMediaControl> m_control;
  ComPtr<IMediaSeeking> m_seeking;
};

// What the sink received is exactly what the source delivered and the sink
// accepted: same order, times and lengths, and each byte the one the audio
// pattern has at the sample's own position in the stream.
void ExpectBitExact(CTestSource* source, CTestAudioSink* sink, bool sameSamples) {
  std::vector<DeliveredSample> sent = source->Delivered(SourceStream::kAudio);
  // A sample whose delivery did not return S_OK, for example one refused during a flush, is not
  // expected in the sink's records. It has to go before the two lists are paired by index.
  sent.erase(std::remove_if(sent.begin(), sent.end(),
                            [](const DeliveredSample& s) { return s.result != S_OK; }),
             sent.end());
  const std::vector<RecordedSample> got = sink->Samples(0);
  // The loop indexes both lists with one counter, so their sizes must agree first; the next check
  // keeps two empty lists from passing.
  ASSERT_EQ(got.size(), sent.size());
  ASSERT_FALSE(got.empty());
  const PcmStreamOptions& audio = *source->Options().audio;
  // Bytes per frame: 2 channels of 16 bits give 2 * 16 / 8 = 4.
  const std::uint64_t blockAlign = audio.channels * audio.bitsPerSample / 8;
  for (size_t i = 0; i < got.size(); ++i) {
    SCOPED_TRACE("sample " + std::to_string(i));
    EXPECT_EQ(got[i].start, sent[i].start);
    EXPECT_EQ(got[i].stop, sent[i].stop);
    ASSERT_EQ(got[i].length, sent[i].length);
    ASSERT_EQ(got[i].data.size(), static_cast<size_t>(got[i].length));
    // The result equals the size when no byte differs; otherwise the failure shows the offset of
    // the first wrong byte.
    EXPECT_EQ(FirstPcmMismatch(sent[i].position, got[i].data.data(), got[i].data.size()),
              got[i].data.size());
    // The sink's own view of where the sample belongs agrees.
    const std::uint64_t frame = static_cast<std::uint64_t>(got[i].segmentStart + got[i].start) *
                                audio.samplesPerSecond / 10000000;
    // For 48 kHz 16-bit stereo, a sample at the start of a segment from 300 ms lies at frame
    // 3,000,000 * 48000 / 10,000,000 = 14400, which is byte 57600 of the stream.
    EXPECT_EQ(frame * blockAlign, sent[i].position);
    // Without a copy the very same sample object must arrive; with one, the contents checked above
    // are equal but must lie in different memory.
    if (sameSamples) {
      EXPECT_EQ(got[i].sample, sent[i].sample) << "the in-place path copied";
    } else {
      EXPECT_NE(got[i].buffer, sent[i].data) << "no copy between two allocators";
    }
  }
}

// The flags say how the ends and the filter behave; `copies` is the expected outcome. The name
// becomes part of the test's name, so it must be unique and made of letters, digits or
// underscores.
struct AllocatorCase {
  const char* name;
  bool sinkInsistsOwn;
  bool sourceInsistsOwn;
  bool readOnly;
  bool modifiesData;
  bool copies;
};

class InPlaceAllocatorTest : public InPlaceGraphTest,
                             public ::testing::WithParamInterface<AllocatorCase> {};

TEST_P(InPlaceAllocatorTest, AudioPassesBitExactThroughARunWithSeeks) {
  CWatchdog watchdog(kWatch, "run with seeks");
  const AllocatorCase& c = GetParam();
  ChainOptions options = AudioChain();
  // Pacing keeps the one-second stream from running out before the seeks below are made.
  options.sink.renderer.paced = true;
  options.sink.renderer.insistOwnAllocator = c.sinkInsistsOwn;
  options.source.ownAllocator = c.sourceInsistsOwn;
  options.source.readOnlyBuffers = c.readOnly;
  options.pass.modifiesData = c.modifiesData;
  Build(options);
  // The allocators are settled when the pins connect, so the outcome can be checked before any
  // sample flows.
  EXPECT_EQ(m_pass->UsingDifferentAllocators(), c.copies);

  // Seek while paused, run, seek twice while running.
  ASSERT_EQ(m_control->Pause(), S_OK);
  ASSERT_EQ(SeekGraph(300 * kMs), S_OK);
  ASSERT_EQ(m_control->Run(), S_OK);
  ASSERT_TRUE(m_sink->WaitForSamples(0, 5, 5000));
  ASSERT_EQ(SeekGraph(800 * kMs), S_OK);
  // Records pile up across seeks, so the target is the count at this moment plus three; a fixed
  // number could already be met by samples from before the seek.
  ASSERT_TRUE(m_sink->WaitForSamples(0, m_sink->Samples(0).size() + 3, 5000));
  ASSERT_EQ(SeekGraph(500 * kMs), S_OK);
  ASSERT_EQ(RunToCompletion(), S_OK);
  // The seeks to 300, 800 and 500 ms must each reach the source once.
  EXPECT_EQ(m_source->SeekCount(), 3);
  ASSERT_EQ(m_control->Stop(), S_OK);

  ExpectBitExact(m_source.Get(), m_sink.Get(), !c.copies);
  // Every segment reached the sink, the last one from 500 ms to the end.
  const std::vector<RecordedSegment> segments = m_sink->Segments(0);
  // One segment for each seek is the minimum; pausing may already have delivered one from the
  // start of the stream.
  ASSERT_GE(segments.size(), 3u);
  EXPECT_EQ(segments.back().start, 500 * kMs);
  EXPECT_EQ(segments.back().stop, 1000 * kMs);
  // Two seeks were made while running. The one made while paused may flush too, so this is a lower
  // bound, but each begin needs its end.
  EXPECT_GE(m_sink->BeginFlushCount(0), 2) << "seeks while running flush";
  EXPECT_EQ(m_sink->BeginFlushCount(0), m_sink->EndFlushCount(0));
  const std::vector<RecordedSample> got = m_sink->Samples(0);
  // Sample times count from the start of their segment: 500 ms plus a stop of 500 ms gives the
  // full second.
  EXPECT_EQ(got.back().segmentStart + got.back().stop, 1000 * kMs) << "played to the end";
}

INSTANTIATE_TEST_SUITE_P(
    Allocators, InPlaceAllocatorTest,
    ::testing::Values(
        // Upstream fills downstream's buffers; nothing is copied.
        AllocatorCase{"Shared", false, false, false, false, false},
        // Upstream insists on its own allocator: downstream takes it too.
        AllocatorCase{"UpstreamAllocatorPassedOn", false, true, false, false, false},
        // Downstream insists on its own: two allocators, one copy each.
        AllocatorCase{"DownstreamInsists", true, true, false, false, true},
        // Read-only buffers pass as they are when the filter only reads.
        AllocatorCase{"ReadOnlyNotModified", false, false, true, false, false},
        // A filter that modifies data needs writable copies of them.
        AllocatorCase{"ReadOnlyModified", false, false, true, true, true}),
    [](const ::testing::TestParamInfo<AllocatorCase>& info) { return info.param.name; });

TEST_F(InPlaceGraphTest, PauseWithoutBothTransformPinsConnectedOnlyChangesState) {
  CWatchdog watchdog(kWatch, "pause with one pin");
  ChainOptions options = AudioChain();
  options.source.video = VideoStreamOptions{};
  // The extra pin gets the video stream, so the filter has two connected pins while its output is
  // still open.
  options.pass.extraPin = true;
  Build(options, /*connectOutput=*/false);
  ASSERT_EQ(
      m_graph->ConnectDirect(m_source->Pin(SourceStream::kVideo), m_pass->ExtraPin(), nullptr),
      S_OK);

  ASSERT_EQ(m_control->Pause(), S_OK);
  FILTER_STATE state;
  ASSERT_EQ(m_pass->GetState(0, &state), S_OK);
  EXPECT_EQ(state, State_Paused);
  EXPECT_EQ(m_pass->StartCalls(), 0);
  // The extra pin is connected and still not activated: activation depends on both transform pins,
  // not on the pin's own connection.
  EXPECT_EQ(m_pass->ExtraPin()->ActiveCalls(), 0);
  EXPECT_FALSE(m_pass->ExtraPin()->IsStreamingActive());
  EXPECT_FALSE(m_pass->InputPin()->IsStreamingActive());
  ASSERT_EQ(m_control->Run(), S_OK);
  ASSERT_EQ(m_pass->GetState(0, &state), S_OK);
  EXPECT_EQ(state, State_Running);
  ASSERT_EQ(m_control->Stop(), S_OK);
  EXPECT_EQ(m_pass->StopCalls(), 0) << "nothing was started";

  // With both pins connected every connected pin becomes active.
  ConnectOutput();
  ASSERT_EQ(m_control->Pause(), S_OK);
  EXPECT_EQ(m_pass->StartCalls(), 1);
  EXPECT_EQ(m_pass->ExtraPin()->ActiveCalls(), 1);
  EXPECT_TRUE(m_pass->InputPin()->IsStreamingActive());
  ASSERT_EQ(m_control->Stop(), S_OK);
  // The counts of starts and stops match again; the earlier Stop added none because no start had
  // come before it.
  EXPECT_EQ(m_pass->StopCalls(), 1);
  EXPECT_FALSE(m_pass->InputPin()->IsStreamingActive());
  // Stop leaves extra pins to the derived filter; a stopped filter's pin
  // still takes no samples.
  CSampleSupply samples;
  EXPECT_EQ(m_pass->ExtraPin()->Receive(samples.Sample().Get()), VFW_E_WRONG_STATE);
}

TEST_F(InPlaceGraphTest, RunPauseStopLoopsStartAndStopStreamingInStep) {
  CWatchdog watchdog(kWatch, "state loops");
  ChainOptions options = AudioChain();
  options.sink.renderer.paced = true;
  Build(options);
  // The round number doubles as the expected count: each round is one start and one stop, and the
  // Pause and second Run in the middle must add neither.
  for (int i = 1; i <= 5; ++i) {
    SCOPED_TRACE("round " + std::to_string(i));
    ASSERT_EQ(m_control->Run(), S_OK);
    ASSERT_TRUE(m_sink->WaitForSamples(0, 1, 5000));
    ASSERT_EQ(m_control->Pause(), S_OK);
    ASSERT_EQ(m_control->Run(), S_OK);
    Sleep(20);
    ASSERT_EQ(m_control->Stop(), S_OK);
    EXPECT_EQ(m_pass->StartCalls(), i);
    EXPECT_EQ(m_pass->StopCalls(), i);
    EXPECT_FALSE(m_pass->IsStreaming());
    EXPECT_FALSE(m_sink->IsPinActive(0));
    FILTER_STATE state;
    ASSERT_EQ(m_pass->GetState(0, &state), S_OK);
    EXPECT_EQ(state, State_Stopped);
    // Without clearing, the next round's wait for one sample would be met at once by an old one;
    // the seek then gives that round the whole stream again.
    m_sink->ClearRecords();
    ASSERT_EQ(SeekGraph(0), S_OK);
  }
  EXPECT_TRUE(m_pass->StopHadLocks()) << "StopStreaming runs with the filter and receive locks";
}

TEST_F(InPlaceGraphTest, GraphSeekingReachesTheSourceThroughTheTransform) {
  CWatchdog watchdog(kWatch, "seeking pass-through");
  ChainOptions options = AudioChain();
  // Five seconds of paced audio leave room for the seeks and position reads before the stream
  // ends.
  options.source.duration = 5000 * kMs;
  options.sink.renderer.paced = true;
  Build(options);

  LONGLONG duration = 0;
  ASSERT_EQ(m_seeking->GetDuration(&duration), S_OK);
  EXPECT_EQ(duration, 5000 * kMs);
  DWORD capabilities = 0;
  // The renderer's own seeking interface, next to the graph's: its calls travel upstream through
  // the transform's output pin.
  ComPtr<IMediaSeeking> sinkSeeking;
  ASSERT_EQ(m_sink.As(&sinkSeeking), S_OK);
  ASSERT_EQ(sinkSeeking->GetCapabilities(&capabilities), S_OK);
  EXPECT_NE(capabilities & AM_SEEKING_CanSeekAbsolute, 0u);

  ASSERT_EQ(m_control->Run(), S_OK);
  ASSERT_TRUE(m_sink->WaitForSamples(0, 3, 5000));
  ASSERT_EQ(SeekGraph(3000 * kMs), S_OK);
  EXPECT_EQ(m_source->SeekCount(), 1);
  REFERENCE_TIME start = 0, stop = 0;
  m_source->GetPositions(&start, &stop);
  EXPECT_EQ(start, 3000 * kMs);
  // Waits for samples from after the seek before the positions are read.
  ASSERT_TRUE(m_sink->WaitForSamples(0, m_sink->Samples(0).size() + 3, 5000));

  // The graph's position and the renderer's (passed through to the source).
  LONGLONG graphPosition = 0, sinkPosition = 0;
  ASSERT_EQ(m_seeking->GetCurrentPosition(&graphPosition), S_OK);
  ASSERT_EQ(sinkSeeking->GetCurrentPosition(&sinkPosition), S_OK);
  // Playback goes on between the calls, so the position can only be bounded: not before the seek
  // target and short of the end.
  EXPECT_GE(graphPosition, 3000 * kMs);
  EXPECT_LT(graphPosition, 5000 * kMs);
  EXPECT_GE(sinkPosition, 3000 * kMs);
  EXPECT_LT(sinkPosition, 5000 * kMs);

  // IMediaPosition on our output pin, in seconds.
  ComPtr<IMediaPosition> position;
  ASSERT_EQ(PassOutput()->QueryInterface(IID_IMediaPosition,
                                         reinterpret_cast<void**>(position.GetAddressOf())),
            S_OK);
  REFTIME seconds = 0;
  ASSERT_EQ(position->get_Duration(&seconds), S_OK);
  EXPECT_DOUBLE_EQ(seconds, 5.0);
  // IMediaPosition counts in seconds: 4.5 must reach the source as 45,000,000 units, which is 4500
  // * kMs. The last half second then plays to the end.
  ASSERT_EQ(position->put_CurrentPosition(4.5), S_OK);
  EXPECT_EQ(m_source->SeekCount(), 2);
  m_source->GetPositions(&start, &stop);
  EXPECT_EQ(start, 4500 * kMs);
  ASSERT_EQ(RunToCompletion(), S_OK);
}

TEST_F(InPlaceGraphTest, PlatformAudioRendererSeeksThroughTheTransform) {
  CWatchdog watchdog(kWatch, "platform audio renderer");
  ComPtr<IBaseFilter> renderer;
  // Not every machine can create the renderer; the test is then skipped, not failed.
  if (FAILED(CoCreateInstance(CLSID_DSoundRender, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                              reinterpret_cast<void**>(renderer.GetAddressOf())))) {
    GTEST_SKIP() << "no DirectSound renderer";
  }
  ChainOptions options = AudioChain();
  options.source.duration = 3000 * kMs;
  Create(options);
  // The test sink leaves the graph so that the platform's renderer is the only end of the chain;
  // the fixture still holds its reference.
  ASSERT_EQ(m_graph->RemoveFilter(m_sink.Get()), S_OK);
  ASSERT_EQ(m_graph->AddFilter(renderer.Get(), L"Audio Renderer"), S_OK);
  ASSERT_EQ(m_graph->ConnectDirect(m_source->Pin(SourceStream::kAudio), PassInput(), nullptr),
            S_OK);
  // The pin returned by FindPin is a temporary that lives until the whole call is done, so its raw
  // pointer is valid for ConnectDirect.
  ASSERT_EQ(
      m_graph->ConnectDirect(PassOutput(), FindPin(renderer.Get(), PINDIR_INPUT).Get(), nullptr),
      S_OK);

  // A real renderer completes the change of state asynchronously (S_FALSE).
  ASSERT_TRUE(SUCCEEDED(m_control->Run()));
  // Progress is watched at the source, as the platform's renderer keeps no records for the test.
  ASSERT_TRUE(m_source->WaitForDelivered(SourceStream::kAudio, 5, 5000));
  ASSERT_EQ(SeekGraph(1500 * kMs), S_OK);
  EXPECT_EQ(m_source->SeekCount(), 1) << "the renderer asked our output pin, which asked upstream";
  REFERENCE_TIME start = 0, stop = 0;
  m_source->GetPositions(&start, &stop);
  EXPECT_EQ(start, 1500 * kMs);
  LONGLONG position = 0;
  ASSERT_EQ(m_seeking->GetCurrentPosition(&position), S_OK);
  EXPECT_GE(position, 1500 * kMs);
  LONGLONG duration = 0;
  ASSERT_EQ(m_seeking->GetDuration(&duration), S_OK);
  EXPECT_EQ(duration, 3000 * kMs);
  ASSERT_EQ(m_control->Stop(), S_OK);
}

TEST_F(InPlaceGraphTest, ReceiveCanBlockAsksDownstream) {
  Build(AudioChain(), /*connectOutput=*/false);
  ComPtr<IMemInputPin> input;
  ASSERT_EQ(
      PassInput()->QueryInterface(IID_IMemInputPin, reinterpret_cast<void**>(input.GetAddressOf())),
      S_OK);
  // The answer changes with the connection: S_FALSE while the output is open, S_OK once a sink is
  // there that renders.
  EXPECT_EQ(input->ReceiveCanBlock(), S_FALSE) << "nothing downstream";
  ConnectOutput();
  EXPECT_EQ(input->ReceiveCanBlock(), S_OK) << "the sink renders";
}

TEST_F(InPlaceGraphTest, SeekingWithoutUpstreamIsNotConnected) {
  // The filter stands alone, in no graph. Its output offers IMediaSeeking even so, but a call has
  // nowhere to go; the input must not offer the interface at all.
  ASSERT_EQ(CPassThroughFilter::Create({}, &m_pass), S_OK);
  ComPtr<IMediaSeeking> seeking;
  ASSERT_EQ(PassOutput()->QueryInterface(IID_IMediaSeeking,
                                         reinterpret_cast<void**>(seeking.GetAddressOf())),
            S_OK);
  LONGLONG duration = 0;
  EXPECT_EQ(seeking->GetDuration(&duration), VFW_E_NOT_CONNECTED);
  ComPtr<IMediaSeeking> none;
  EXPECT_EQ(
      PassInput()->QueryInterface(IID_IMediaSeeking, reinterpret_cast<void**>(none.GetAddressOf())),
      E_NOINTERFACE);
}

TEST_F(InPlaceGraphTest, OutputConnectedFirstIsReconnectedWithTheInputType) {
  CWatchdog watchdog(kWatch, "reconnection");
  ChainOptions options = AudioChain();
  // Differs from the 48 kHz used for the output below, so an output that kept its old type would
  // show.
  options.source.audio->samplesPerSecond = 44100;
  Create(options);

  // The output first, with a 48 kHz type of its own choosing.
  WAVEFORMATEX format = {WAVE_FORMAT_PCM, 2, 48000, 192000, 4, 16, 0};
  CMediaType type(&MEDIATYPE_Audio);
  type.SetSubtype(&MEDIASUBTYPE_PCM);
  type.SetFormatType(&FORMAT_WaveFormatEx);
  type.SetFormat(reinterpret_cast<BYTE*>(&format), sizeof(format));
  ASSERT_EQ(m_graph->ConnectDirect(PassOutput(), m_sink->InputPin(), &type), S_OK);

  // The input then connects with 44.1 kHz: the output follows it.
  ASSERT_EQ(m_graph->ConnectDirect(m_source->Pin(SourceStream::kAudio), PassInput(), nullptr),
            S_OK);
  AM_MEDIA_TYPE output = {}, sink = {};
  ASSERT_EQ(PassOutput()->ConnectionMediaType(&output), S_OK);
  ASSERT_EQ(m_sink->InputPin()->ConnectionMediaType(&sink), S_OK);
  // The size is checked before the format block is read as a WAVEFORMATEX.
  ASSERT_EQ(output.cbFormat, sizeof(WAVEFORMATEX));
  EXPECT_EQ(reinterpret_cast<WAVEFORMATEX*>(output.pbFormat)->nSamplesPerSec, 44100u);
  // After the reconnection both ends of the output's connection and the input must all hold one
  // type, as an in-place filter passes the data on in the format it came in.
  EXPECT_TRUE(CMediaType(output) == CMediaType(sink));
  EXPECT_TRUE(CMediaType(output) == m_pass->InputPin()->CurrentMediaType());
  // ConnectionMediaType gives the caller its own format block to free, here only after the last
  // comparison.
  FreeMediaType(output);
  FreeMediaType(sink);

  ASSERT_EQ(m_control->Run(), S_OK);
  ASSERT_EQ(RunToCompletion(), S_OK);
  ASSERT_EQ(m_control->Stop(), S_OK);
  // The reconnected chain must still pass the source's own samples on without a copy.
  ExpectBitExact(m_source.Get(), m_sink.Get(), true);
}

TEST_F(InPlaceGraphTest, OutputTypeThatUpstreamCannotProduceIsRefused) {
  Build(AudioChain(), /*connectOutput=*/false);
  // Consistent in itself, 1 channel of 16 bits at 22050 * 2 = 44100 bytes a second, so the refusal
  // comes from upstream and not from a malformed type.
  WAVEFORMATEX format = {WAVE_FORMAT_PCM, 1, 22050, 44100, 2, 16, 0};
  CMediaType type(&MEDIATYPE_Audio);
  type.SetSubtype(&MEDIASUBTYPE_PCM);
  type.SetFormatType(&FORMAT_WaveFormatEx);
  type.SetFormat(reinterpret_cast<BYTE*>(&format), sizeof(format));
  EXPECT_TRUE(FAILED(m_graph->ConnectDirect(PassOutput(), m_sink->InputPin(), &type)));
  ComPtr<IPin> peer;
  // A refused connection must leave the pin free, or the normal connection that follows would
  // fail.
  EXPECT_EQ(PassOutput()->ConnectedTo(&peer), VFW_E_NOT_CONNECTED);
  // The input's own type goes through.
  ConnectOutput();
}

TEST_F(InPlaceGraphTest, BothPinsApplyTheInputTypeTest) {
  ChainOptions options = AudioChain();
  options.source.video = VideoStreamOptions{};
  Create(options);
  // No type is given, so the pins try what the source offers; as none passes the test, the result
  // is "no acceptable types".
  EXPECT_EQ(m_graph->ConnectDirect(m_source->Pin(SourceStream::kVideo), PassInput(), nullptr),
            VFW_E_NO_ACCEPTABLE_TYPES);
  ComPtr<IPin> peer;
  EXPECT_EQ(PassInput()->ConnectedTo(&peer), VFW_E_NOT_CONNECTED);

  ComPtr<CTestVideoRenderer> renderer;
  ASSERT_EQ(CTestVideoRenderer::Create({}, &renderer), S_OK);
  // The graph holds its own reference to the renderer, so the local pointer may go out of scope
  // before the graph is released.
  ASSERT_EQ(m_graph->AddFilter(renderer.Get(), L"Renderer"), S_OK);
  CMediaType video;
  ASSERT_EQ(m_source->GetPin(1)->GetMediaType(0, &video), S_OK);
  // Here one definite type is given, so the refusal is "invalid media type" instead. The input is
  // not connected, so the output pin applies the filter's type test by itself.
  EXPECT_EQ(m_graph->ConnectDirect(PassOutput(), renderer->GetPin(0), &video),
            VFW_E_INVALID_MEDIA_TYPE);
}

}  // namespace
}  // namespace zorvi::test
