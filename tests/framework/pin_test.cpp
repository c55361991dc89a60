// Pins and enumerators of our framework, connected pin to pin without a
// graph (the test filters are built on the framework).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/media_type.h"
#include "tools/graph_support/graph_util.h"
#include "tests/support/filters/test_audio_sink.h"
#include "tests/support/filters/test_source.h"
#include "tools/graph_support/test_video_renderer.h"

#include <uuids.h>
#include <vfwmsgs.h>

namespace zorvi::test {
namespace {

// Sets up the audio stream with its default PCM options; the allocator check below counts on these
// being 48 kHz, stereo and 16 bits.
TestSourceOptions AudioSource() {
  TestSourceOptions options;
  options.audio = PcmStreamOptions{};
  return options;
}

class PinTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(CTestSource::Create(AudioSource(), &m_source), S_OK);
    ASSERT_EQ(CTestAudioSink::Create({}, &m_sink), S_OK);
  }
  IPin* Out() { return m_source->Pin(SourceStream::kAudio); }
  IPin* In() { return m_sink->InputPin(); }

  // Declared first so that it is destroyed last, after the pointers below have released their
  // filters.
  CComScope m_com;
  ComPtr<CTestSource> m_source;
  ComPtr<CTestAudioSink> m_sink;
};

TEST_F(PinTest, ConnectAgreesTypeAndAllocatorAndDisconnectUndoesIt) {
  ASSERT_EQ(Out()->Connect(In(), nullptr), S_OK);
  ComPtr<IPin> peer;
  ASSERT_EQ(Out()->ConnectedTo(&peer), S_OK);
  EXPECT_EQ(peer.Get(), In());
  ASSERT_EQ(In()->ConnectedTo(peer.ReleaseAndGetAddressOf()), S_OK);
  EXPECT_EQ(peer.Get(), Out());

  AM_MEDIA_TYPE out = {}, in = {};
  ASSERT_EQ(Out()->ConnectionMediaType(&out), S_OK);
  ASSERT_EQ(In()->ConnectionMediaType(&in), S_OK);
  // The CMediaType temporaries are copies, so out and in still own their blocks and must be freed
  // below.
  EXPECT_TRUE(CMediaType(out) == CMediaType(in));
  EXPECT_EQ(out.majortype, MEDIATYPE_Audio);
  FreeMediaType(out);
  FreeMediaType(in);

  // Downstream's allocator was offered first and taken.
  ComPtr<IMemInputPin> memInput;
  ASSERT_EQ(
      In()->QueryInterface(IID_IMemInputPin, reinterpret_cast<void**>(memInput.GetAddressOf())),
      S_OK);
  ComPtr<IMemAllocator> allocator;
  ASSERT_EQ(memInput->GetAllocator(&allocator), S_OK);
  ALLOCATOR_PROPERTIES props = {};
  ASSERT_EQ(allocator->GetProperties(&props), S_OK);
  EXPECT_EQ(props.cBuffers, 4);
  // 48000 / 100 is 480 frames of 4 bytes each, so 1920 bytes.
  EXPECT_EQ(props.cbBuffer, 48000 / 100 * 4) << "10 ms of 48 kHz stereo 16-bit";

  EXPECT_EQ(Out()->Connect(In(), nullptr), VFW_E_ALREADY_CONNECTED);
  // Each side is disconnected by its own call, and a second call on a pin already free gives
  // S_FALSE, not an error.
  EXPECT_EQ(Out()->Disconnect(), S_OK);
  EXPECT_EQ(In()->Disconnect(), S_OK);
  EXPECT_EQ(In()->Disconnect(), S_FALSE);
  EXPECT_EQ(Out()->ConnectedTo(peer.ReleaseAndGetAddressOf()), VFW_E_NOT_CONNECTED);
  EXPECT_EQ(peer.Get(), nullptr);
  // The failing call still resets the record, so a caller cannot mistake the old type for that of
  // a connection.
  EXPECT_EQ(Out()->ConnectionMediaType(&out), VFW_E_NOT_CONNECTED);
  EXPECT_EQ(out.majortype, GUID_NULL);
}

