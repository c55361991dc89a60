// The test filters themselves, so that graph tests can rely on what they
// send and record.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "framework/media_type.h"
#include "tools/graph_support/graph_util.h"
#include "tests/support/filters/patterns.h"
#include "tests/support/filters/test_audio_sink.h"
#include "tests/support/filters/test_source.h"
#include "tools/graph_support/test_video_renderer.h"

#include <amvideo.h>
#include <dvdmedia.h>
#include <uuids.h>
#include <vfwmsgs.h>

namespace zorvi::test {
namespace {

// REFERENCE_TIME counts units of 100 ns, so 10000 of them make a millisecond; 400 * kMs is
// 4,000,000 units.
constexpr REFERENCE_TIME kMs = 10000;
constexpr DWORD kWatch = 60000;

// Gives each test its own graph and COM scope. Tests connect pins by hand with ConnectDirect and
// start the graph through m_control when they need data to flow.
class TestFiltersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(CreateFilterGraph(&m_graph), S_OK);
    ASSERT_EQ(m_graph.As(&m_control), S_OK);
  }
  // Runs after the test's local pointers are gone, while the graph still holds the filters added
  // to it. Tests that replace m_graph leave m_control on the graph made in SetUp, so this stops
  // that first graph; those tests never start the ones they make.
  void TearDown() override { m_control->Stop(); }
  // A failed ASSERT returns from this helper only. The failure is recorded, but the calling test
  // goes on with its next line.
  void Add(IBaseFilter* filter, const wchar_t* name) {
    ASSERT_EQ(m_graph->AddFilter(filter, name), S_OK);
  }

  // Must stay the first member: members are destroyed in reverse order, so the graph pointers are
  // released before the COM scope ends.
  CComScope m_com;
  ComPtr<IGraphBuilder> m_graph;
  ComPtr<IMediaControl> m_control;
};

// One stream format for the source to offer. The height is signed as in biHeight, so -48 means 48
// rows stored top-down, and the sign must survive the connection. videoInfo2 chooses which of the
// two format blocks carries it.
struct VideoCase {
  const char* name;
  GUID subtype;
  bool videoInfo2;
  LONG height;
};

class VideoStreamTest : public TestFiltersTest, public ::testing::WithParamInterface<VideoCase> {};

// Compares what the renderer recorded with values worked out here from the frame index alone:
// times from the frame length, pixels from FillVideoPattern. A dropped, repeated or reordered
// frame therefore shows up as a mismatch at its index.
TEST_P(VideoStreamTest, RendererRecordsEveryFrameWithItsTimesAndPixels) {
  CWatchdog watchdog(kWatch, "video stream");
  const VideoCase& c = GetParam();
  TestSourceOptions sourceOptions;
  sourceOptions.video = VideoStreamOptions{c.subtype, 64, c.height, c.videoInfo2, 400000};
  // 400 ms is 4,000,000 units; at 400000 units a frame that makes the 10 frames expected below.
  sourceOptions.duration = 400 * kMs;
  ComPtr<CTestSource> source;
  ASSERT_EQ(CTestSource::Create(sourceOptions, &source), S_OK);
  VideoRendererOptions rendererOptions;
  // The samples must come back with one value for each position asked. Only the first is compared,
  // with the frame index.
  rendererOptions.probePixels = {{0, 0}, {2, 0}};
  ComPtr<CTestVideoRenderer> renderer;
  ASSERT_EQ(CTestVideoRenderer::Create(rendererOptions, &renderer), S_OK);
  Add(source.Get(), L"Source");
  Add(renderer.Get(), L"Renderer");
  // ConnectDirect puts no other filter between the pins, so the type checked next is the one the
  // source and the renderer agreed on themselves. The null type leaves the choice to them.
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
  // Taken before FreeMediaType frees the format block that the header was read from; the header
  // must not be used after that.
  const size_t frameSize = header->biSizeImage;
  FreeMediaType(type);

  ASSERT_EQ(m_control->Run(), S_OK);
  // The records are read only after end of stream, so the count below covers the whole stream and
  // not a part still arriving.
  ASSERT_TRUE(renderer->WaitForEndOfStream(0, 10000));
  const std::vector<RecordedSample> frames = renderer->Samples(0);
  ASSERT_EQ(frames.size(), 10u);
  // One buffer serves all frames. It is refilled with the pattern of frame i on each pass, and
  // hashed, because the renderer keeps a hash and not the bytes unless asked.
  std::vector<BYTE> expected(frameSize);
  for (size_t i = 0; i < frames.size(); ++i) {
    SCOPED_TRACE("frame " + std::to_string(i));
    EXPECT_EQ(frames[i].timeResult, S_OK);
    // Frames follow each other without gap or overlap: frame 3 runs from 1200000 to 1600000, where
    // frame 4 starts.
    EXPECT_EQ(frames[i].start, static_cast<REFERENCE_TIME>(i) * 400000);
    EXPECT_EQ(frames[i].stop, static_cast<REFERENCE_TIME>(i + 1) * 400000);
    // An ASSERT, since the hash comparison below says nothing useful when the lengths differ.
    ASSERT_EQ(frames[i].length, static_cast<LONG>(frameSize));
    FillVideoPattern(i, expected.data(), expected.size());
    EXPECT_EQ(frames[i].hash, HashBytes(expected.data(), expected.size()));
    EXPECT_TRUE(frames[i].data.empty()) << "hash only by default";
    ASSERT_EQ(frames[i].probes.size(), 2u);
    EXPECT_EQ(frames[i].probes[0], static_cast<std::uint32_t>(i)) << "frame index in pixel 0";
  }
  EXPECT_TRUE(frames[0].discontinuity);
  long code = 0;
  // End of stream at the renderer pin is one thing, completion reported by the graph another; this
  // checks that the second follows.
  EXPECT_EQ(WaitForCompletion(m_graph.Get(), 10000, &code), S_OK);
}

