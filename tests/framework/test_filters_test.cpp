// The test filters themselves, so that graph tests can rely on what they
// send and record.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/media_type.h"
#include "tests/support/filters/graph_util.h"
#include "tests/support/filters/patterns.h"
#include "tests/support/filters/test_audio_sink.h"
#include "tests/support/filters/test_source.h"
#include "tests/support/filters/test_video_renderer.h"

#include <amvideo.h>
#include <dvdmedia.h>
#include <uuids.h>
#include <vfwmsgs.h>

namespace zorvi::test {
namespace {

constexpr REFERENCE_TIME kMs = 10000;
constexpr DWORD kWatch = 60000;

class TestFiltersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(CreateFilterGraph(&m_graph), S_OK);
    ASSERT_EQ(m_graph.As(&m_control), S_OK);
  }
  void TearDown() override { m_control->Stop(); }
  void Add(IBaseFilter* filter, const wchar_t* name) {
    ASSERT_EQ(m_graph->AddFilter(filter, name), S_OK);
  }

  CComScope m_com;
  ComPtr<IGraphBuilder> m_graph;
  ComPtr<IMediaControl> m_control;
};

struct VideoCase {
  const char* name;
  GUID subtype;
  bool videoInfo2;
  LONG height;
};

class VideoStreamTest : public TestFiltersTest, public ::testing::WithParamInterface<VideoCase> {};

TEST_P(VideoStreamTest, RendererRecordsEveryFrameWithItsTimesAndPixels) {
  CWatchdog watchdog(kWatch, "video stream");
  const VideoCase& c = GetParam();
  TestSourceOptions sourceOptions;
  sourceOptions.video = VideoStreamOptions{c.subtype, 64, c.height, c.videoInfo2, 400000};
  sourceOptions.duration = 400 * kMs;
  ComPtr<CTestSource> source;
  ASSERT_EQ(CTestSource::Create(sourceOptions, &source), S_OK);
  VideoRendererOptions rendererOptions;
  rendererOptions.probePixels = {{0, 0}, {2, 0}};
  ComPtr<CTestVideoRenderer> renderer;
  ASSERT_EQ(CTestVideoRenderer::Create(rendererOptions, &renderer), S_OK);
  Add(source.Get(), L"Source");
  Add(renderer.Get(), L"Renderer");
  ASSERT_EQ(m_graph->ConnectDirect(source->Pin(SourceStream::kVideo), renderer->GetPin(0), nullptr),
            S_OK);

  AM_MEDIA_TYPE type = {};
  ASSERT_EQ(renderer->GetPin(0)->ConnectionMediaType(&type), S_OK);
  EXPECT_EQ(type.subtype, c.subtype);
  EXPECT_EQ(type.formattype, c.videoInfo2 ? FORMAT_VideoInfo2 : FORMAT_VideoInfo);
  const BITMAPINFOHEADER* header = BitmapHeaderOf(type);
  ASSERT_NE(header, nullptr);
  EXPECT_EQ(header->biWidth, 64);
  EXPECT_EQ(header->biHeight, c.height);
  const size_t frameSize = header->biSizeImage;
  FreeMediaType(type);

  ASSERT_EQ(m_control->Run(), S_OK);
  ASSERT_TRUE(renderer->WaitForEndOfStream(0, 10000));
  const std::vector<RecordedSample> frames = renderer->Samples(0);
  ASSERT_EQ(frames.size(), 10u);
  std::vector<BYTE> expected(frameSize);
  for (size_t i = 0; i < frames.size(); ++i) {
    SCOPED_TRACE("frame " + std::to_string(i));
    EXPECT_EQ(frames[i].timeResult, S_OK);
    EXPECT_EQ(frames[i].start, static_cast<REFERENCE_TIME>(i) * 400000);
    EXPECT_EQ(frames[i].stop, static_cast<REFERENCE_TIME>(i + 1) * 400000);
    ASSERT_EQ(frames[i].length, static_cast<LONG>(frameSize));
    FillVideoPattern(i, expected.data(), expected.size());
    EXPECT_EQ(frames[i].hash, HashBytes(expected.data(), expected.size()));
    EXPECT_TRUE(frames[i].data.empty()) << "hash only by default";
    ASSERT_EQ(frames[i].probes.size(), 2u);
    EXPECT_EQ(frames[i].probes[0], static_cast<std::uint32_t>(i)) << "frame index in pixel 0";
  }
  EXPECT_TRUE(frames[0].discontinuity);
  long code = 0;
  EXPECT_EQ(WaitForCompletion(m_graph.Get(), 10000, &code), S_OK);
}