// sinkSubtypes sets what the receiver takes; the rows that list only float pair it with a request
// for PCM.
struct RefusedCase {
  const char* name;
  GUID major;
  GUID sub;
  GUID format;
  std::vector<GUID> sinkSubtypes;
  HRESULT expected;
};

class ConnectRefusalTest : public PinTest, public ::testing::WithParamInterface<RefusedCase> {};

// The code depends on how complete the requested type is. A partial type selects among those the
// pins offer, and finding none that both take gives VFW_E_NO_ACCEPTABLE_TYPES; a full type is put
// forward as it stands and gives VFW_E_TYPE_NOT_ACCEPTED. Either way neither pin may be left half
// connected.
TEST_P(ConnectRefusalTest, LeavesBothPinsUnconnected) {
  const RefusedCase& c = GetParam();
  AudioSinkOptions options;
  options.subtypes = c.sinkSubtypes;
  ComPtr<CTestAudioSink> sink;
  ASSERT_EQ(CTestAudioSink::Create(options, &sink), S_OK);
  CMediaType type;
  type.majortype = c.major;
  type.subtype = c.sub;
  type.formattype = c.format;
  EXPECT_EQ(Out()->Connect(sink->InputPin(), &type), c.expected);
  ComPtr<IPin> peer;
  EXPECT_EQ(Out()->ConnectedTo(&peer), VFW_E_NOT_CONNECTED);
  EXPECT_EQ(sink->InputPin()->ConnectedTo(&peer), VFW_E_NOT_CONNECTED);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ConnectRefusalTest,
    ::testing::Values(
        // No type of either pin matches the partial type.
        RefusedCase{
            "NoMatchingType", MEDIATYPE_Video, GUID_NULL, GUID_NULL, {}, VFW_E_NO_ACCEPTABLE_TYPES},
        // Our type, but the receiver refuses it.
        RefusedCase{"ReceiverRefuses",
                    MEDIATYPE_Audio,
                    MEDIASUBTYPE_PCM,
                    GUID_NULL,
                    {MEDIASUBTYPE_IEEE_FLOAT},
                    VFW_E_NO_ACCEPTABLE_TYPES},
        // A full type is tried once, and the receiver's answer comes back.
        RefusedCase{"FullTypeRefused",
                    MEDIATYPE_Audio,
                    MEDIASUBTYPE_PCM,
                    FORMAT_WaveFormatEx,
                    {MEDIASUBTYPE_IEEE_FLOAT},
                    VFW_E_TYPE_NOT_ACCEPTED},
        // A full type we do not produce.
        RefusedCase{"FullTypeOfOthers",
                    MEDIATYPE_Audio,
                    MEDIASUBTYPE_IEEE_FLOAT,
                    FORMAT_WaveFormatEx,
                    {},
                    VFW_E_TYPE_NOT_ACCEPTED}),
    [](const ::testing::TestParamInfo<RefusedCase>& info) { return info.param.name; });

TEST_F(PinTest, ConnectChecksDirectionAndState) {
  ComPtr<CTestSource> other;
  ASSERT_EQ(CTestSource::Create(AudioSource(), &other), S_OK);
  EXPECT_EQ(Out()->Connect(other->Pin(SourceStream::kAudio), nullptr), VFW_E_INVALID_DIRECTION);
  EXPECT_EQ(In()->Connect(Out(), nullptr), E_UNEXPECTED) << "connections start at output pins";

  // Pausing the source alone is enough to refuse the connection, and further down pausing the sink
  // alone is enough to refuse its pin's disconnect.
  ASSERT_EQ(m_source->Pause(), S_OK);
  EXPECT_EQ(Out()->Connect(In(), nullptr), VFW_E_NOT_STOPPED);
  ASSERT_EQ(m_source->Stop(), S_OK);
  ASSERT_EQ(Out()->Connect(In(), nullptr), S_OK);
  ASSERT_EQ(m_sink->Pause(), S_OK);
  EXPECT_EQ(In()->Disconnect(), VFW_E_NOT_STOPPED);
  ASSERT_EQ(m_sink->Stop(), S_OK);
  EXPECT_EQ(In()->Disconnect(), S_OK);
  EXPECT_EQ(Out()->Disconnect(), S_OK);
}