// Between them the cases cover RGB and YUV, both format blocks and a negative height. The names
// become part of the test names, where gtest takes only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Formats, VideoStreamTest,
    ::testing::Values(VideoCase{"Rgb32", MEDIASUBTYPE_RGB32, false, 48},
                      VideoCase{"Argb32TopDown2", MEDIASUBTYPE_ARGB32, true, -48},
                      VideoCase{"Nv12", MEDIASUBTYPE_NV12, false, 48},
                      VideoCase{"Yuy2Info2", MEDIASUBTYPE_YUY2, true, 48}),
    [](const ::testing::TestParamInfo<VideoCase>& info) { return info.param.name; });

// The renderer models' stream-count rules, each as the contract of the
// renderer it stands for says (the sources are named in test_video_renderer.h).
struct StreamCall {
  DWORD count;
  HRESULT result;
};

// A renderer set-up, what it reports when new, and a list of calls with the result each must give.
// The renderer is never put in a graph, so no connection influences the results.
struct ModelCase {
  const char* name;
  RendererKind kind;
  bool windowless;
  // A value above 1 stands for a count set before the test's own calls. With 3 the EVR starts with
  // three pins and refuses the first call made here.
  DWORD startStreams;
  const wchar_t* firstPin;
  int pinsAtStart;
  HRESULT freshCountResult;
  // Compared only when freshCountResult is a success code. Cases where the call fails carry 0
  // here, which is not checked.
  DWORD freshCount;
  // Made in this order on one renderer. Each result depends on the calls before it, so entries
  // can't be moved about freely.
  std::vector<StreamCall> calls;
  // The pin count after the last call, refused calls included. If it exceeds pinsAtStart,
  // GetNumberOfStreams must report the same number.
  int pinsAfter;
};

class RendererModelTest : public ::testing::TestWithParam<ModelCase> {};