INSTANTIATE_TEST_SUITE_P(
    Formats, VideoStreamTest,
    ::testing::Values(VideoCase{"Rgb32", MEDIASUBTYPE_RGB32, false, 48},
                      VideoCase{"Argb32TopDown2", MEDIASUBTYPE_ARGB32, true, -48},
                      VideoCase{"Nv12", MEDIASUBTYPE_NV12, false, 48},
                      VideoCase{"Yuy2Info2", MEDIASUBTYPE_YUY2, true, 48}),
    [](const ::testing::TestParamInfo<VideoCase>& info) { return info.param.name; });

struct KindCase {
  const char* name;
  RendererKind kind;
  const wchar_t* firstPin;
  bool evr;
  bool vmr9;
  bool vmr7;
};

class RendererKindTest : public ::testing::TestWithParam<KindCase> {};

TEST_P(RendererKindTest, AnswersOneStreamCountInterfaceAndGrowsPins) {
  CComScope com;
  const KindCase& c = GetParam();
  VideoRendererOptions options;
  options.kind = c.kind;
  ComPtr<CTestVideoRenderer> renderer;
  ASSERT_EQ(CTestVideoRenderer::Create(options, &renderer), S_OK);
  ComPtr<IUnknown> probe;
  EXPECT_EQ(SUCCEEDED(renderer->QueryInterface(__uuidof(IEVRFilterConfig),
                                               reinterpret_cast<void**>(probe.GetAddressOf()))),
            c.evr);
  EXPECT_EQ(SUCCEEDED(renderer->QueryInterface(IID_IVMRFilterConfig9,
                                               reinterpret_cast<void**>(probe.GetAddressOf()))),
            c.vmr9);
  EXPECT_EQ(SUCCEEDED(renderer->QueryInterface(IID_IVMRFilterConfig,
                                               reinterpret_cast<void**>(probe.GetAddressOf()))),
            c.vmr7);
  EXPECT_EQ(renderer->GetPin(0)->Name(), c.firstPin);

  DWORD streams = 0;
  ASSERT_EQ(renderer->GetNumberOfStreams(&streams), S_OK);
  EXPECT_EQ(streams, 1u);
  ASSERT_EQ(renderer->SetNumberOfStreams(3), S_OK);
  ASSERT_EQ(renderer->GetNumberOfStreams(&streams), S_OK);
  EXPECT_EQ(streams, 3u);
  EXPECT_NE(FindPin(renderer.Get(), PINDIR_INPUT, 2), nullptr);
  EXPECT_EQ(renderer->SetNumberOfStreams(2), E_INVALIDARG);
  EXPECT_EQ(renderer->SetStreamsCalls(), (std::vector<DWORD>{3, 2}));
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, RendererKindTest,
    ::testing::Values(KindCase{"Evr", RendererKind::kEvr, L"EVR Input0", true, false, false},
                      KindCase{"Vmr9", RendererKind::kVmr9, L"VMR Input0", false, true, false},
                      KindCase{"Vmr7", RendererKind::kVmr7, L"VMR Input0", false, false, true}),
    [](const ::testing::TestParamInfo<KindCase>& info) { return info.param.name; });