TEST_F(PinTest, DescribesItself) {
  PIN_INFO info = {};
  ASSERT_EQ(Out()->QueryPinInfo(&info), S_OK);
  EXPECT_EQ(std::wstring(info.achName), L"Audio");
  EXPECT_EQ(info.dir, PINDIR_OUTPUT);
  EXPECT_EQ(info.pFilter, static_cast<IBaseFilter*>(m_source.Get()));
  // QueryPinInfo hands out the filter with a reference; without this release the source would
  // outlive the test.
  info.pFilter->Release();

  LPWSTR id = nullptr;
  ASSERT_EQ(In()->QueryId(&id), S_OK);
  EXPECT_EQ(std::wstring(id), L"Audio Input");
  ComPtr<IPin> found;
  // The id leads back to the same pin. Its string is task memory that the caller owns, hence the
  // CoTaskMemFree.
  EXPECT_EQ(m_sink->FindPin(id, &found), S_OK);
  EXPECT_EQ(found.Get(), In());
  CoTaskMemFree(id);
  EXPECT_EQ(m_sink->FindPin(L"nothing", found.ReleaseAndGetAddressOf()), VFW_E_NOT_FOUND);

  PIN_DIRECTION direction;
  ASSERT_EQ(In()->QueryDirection(&direction), S_OK);
  EXPECT_EQ(direction, PINDIR_INPUT);

  // Only the major type is set, which is enough for this sink to decide; a refusal comes back as
  // S_FALSE, not as an error code.
  CMediaType audio(&MEDIATYPE_Audio);
  CMediaType video(&MEDIATYPE_Video);
  EXPECT_EQ(In()->QueryAccept(&audio), S_OK);
  EXPECT_EQ(In()->QueryAccept(&video), S_FALSE);
}

TEST_F(PinTest, FilterInfoFollowsTheGraph) {
  ComPtr<IGraphBuilder> graph;
  ASSERT_EQ(CreateFilterGraph(&graph), S_OK);
  ASSERT_EQ(graph->AddFilter(m_sink.Get(), L"My Sink"), S_OK);
  FILTER_INFO info = {};
  ASSERT_EQ(m_sink->QueryFilterInfo(&info), S_OK);
  EXPECT_EQ(std::wstring(info.achName), L"My Sink");
  ASSERT_NE(info.pGraph, nullptr);
  // The graph pointer comes with a reference. After RemoveFilter it is null, so the second query
  // leaves nothing to release.
  info.pGraph->Release();
  ASSERT_EQ(graph->RemoveFilter(m_sink.Get()), S_OK);
  ASSERT_EQ(m_sink->QueryFilterInfo(&info), S_OK);
  EXPECT_EQ(info.pGraph, nullptr);
  CLSID clsid;
  ASSERT_EQ(m_sink->GetClassID(&clsid), S_OK);
}