TEST_P(RendererModelTest, StreamCountFollowsTheRenderersContract) {
  // This suite doesn't use the graph fixture, so it opens its own COM scope. Declared first, it
  // outlives the renderer and the probe pointer.
  CComScope com;
  const ModelCase& c = GetParam();
  VideoRendererOptions options;
  options.kind = c.kind;
  options.windowless = c.windowless;
  options.startStreams = c.startStreams;
  ComPtr<CTestVideoRenderer> renderer;
  ASSERT_EQ(CTestVideoRenderer::Create(options, &renderer), S_OK);
  ComPtr<IUnknown> probe;
  // Code under test can tell the renderers apart by their configuration interface, so a model must
  // answer for its own and refuse the other two. One pointer serves the three queries, each
  // dropping what the last one returned.
  const bool evr = SUCCEEDED(renderer->QueryInterface(
      __uuidof(IEVRFilterConfig), reinterpret_cast<void**>(probe.ReleaseAndGetAddressOf())));
  const bool vmr9 = SUCCEEDED(renderer->QueryInterface(
      IID_IVMRFilterConfig9, reinterpret_cast<void**>(probe.ReleaseAndGetAddressOf())));
  const bool vmr7 = SUCCEEDED(renderer->QueryInterface(
      IID_IVMRFilterConfig, reinterpret_cast<void**>(probe.ReleaseAndGetAddressOf())));
  EXPECT_EQ(evr, c.kind == RendererKind::kEvr);
  EXPECT_EQ(vmr9, c.kind == RendererKind::kVmr9);
  EXPECT_EQ(vmr7, c.kind == RendererKind::kVmr7);
  EXPECT_EQ(renderer->GetPin(0)->Name(), c.firstPin);
  EXPECT_EQ(renderer->GetPinCount(), c.pinsAtStart);

  DWORD streams = 0;
  EXPECT_EQ(renderer->GetNumberOfStreams(&streams), c.freshCountResult);
  if (SUCCEEDED(c.freshCountResult)) {
    EXPECT_EQ(streams, c.freshCount);
  }
  // The calls are not independent. In the Evr case 0 and 17 are refused without using up the one
  // change allowed, so 3 still succeeds, and only then is 4 refused.
  for (const StreamCall& call : c.calls) {
    SCOPED_TRACE(call.count);
    EXPECT_EQ(renderer->SetNumberOfStreams(call.count), call.result);
  }
  EXPECT_EQ(renderer->GetPinCount(), c.pinsAfter);
  // Only when a call has added pins. A VMR that first answered VFW_E_VMR_NOT_IN_MIXER_MODE must
  // now succeed: Vmr9Windowed goes from that error to S_OK with 3. Cases whose count was set
  // beforehand, 3 pins before and 3 after, skip this.
  if (c.pinsAfter > c.pinsAtStart) {
    ASSERT_EQ(renderer->GetNumberOfStreams(&streams), S_OK) << "mixing now";
    EXPECT_EQ(streams, static_cast<DWORD>(c.pinsAfter));
  }
}

// A second change fails with VFW_E_WRONG_STATE on the EVR and with E_FAIL on the VMRs. The Vmr7
// case asks for 2 twice, which shows that the repeated call itself is refused, even if the count
// would stay the same.
INSTANTIATE_TEST_SUITE_P(
    Models, RendererModelTest,
    ::testing::Values(
        // Out of range, then once, then never again.
        ModelCase{"Evr",
                  RendererKind::kEvr,
                  false,
                  1,
                  L"EVR Input0",
                  1,
                  S_OK,
                  1,
                  {{0, E_INVALIDARG}, {17, E_INVALIDARG}, {3, S_OK}, {4, VFW_E_WRONG_STATE}},
                  3},
        ModelCase{"Vmr9Windowed",
                  RendererKind::kVmr9,
                  false,
                  1,
                  L"VMR Input0",
                  1,
                  VFW_E_VMR_NOT_IN_MIXER_MODE,
                  0,
                  {{0, E_INVALIDARG}, {17, E_INVALIDARG}, {3, S_OK}, {4, E_FAIL}},
                  3},
        ModelCase{"Vmr7",
                  RendererKind::kVmr7,
                  false,
                  1,
                  L"VMR Input0",
                  1,
                  VFW_E_VMR_NOT_IN_MIXER_MODE,
                  0,
                  {{2, S_OK}, {2, E_FAIL}},
                  2},
        // Mixing from the start with four pins; more only once.
        ModelCase{"Vmr9Windowless",
                  RendererKind::kVmr9,
                  true,
                  1,
                  L"VMR Input0",
                  4,
                  S_OK,
                  4,
                  {{6, S_OK}, {7, E_FAIL}},
                  6},
        // A player set the count before the graph was built: the call is spent.
        ModelCase{"EvrConfiguredByThePlayer",
                  RendererKind::kEvr,
                  false,
                  3,
                  L"EVR Input0",
                  3,
                  S_OK,
                  3,
                  {{4, VFW_E_WRONG_STATE}},
                  3},
        ModelCase{"Vmr9ConfiguredByThePlayer",
                  RendererKind::kVmr9,
                  false,
                  2,
                  L"VMR Input0",
                  2,
                  S_OK,
                  2,
                  {{3, E_FAIL}},
                  2}),
    [](const ::testing::TestParamInfo<ModelCase>& info) { return info.param.name; });