TEST(VideoRendererTest, OptionsShapeStreamsAndTypes) {
  CComScope com;
  VideoRendererOptions options;
  options.startStreams = 2;
  options.refuseAyuv = true;
  options.growPins = false;
  ComPtr<CTestVideoRenderer> renderer;
  ASSERT_EQ(CTestVideoRenderer::Create(options, &renderer), S_OK);
  EXPECT_EQ(renderer->GetPinCount(), 2);
  ASSERT_EQ(renderer->SetNumberOfStreams(3), S_OK);
  DWORD streams = 0;
  ASSERT_EQ(renderer->GetNumberOfStreams(&streams), S_OK);
  EXPECT_EQ(streams, 3u);
  EXPECT_EQ(renderer->GetPinCount(), 2) << "reports the count, keeps its pins";

  VIDEOINFOHEADER2 info = {};
  info.bmiHeader.biSize = sizeof(info.bmiHeader);
  info.bmiHeader.biWidth = 16;
  info.bmiHeader.biHeight = 16;
  info.bmiHeader.biBitCount = 32;
  CMediaType type(&MEDIATYPE_Video);
  type.SetFormatType(&FORMAT_VideoInfo2);
  type.SetFormat(reinterpret_cast<BYTE*>(&info), sizeof(info));
  type.SetSubtype(&MEDIASUBTYPE_AYUV);
  EXPECT_EQ(renderer->GetPin(1)->QueryAccept(&type), S_FALSE);
  type.SetSubtype(&MEDIASUBTYPE_ARGB32);
  EXPECT_EQ(renderer->GetPin(1)->QueryAccept(&type), S_OK);
  type.SetFormat(reinterpret_cast<BYTE*>(&info), sizeof(info) - 1);
  EXPECT_EQ(renderer->GetPin(1)->QueryAccept(&type), S_FALSE) << "format block too short";

  VideoRendererOptions failing;
  failing.getStreamsResult = E_NOTIMPL;
  failing.setStreamsResult = E_FAIL;
  ASSERT_EQ(CTestVideoRenderer::Create(failing, renderer.ReleaseAndGetAddressOf()), S_OK);
  EXPECT_EQ(renderer->GetNumberOfStreams(&streams), E_NOTIMPL);
  EXPECT_EQ(renderer->SetNumberOfStreams(2), E_FAIL);
  EXPECT_EQ(renderer->GetPinCount(), 1);
  EXPECT_EQ(renderer->SetStreamsCalls(), std::vector<DWORD>{2});
}

TEST_F(TestFiltersTest, SubtitleSamplesKeepTheirTimesAcrossASeek) {
  CWatchdog watchdog(kWatch, "subtitle stream");
  TestSourceOptions options;
  SubtitleStreamOptions subtitle;
  subtitle.majorType = MEDIATYPE_Text;
  subtitle.samples = {{"one", 1000 * kMs, 2000 * kMs},
                      {"two", 3000 * kMs, 4000 * kMs},
                      {"open", 4500 * kMs, 0, true, false},
                      {"untimed", 0, 0, false, false}};
  options.subtitle = subtitle;
  ComPtr<CTestSource> source;
  ASSERT_EQ(CTestSource::Create(options, &source), S_OK);
  AudioSinkOptions sinkOptions;
  sinkOptions.majorType = MEDIATYPE_Text;
  ComPtr<CTestAudioSink> sink;
  ASSERT_EQ(CTestAudioSink::Create(sinkOptions, &sink), S_OK);
  Add(source.Get(), L"Source");
  Add(sink.Get(), L"Sink");
  ASSERT_EQ(m_graph->ConnectDirect(source->Pin(SourceStream::kSubtitle), sink->InputPin(), nullptr),
            S_OK);

  ASSERT_EQ(m_control->Pause(), S_OK);
  ASSERT_TRUE(sink->WaitForEndOfStream(0, 10000));
  std::vector<RecordedSample> got = sink->Samples(0);
  ASSERT_EQ(got.size(), 4u);
  EXPECT_EQ(std::string(got[0].data.begin(), got[0].data.end()), "one");
  EXPECT_EQ(got[0].timeResult, S_OK);
  EXPECT_EQ(got[0].start, 1000 * kMs);
  EXPECT_EQ(got[0].stop, 2000 * kMs);
  EXPECT_EQ(got[2].timeResult, VFW_S_NO_STOP_TIME);
  EXPECT_EQ(got[2].start, 4500 * kMs);
  EXPECT_EQ(got[3].timeResult, VFW_E_SAMPLE_TIME_NOT_SET);

  // From 3.5 s: the sample still showing and those after it, relative to it.
  sink->ClearRecords();
  ComPtr<IMediaSeeking> seeking;
  ASSERT_EQ(
      source->Pin(SourceStream::kSubtitle)
          ->QueryInterface(IID_IMediaSeeking, reinterpret_cast<void**>(seeking.GetAddressOf())),
      S_OK);
  LONGLONG position = 3500 * kMs;
  ASSERT_EQ(seeking->SetPositions(&position, AM_SEEKING_AbsolutePositioning, nullptr,
                                  AM_SEEKING_NoPositioning),
            S_OK);
  ASSERT_TRUE(sink->WaitForEndOfStream(0, 10000));
  got = sink->Samples(0);
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(std::string(got[0].data.begin(), got[0].data.end()), "two");
  EXPECT_EQ(got[0].segmentStart, 3500 * kMs);
  EXPECT_EQ(got[0].start, -500 * kMs);
  EXPECT_EQ(got[1].start, 1000 * kMs);
  EXPECT_EQ(sink->BeginFlushCount(0), 1);
}