// The steps build on each other and cannot be reordered: first no connection, then connected but
// stopped, then paused, flushing, and broken by a refused type. Each state has its own return
// code, so the test tells which check in Receive answered.
TEST_F(PinTest, ReceiveChecksStateFlushingAndTypeChanges) {
  ComPtr<IMemInputPin> input;
  ASSERT_EQ(In()->QueryInterface(IID_IMemInputPin, reinterpret_cast<void**>(input.GetAddressOf())),
            S_OK);
  CSampleSupply samples;
  EXPECT_EQ(input->Receive(samples.Sample().Get()), VFW_E_NOT_CONNECTED);
  ASSERT_EQ(Out()->Connect(In(), nullptr), S_OK);
  EXPECT_EQ(input->Receive(samples.Sample().Get()), VFW_E_WRONG_STATE) << "not streaming";

  ASSERT_EQ(m_sink->Pause(), S_OK);
  EXPECT_EQ(input->Receive(samples.Sample().Get()), S_OK);
  ASSERT_EQ(In()->BeginFlush(), S_OK);
  EXPECT_EQ(input->Receive(samples.Sample().Get()), S_FALSE) << "flushing";
  ASSERT_EQ(In()->EndFlush(), S_OK);
  EXPECT_EQ(input->Receive(samples.Sample().Get()), S_OK);

  // A type the pin refuses ends the stream and fails until the next flush.
  CMediaType video(&MEDIATYPE_Video);
  EXPECT_EQ(input->Receive(samples.Sample(&video).Get()), VFW_E_INVALIDMEDIATYPE);
  EXPECT_EQ(m_sink->EndOfStreamCount(0), 1);
  // This sample carries no type change; it fails because the earlier refusal sticks to the pin,
  // and with a different code.
  EXPECT_EQ(input->Receive(samples.Sample().Get()), VFW_E_RUNTIME_ERROR);
  ASSERT_EQ(In()->BeginFlush(), S_OK);
  ASSERT_EQ(In()->EndFlush(), S_OK);
  EXPECT_EQ(input->Receive(samples.Sample().Get()), S_OK);
  // A type it takes passes.
  CMediaType audio(&MEDIATYPE_Audio);
  EXPECT_EQ(input->Receive(samples.Sample(&audio).Get()), S_OK);
  // Four samples arrived: one after the pause, one after the first flush, one after the second,
  // and the one with the audio type. Those refused or sent during the flush are not recorded.
  EXPECT_EQ(m_sink->Samples(0).size(), 4u);
  EXPECT_TRUE(m_sink->Samples(0).back().typeChanged);

  // ReceiveMultiple stops at the first sample not taken.
  IMediaSample* batch[3] = {samples.Sample().Detach(), samples.Sample(&video).Detach(), nullptr};
  long processed = -1;
  // The first sample is taken and the video one refused, so processed is 1 and the error is the
  // one Receive gave for the same type.
  EXPECT_EQ(input->ReceiveMultiple(batch, 2, &processed), VFW_E_INVALIDMEDIATYPE);
  EXPECT_EQ(processed, 1);
  // Detach left the array holding these references, and ReceiveMultiple does not take them over.
  batch[0]->Release();
  batch[1]->Release();

  ASSERT_EQ(m_sink->Stop(), S_OK);
  EXPECT_EQ(input->Receive(samples.Sample().Get()), VFW_E_WRONG_STATE);
  EXPECT_EQ(input->ReceiveCanBlock(), S_OK) << "a renderer blocks";
}