// No pin can be added once one is connected, on any of them.
TEST_F(TestFiltersTest, StreamCountIsRefusedWhileAPinIsConnected) {
  for (const RendererKind kind : {RendererKind::kEvr, RendererKind::kVmr9, RendererKind::kVmr7}) {
    SCOPED_TRACE(static_cast<int>(kind));
    // Each kind gets a new graph, so the filters of the previous round have no part in it.
    m_graph.Reset();
    ASSERT_EQ(CreateFilterGraph(&m_graph), S_OK);
    TestSourceOptions sourceOptions;
    sourceOptions.video = VideoStreamOptions{};
    ComPtr<CTestSource> source;
    ASSERT_EQ(CTestSource::Create(sourceOptions, &source), S_OK);
    VideoRendererOptions options;
    options.kind = kind;
    ComPtr<CTestVideoRenderer> renderer;
    ASSERT_EQ(CTestVideoRenderer::Create(options, &renderer), S_OK);
    Add(source.Get(), L"Source");
    Add(renderer.Get(), L"Renderer");
    ASSERT_EQ(
        m_graph->ConnectDirect(source->Pin(SourceStream::kVideo), renderer->GetPin(0), nullptr),
        S_OK);
    // The refusal must leave the one allowed change unspent: the same call, with the same count,
    // succeeds further down once the pins are apart.
    EXPECT_EQ(renderer->SetNumberOfStreams(2), VFW_E_WRONG_STATE);
    EXPECT_EQ(renderer->GetPinCount(), 1);
    // Disconnect breaks only the end it is given, so a connection takes two calls, one for each
    // pin.
    ASSERT_EQ(m_graph->Disconnect(renderer->GetPin(0)), S_OK);
    ASSERT_EQ(m_graph->Disconnect(source->Pin(SourceStream::kVideo)), S_OK);
    EXPECT_EQ(renderer->SetNumberOfStreams(2), S_OK) << "and taken once none is";
    EXPECT_EQ(renderer->GetPinCount(), 2);
  }
}

// Builds a 16 by 16 type at 32 bits, so that the cases differ only in subtype and interlace flags.
// It uses VIDEOINFOHEADER2 because the older block has no field for interlacing; flags of 0 mean
// progressive.
CMediaType OverlayType(const GUID& subtype, DWORD interlace = 0) {
  VIDEOINFOHEADER2 info = {};
  info.bmiHeader.biSize = sizeof(info.bmiHeader);
  info.bmiHeader.biWidth = 16;
  info.bmiHeader.biHeight = 16;
  info.bmiHeader.biBitCount = 32;
  info.dwInterlaceFlags = interlace;
  CMediaType type(&MEDIATYPE_Video);
  type.SetFormatType(&FORMAT_VideoInfo2);
  type.SetFormat(reinterpret_cast<BYTE*>(&info), sizeof(info));
  type.SetSubtype(&subtype);
  return type;
}