TEST_F(TestFiltersTest, SourceAnswersItsFileName) {
  TestSourceOptions options;
  options.audio = PcmStreamOptions{};
  options.fileName = L"Z:\\films\\movie.mkv";
  ComPtr<CTestSource> source;
  ASSERT_EQ(CTestSource::Create(options, &source), S_OK);
  ComPtr<IFileSourceFilter> file;
  ASSERT_EQ(source.As(&file), S_OK);
  LPOLESTR name = nullptr;
  AM_MEDIA_TYPE type = {};
  ASSERT_EQ(file->GetCurFile(&name, &type), S_OK);
  EXPECT_EQ(std::wstring(name), L"Z:\\films\\movie.mkv");
  CoTaskMemFree(name);
  ASSERT_EQ(file->Load(L"C:\\other.avi", nullptr), S_OK);
  ASSERT_EQ(file->GetCurFile(&name, nullptr), S_OK);
  EXPECT_EQ(std::wstring(name), L"C:\\other.avi");
  CoTaskMemFree(name);

  options.fileName.clear();
  ASSERT_EQ(CTestSource::Create(options, source.ReleaseAndGetAddressOf()), S_OK);
  ASSERT_EQ(source.As(&file), S_OK);
  EXPECT_EQ(file->GetCurFile(&name, nullptr), E_FAIL);

  options.offerFileSource = false;
  ASSERT_EQ(CTestSource::Create(options, source.ReleaseAndGetAddressOf()), S_OK);
  EXPECT_EQ(source.As(&file), E_NOINTERFACE);
}

TEST_F(TestFiltersTest, PacedSourceDeliversNoSampleBeforeItsTime) {
  CWatchdog watchdog(kWatch, "paced source");
  TestSourceOptions options;
  options.audio = PcmStreamOptions{};
  options.duration = 300 * kMs;
  options.paced = true;
  ComPtr<CTestSource> source;
  ASSERT_EQ(CTestSource::Create(options, &source), S_OK);
  ComPtr<CTestAudioSink> sink;
  ASSERT_EQ(CTestAudioSink::Create({}, &sink), S_OK);
  Add(source.Get(), L"Source");
  Add(sink.Get(), L"Sink");
  ASSERT_EQ(m_graph->ConnectDirect(source->Pin(SourceStream::kAudio), sink->InputPin(), nullptr),
            S_OK);
  ASSERT_EQ(m_control->Pause(), S_OK);
  Sleep(50);
  EXPECT_TRUE(sink->Samples(0).empty()) << "nothing while paused";
  ASSERT_EQ(m_control->Run(), S_OK);
  ASSERT_TRUE(sink->WaitForEndOfStream(0, 10000));
  const std::vector<RecordedSample> got = sink->Samples(0);
  ASSERT_EQ(got.size(), 30u);
  for (const RecordedSample& sample : got) EXPECT_GE(sample.arrival, sample.start);
}

}  // namespace
}  // namespace zorvi::test