TEST(EnumPinsTest, NextSkipResetCloneAndOutOfSync) {
  CComScope com;
  // A windowless VMR-9: four pins, and more once before any connects.
  VideoRendererOptions options;
  options.kind = RendererKind::kVmr9;
  options.windowless = true;
  ComPtr<CTestVideoRenderer> renderer;
  ASSERT_EQ(CTestVideoRenderer::Create(options, &renderer), S_OK);
  ComPtr<IEnumPins> pins;
  ASSERT_EQ(renderer->EnumPins(&pins), S_OK);

  IPin* got[5] = {};
  ULONG fetched = 0;
  // When more than one pin is asked for, the caller must pass a count, or it could not tell how
  // many came back. A request for a single pin, as on the clone below, may go without.
  EXPECT_EQ(pins->Next(5, got, nullptr), E_INVALIDARG);
  // S_FALSE means fewer than asked for, here 4 of 5; those that came each carry a reference to
  // release.
  ASSERT_EQ(pins->Next(5, got, &fetched), S_FALSE);
  ASSERT_EQ(fetched, 4u);
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(got[i], renderer->GetPin(i));
    got[i]->Release();
  }
  EXPECT_EQ(pins->Next(1, got, &fetched), S_FALSE);
  EXPECT_EQ(fetched, 0u);

  ASSERT_EQ(pins->Reset(), S_OK);
  EXPECT_EQ(pins->Skip(1), S_OK);
  ComPtr<IEnumPins> clone;
  ASSERT_EQ(pins->Clone(&clone), S_OK);
  ASSERT_EQ(clone->Next(1, got, nullptr), S_OK);
  EXPECT_EQ(got[0], renderer->GetPin(1)) << "the clone starts where the original stood";
  got[0]->Release();
  // The original stands at pin 1 with three pins left, so a skip of 5 runs off the end.
  EXPECT_EQ(pins->Skip(5), S_FALSE);

  // A new pin puts existing enumerators out of step until they are reset.
  ASSERT_EQ(renderer->SetNumberOfStreams(5), S_OK);
  EXPECT_EQ(clone->Next(1, got, &fetched), VFW_E_ENUM_OUT_OF_SYNC);
  EXPECT_EQ(clone->Skip(1), VFW_E_ENUM_OUT_OF_SYNC);
  ComPtr<IEnumPins> stale;
  EXPECT_EQ(clone->Clone(&stale), VFW_E_ENUM_OUT_OF_SYNC);
  ASSERT_EQ(clone->Reset(), S_OK);
  // Reset brings the enumerator back in step with the changed pin set, and S_OK means that all
  // five pins asked for arrived.
  ASSERT_EQ(clone->Next(5, got, &fetched), S_OK);
  for (ULONG i = 0; i < fetched; ++i) got[i]->Release();
}

TEST(EnumMediaTypesTest, HandsOutTheOfferedTypes) {
  CComScope com;
  ComPtr<CTestSource> source;
  ASSERT_EQ(CTestSource::Create(AudioSource(), &source), S_OK);
  ComPtr<IEnumMediaTypes> types;
  ASSERT_EQ(source->Pin(SourceStream::kAudio)->EnumMediaTypes(&types), S_OK);
  AM_MEDIA_TYPE* got[2] = {};
  ULONG fetched = 0;
  // Two types are asked for and one is offered, so only got[0] is filled and has to be freed.
  ASSERT_EQ(types->Next(2, got, &fetched), S_FALSE);
  ASSERT_EQ(fetched, 1u);
  EXPECT_EQ(got[0]->majortype, MEDIATYPE_Audio);
  EXPECT_EQ(got[0]->formattype, FORMAT_WaveFormatEx);
  EXPECT_EQ(got[0]->cbFormat, sizeof(WAVEFORMATEX));
  DeleteMediaType(got[0]);

  ASSERT_EQ(types->Reset(), S_OK);
  ComPtr<IEnumMediaTypes> clone;
  // Cloned before the original moves on, so the clone still has the one type to give after the
  // original has run out.
  ASSERT_EQ(types->Clone(&clone), S_OK);
  EXPECT_EQ(types->Skip(1), S_OK);
  EXPECT_EQ(types->Next(1, got, nullptr), S_FALSE);
  ASSERT_EQ(clone->Next(1, got, nullptr), S_OK);
  DeleteMediaType(got[0]);
  EXPECT_EQ(clone->Skip(1), S_FALSE);

  // A sink offers no types of its own.
  ComPtr<CTestAudioSink> sink;
  ASSERT_EQ(CTestAudioSink::Create({}, &sink), S_OK);
  ASSERT_EQ(sink->InputPin()->EnumMediaTypes(types.ReleaseAndGetAddressOf()), S_OK);
  // The call that made the enumerator succeeded all the same; an empty list is just one that is at
  // its end from the start.
  EXPECT_EQ(types->Next(1, got, &fetched), S_FALSE);
  EXPECT_EQ(fetched, 0u);
}

}  // namespace
}  // namespace zorvi::test