// What the substreams take: the EVR progressive YUV with alpha once its
// reference stream has a type, the VMRs the per-pixel alpha formats.
TEST_F(TestFiltersTest, SubstreamsTakeTheirRenderersFormats) {
  // videoConnected says whether pin 0 has a connection before pin 1 is asked. That decides the
  // answer for the EVR: the same AYUV type gives S_OK with it and S_FALSE without.
  struct Case {
    const char* name;
    RendererKind kind;
    bool videoConnected;
    GUID subtype;
    DWORD interlace;
    bool refuseAyuv;
    HRESULT expected;
  };
  const Case kCases[] = {
      {"EVR, AYUV", RendererKind::kEvr, true, MEDIASUBTYPE_AYUV, 0, false, S_OK},
      {"EVR, AYUV before the reference", RendererKind::kEvr, false, MEDIASUBTYPE_AYUV, 0, false,
       S_FALSE},
      {"EVR, interlaced AYUV", RendererKind::kEvr, true, MEDIASUBTYPE_AYUV,
       AMINTERLACE_IsInterlaced, false, S_FALSE},
      {"EVR, ARGB32", RendererKind::kEvr, true, MEDIASUBTYPE_ARGB32, 0, false, S_FALSE},
      {"VMR-9, ARGB32", RendererKind::kVmr9, false, MEDIASUBTYPE_ARGB32, 0, false, S_OK},
      {"VMR-9, AYUV", RendererKind::kVmr9, false, MEDIASUBTYPE_AYUV, 0, false, S_OK},
      {"VMR-9, AYUV refused", RendererKind::kVmr9, false, MEDIASUBTYPE_AYUV, 0, true, S_FALSE},
      {"VMR-7, RGB32 without alpha", RendererKind::kVmr7, false, MEDIASUBTYPE_RGB32, 0, false,
       S_FALSE},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    m_graph.Reset();
    ASSERT_EQ(CreateFilterGraph(&m_graph), S_OK);
    TestSourceOptions sourceOptions;
    sourceOptions.video = VideoStreamOptions{};
    ComPtr<CTestSource> source;
    ASSERT_EQ(CTestSource::Create(sourceOptions, &source), S_OK);
    VideoRendererOptions options;
    options.kind = c.kind;
    options.refuseAyuv = c.refuseAyuv;
    ComPtr<CTestVideoRenderer> renderer;
    ASSERT_EQ(CTestVideoRenderer::Create(options, &renderer), S_OK);
    // Must come before the connection below, since the count can't change while a pin is
    // connected. It also creates pin 1, the substream that is asked.
    ASSERT_EQ(renderer->SetNumberOfStreams(2), S_OK);
    Add(source.Get(), L"Source");
    Add(renderer.Get(), L"Renderer");
    // Gives the EVR's reference stream its type. The VMR cases leave pin 0 unconnected, and those
    // that expect S_OK must get it all the same.
    if (c.videoConnected) {
      ASSERT_EQ(
          m_graph->ConnectDirect(source->Pin(SourceStream::kVideo), renderer->GetPin(0), nullptr),
          S_OK);
    }
    const CMediaType type = OverlayType(c.subtype, c.interlace);
    // Compared exactly, because QueryAccept refuses with S_FALSE, which is itself a success code;
    // a SUCCEEDED test would take a refusal for a yes.
    EXPECT_EQ(renderer->GetPin(1)->QueryAccept(&type), c.expected);
    CMediaType shortBlock = type;
    // One byte less than a VIDEOINFOHEADER2. The length decides only in the cases whose full type
    // was accepted, as the others refuse this subtype or state anyway.
    shortBlock.SetFormat(type.pbFormat, type.cbFormat - 1);
    EXPECT_EQ(renderer->GetPin(1)->QueryAccept(&shortBlock), S_FALSE) << "format block too short";
  }
}

// A VMR substream asks the sender for a surface wider than the picture as
// it connects: a sender that takes only its own type is not connected; one
// that takes it gets the surface type on its first sample (the output pin's
// tests).
TEST_F(TestFiltersTest, VmrSubstreamRefusesASenderThatKeepsItsOwnSurface) {
  TestSourceOptions sourceOptions;
  sourceOptions.video = VideoStreamOptions{MEDIASUBTYPE_ARGB32, 64, 48, true, 400000};
  // Made once and used in both rounds, unlike the renderer, so each round has to take it out of
  // its graph again.
  ComPtr<CTestSource> source;
  ASSERT_EQ(CTestSource::Create(sourceOptions, &source), S_OK);
  // kKindDefault leaves the surface width to the renderer kind, while 0 asks for no extra columns.
  // LONG{0} gives both list entries the same type, which the loop needs to deduce it.
  for (const LONG extraColumns : {kKindDefault, LONG{0}}) {
    SCOPED_TRACE(extraColumns);
    VideoRendererOptions options;
    options.kind = RendererKind::kVmr9;
    // Creates the substream pin with the renderer, so GetPin(1) exists without a call to
    // SetNumberOfStreams.
    options.startStreams = 2;
    options.extraColumns = extraColumns;
    ComPtr<CTestVideoRenderer> renderer;
    ASSERT_EQ(CTestVideoRenderer::Create(options, &renderer), S_OK);
    m_graph.Reset();
    ASSERT_EQ(CreateFilterGraph(&m_graph), S_OK);
    Add(source.Get(), L"Source");
    Add(renderer.Get(), L"Renderer");
    const HRESULT hr =
        m_graph->ConnectDirect(source->Pin(SourceStream::kVideo), renderer->GetPin(1), nullptr);
    // With no extra columns there is no other surface to propose, so the sender must not be asked
    // at all and the connection goes through.
    if (extraColumns == 0) {
      EXPECT_EQ(hr, S_OK) << "a surface as wide as the picture asks nothing";
      EXPECT_TRUE(renderer->SurfaceQueries().empty());
    } else {
      EXPECT_TRUE(FAILED(hr)) << std::hex << hr;
      // One entry means the sender was asked once, and S_FALSE that it declined. Although that is
      // a success code, the connection has to fail and leave the pin free.
      EXPECT_EQ(renderer->SurfaceQueries(), std::vector<HRESULT>{S_FALSE});
      EXPECT_FALSE(renderer->GetPin(1)->IsConnected());
    }
    // The source has to leave this graph before it is added to the next one. Removing a filter
    // also breaks its connections, here the one made in the round with 0 columns.
    m_graph->RemoveFilter(source.Get());
    m_graph->RemoveFilter(renderer.Get());
  }
}

// Wine 8's stubs: a count stored without pins, or calls not implemented.
TEST(VideoRendererTest, WineStubsAreImitated) {
  CComScope com;
  VideoRendererOptions options;
  options.kind = RendererKind::kVmr9;
  // SetNumberOfStreams then succeeds without creating pins. Code that trusts the reported count of
  // 3 would look for pins 1 and 2, which aren't there.
  options.growPins = false;
  ComPtr<CTestVideoRenderer> renderer;
  ASSERT_EQ(CTestVideoRenderer::Create(options, &renderer), S_OK);
  ASSERT_EQ(renderer->SetNumberOfStreams(3), S_OK);
  DWORD streams = 0;
  ASSERT_EQ(renderer->GetNumberOfStreams(&streams), S_OK);
  EXPECT_EQ(streams, 3u);
  EXPECT_EQ(renderer->GetPinCount(), 1) << "reports the count, keeps its pin";

  VideoRendererOptions failing;
  failing.getStreamsResult = E_NOTIMPL;
  failing.setStreamsResult = E_NOTIMPL;
  // Reuses the pointer: ReleaseAndGetAddressOf lets go of the first renderer before the new one is
  // stored.
  ASSERT_EQ(CTestVideoRenderer::Create(failing, renderer.ReleaseAndGetAddressOf()), S_OK);
  EXPECT_EQ(renderer->GetNumberOfStreams(&streams), E_NOTIMPL);
  EXPECT_EQ(renderer->SetNumberOfStreams(2), E_NOTIMPL);
  EXPECT_EQ(renderer->GetPinCount(), 1);
  // The refused call is recorded too, so a test can tell that it was tried. The braces make a list
  // of one element with the value 2.
  EXPECT_EQ(renderer->SetStreamsCalls(), std::vector<DWORD>{2});
}

// The read-back of a recorded overlay frame: the picture top row first,
// whatever the stride, the rows' direction and where the target puts it.
TEST(VideoRendererTest, OverlayPixelsReadThePictureAsShown) {
  // A surface layout and the place in memory where the picture's top left pixel must be found. The
  // picture is 4 by 3 in each case. An empty target goes with a surface of just that size; larger
  // surfaces name the rectangle.
  struct Case {
    const char* name;
    GUID subtype;
    LONG surfaceWidth;
    LONG surfaceHeight;  // signed, as biHeight
    RECT target;
    // Counted in surface rows from the start of the data. Top-down it is the target's top, 1 in
    // the last case. Bottom-up it is rows - 1 - top: 5 rows with top 0 give 4.
    LONG firstRowInMemory;  // where the picture's top row lies
    LONG firstColumn;
  };
  const Case kCases[] = {
      {"AYUV packed", MEDIASUBTYPE_AYUV, 4, 3, {}, 0, 0},
      {"AYUV, positive height still top-down", MEDIASUBTYPE_AYUV, 6, 5, {0, 0, 4, 3}, 0, 0},
      {"ARGB32 bottom-up", MEDIASUBTYPE_ARGB32, 4, 3, {}, 2, 0},
      {"ARGB32 top-down", MEDIASUBTYPE_ARGB32, 4, -3, {}, 0, 0},
      {"ARGB32 bottom-up, wider and taller", MEDIASUBTYPE_ARGB32, 8, 5, {0, 0, 4, 3}, 4, 0},
      {"ARGB32 top-down at the target", MEDIASUBTYPE_ARGB32, 8, -5, {2, 1, 6, 4}, 1, 2},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    RecordedSample sample;
    sample.subtype = c.subtype;
    sample.header.biBitCount = 32;
    sample.header.biWidth = c.surfaceWidth;
    sample.header.biHeight = c.surfaceHeight;
    sample.target = c.target;
    const LONG rows = std::abs(c.surfaceHeight);
    // Four bytes a pixel over the whole surface, not just the picture: 8 by 5 takes 160 bytes.
    // Zero everywhere lets the two marks stand out.
    sample.data.assign(static_cast<std::size_t>(c.surfaceWidth * rows * 4), 0);
    // Mark the picture's top-left pixel and the one below it.
    const bool down = c.subtype == MEDIASUBTYPE_AYUV || c.surfaceHeight < 0;
    // In a bottom-up surface the next row shown lies earlier in memory. With the top row at 4, the
    // one below it is row 3.
    const LONG below = c.firstRowInMemory + (down ? 1 : -1);
    // Sets the lowest byte of the pixel, which reads back as the number 1 in a little-endian
    // value. For the 8 by 5 bottom-up case the offset is (4 * 8 + 0) * 4 = 128, and the second
    // mark goes to 96.
    sample
        .data[static_cast<std::size_t>((c.firstRowInMemory * c.surfaceWidth + c.firstColumn) * 4)] =
        1;
    sample.data[static_cast<std::size_t>((below * c.surfaceWidth + c.firstColumn) * 4)] = 2;
    const std::vector<std::uint32_t> pixels = OverlayPixels(sample, 4, 3);
    ASSERT_EQ(pixels.size(), 12u);
    EXPECT_EQ(pixels[0], 1u);
    // The result is packed to the picture's width, so index 4 is the first pixel of the second row
    // however wide the surface is.
    EXPECT_EQ(pixels[4], 2u);
    // The other 10 of the 12 pixels must be zero, so neither mark was read twice.
    EXPECT_EQ(std::count(pixels.begin(), pixels.end(), 0u), 10);
  }
  RecordedSample cut;
  cut.subtype = MEDIASUBTYPE_AYUV;
  cut.header.biBitCount = 32;
  cut.header.biWidth = 4;
  cut.header.biHeight = 3;
  // 47 bytes where a 4 by 3 surface needs 48. The whole result must be empty, not filled as far as
  // the data goes.
  cut.data.assign(4 * 3 * 4 - 1, 0);
  EXPECT_TRUE(OverlayPixels(cut, 4, 3).empty()) << "data shorter than the surface";
}

TEST_F(TestFiltersTest, SubtitleSamplesKeepTheirTimesAcrossASeek) {
  CWatchdog watchdog(kWatch, "subtitle stream");
  TestSourceOptions options;
  SubtitleStreamOptions subtitle;
  subtitle.majorType = MEDIATYPE_Text;
  // The two flags say whether a sample carries a start and a stop time. "open" has a start only
  // and "untimed" has neither, so the zeros given for them are not sent as times.
  subtitle.samples = {{"one", 1000 * kMs, 2000 * kMs},
                      {"two", 3000 * kMs, 4000 * kMs},
                      {"open", 4500 * kMs, 0, true, false},
                      {"untimed", 0, 0, false, false}};
  options.subtitle = subtitle;
  ComPtr<CTestSource> source;
  ASSERT_EQ(CTestSource::Create(options, &source), S_OK);
  AudioSinkOptions sinkOptions;
  // The sink serves here as a plain recorder for text; its major type has to match the one the
  // source offers or the pins won't connect.
  sinkOptions.majorType = MEDIATYPE_Text;
  ComPtr<CTestAudioSink> sink;
  ASSERT_EQ(CTestAudioSink::Create(sinkOptions, &sink), S_OK);
  Add(source.Get(), L"Source");
  Add(sink.Get(), L"Sink");
  ASSERT_EQ(m_graph->ConnectDirect(source->Pin(SourceStream::kSubtitle), sink->InputPin(), nullptr),
            S_OK);

  // Pausing is enough: the source isn't paced and the sink must take samples without holding up
  // the first, so end of stream arrives with no running clock.
  ASSERT_EQ(m_control->Pause(), S_OK);
  ASSERT_TRUE(sink->WaitForEndOfStream(0, 10000));
  std::vector<RecordedSample> got = sink->Samples(0);
  ASSERT_EQ(got.size(), 4u);
  EXPECT_EQ(std::string(got[0].data.begin(), got[0].data.end()), "one");
  EXPECT_EQ(got[0].timeResult, S_OK);
  EXPECT_EQ(got[0].start, 1000 * kMs);
  EXPECT_EQ(got[0].stop, 2000 * kMs);
  // A success code: the start time is valid and the stop time isn't, so only the start is
  // compared.
  EXPECT_EQ(got[2].timeResult, VFW_S_NO_STOP_TIME);
  EXPECT_EQ(got[2].start, 4500 * kMs);
  EXPECT_EQ(got[3].timeResult, VFW_E_SAMPLE_TIME_NOT_SET);

  // From 3.5 s: the sample still showing and those after it, relative to it.
  sink->ClearRecords();
  // Asked of the source's own pin, so the seek goes straight to the stream under test.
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
  // "one" ended at 2000 ms and is left out. "two", 3000 to 4000 ms, is still showing at 3500;
  // "open" and "untimed" follow it.
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(std::string(got[0].data.begin(), got[0].data.end()), "two");
  EXPECT_EQ(got[0].segmentStart, 3500 * kMs);
  // Sample times count from the segment start: 3000 - 3500 gives -500 ms, and "open" gets 4500 -
  // 3500 = 1000 ms. A negative start is kept and not cut to 0.
  EXPECT_EQ(got[0].start, -500 * kMs);
  EXPECT_EQ(got[1].start, 1000 * kMs);
  // One seek, one flush. Without it, samples from before the seek could mix with the new ones.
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
  // GetCurFile hands over a string allocated with CoTaskMemAlloc, so the caller frees it after
  // each successful call, before the pointer is used again.
  CoTaskMemFree(name);
  ASSERT_EQ(file->Load(L"C:\\other.avi", nullptr), S_OK);
  // The media type is optional: the first call asks for it, this one passes null.
  ASSERT_EQ(file->GetCurFile(&name, nullptr), S_OK);
  EXPECT_EQ(std::wstring(name), L"C:\\other.avi");
  CoTaskMemFree(name);

  options.fileName.clear();
  ASSERT_EQ(CTestSource::Create(options, source.ReleaseAndGetAddressOf()), S_OK);
  ASSERT_EQ(source.As(&file), S_OK);
  // Without a name the interface is still offered and only the call fails. The next case differs:
  // there the interface itself is missing.
  EXPECT_EQ(file->GetCurFile(&name, nullptr), E_FAIL);

  options.offerFileSource = false;
  ASSERT_EQ(CTestSource::Create(options, source.ReleaseAndGetAddressOf()), S_OK);
  EXPECT_EQ(source.As(&file), E_NOINTERFACE);
}

TEST_F(TestFiltersTest, PacedSourceDeliversNoSampleBeforeItsTime) {
  CWatchdog watchdog(kWatch, "paced source");
  TestSourceOptions options;
  options.audio = PcmStreamOptions{};
  // 300 ms arrive as 30 samples, so each holds 10 ms of sound.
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
  // Time enough for about five 10 ms samples, so a source that ignored the pause would be caught.
  Sleep(50);
  EXPECT_TRUE(sink->Samples(0).empty()) << "nothing while paused";
  ASSERT_EQ(m_control->Run(), S_OK);
  ASSERT_TRUE(sink->WaitForEndOfStream(0, 10000));
  const std::vector<RecordedSample> got = sink->Samples(0);
  ASSERT_EQ(got.size(), 30u);
  // Only too early is an error. No upper limit is set, so a slow machine delivering late doesn't
  // fail the test.
  for (const RecordedSample& sample : got) EXPECT_GE(sample.arrival, sample.start);
}

}  // namespace
}  // namespace zorvi::test
