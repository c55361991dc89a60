// The filter in the real filter graph manager: admission, audio pass-through,
// the renderer link and its failures, embedded subtitle streams, frames of a
// subtitle file found beside the media, and the tray icon.
#include <windows.h>
#include <dshow.h>
#include <tlhelp32.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "filter/subtitle_filter.h"
#include "filter/subtitle_media_types.h"
#include "filter/subtitle_output_pin.h"
#include "framework/module_strings.h"
#include "render/win32/settings_store.h"
#include "resources/resource.h"
#include "tests/filter/filter_graph_fixture.h"
#include "tests/support/filters/patterns.h"
#include "tests/support/scoped_settings_key.h"
#include "tests/support/shell_icon_keeper.h"
#include "tests/support/test_files.h"
#include "ui/tray_controller.h"

namespace zorvi::test {
namespace {

const auto* const kIconKeeper = ::testing::AddGlobalTestEnvironment(new CShellIconKeeper);

constexpr REFERENCE_TIME kMs = 10000;

class SubtitleFilterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(SUCCEEDED(com_.Result()));
    SetTrayTitle(LoadModuleString(IDS_TRAY_TITLE));
    TaskbarCreatedMessage();
  }
  CScopedSettingsKey key_{L"FilterGraph", L"Tahoma"};

  CComScope com_;
  CTempDirectory dir_;
};

std::vector<SubtitleEntry> Entries(CSubtitleOutputPin* pin) {
  std::lock_guard<std::mutex> lock(pin->Presenter().Lock());
  std::vector<SubtitleEntry> entries;
  for (int i = 0; i < pin->Presenter().Track().Count(); ++i)
    entries.push_back(pin->Presenter().Track().Entry(i));
  return entries;
}

std::vector<Text> EntryTexts(CSubtitleOutputPin* pin) {
  std::vector<Text> texts;
  for (const SubtitleEntry& entry : Entries(pin)) texts.push_back(entry.text);
  return texts;
}

Text Balloon(UINT first) { return LoadModuleString(first) + LoadModuleString(IDS_CHECK_RENDERER); }

TEST_F(SubtitleFilterTest, GraphWithoutVideoRefusesTheFilter) {
  FilterGraphOptions options;
  options.source.audio = PcmStreamOptions{};
  options.renderer.reset();
  CFilterGraph graph(options);
  EXPECT_EQ(graph.Result(), E_NOINTERFACE);
}

// "Media Input" takes audio of any kind and nothing else: the filter's own
// check, asked through its pin.
TEST_F(SubtitleFilterTest, MediaInputTakesAudioOnly) {
  struct Case {
    const char* name;
    GUID major, subtype, format;
    HRESULT expected;
  };
  const Case cases[] = {
      {"PCM", MEDIATYPE_Audio, MEDIASUBTYPE_PCM, FORMAT_WaveFormatEx, S_OK},
      {"audio without a format", MEDIATYPE_Audio, MEDIASUBTYPE_PCM, GUID_NULL, S_OK},
      {"compressed audio", MEDIATYPE_Audio, MEDIASUBTYPE_MPEG1AudioPayload, GUID_NULL, S_OK},
      {"video", MEDIATYPE_Video, MEDIASUBTYPE_RGB32, GUID_NULL, S_FALSE},
      {"subtitle text", MEDIATYPE_Subtitle, MEDIASUBTYPE_UTF8, GUID_NULL, S_FALSE},
      {"stream", MEDIATYPE_Stream, GUID_NULL, GUID_NULL, S_FALSE},
  };
  ComPtr<IBaseFilter> filter;
  auto* created = new CSubtitleFilter(nullptr, std::make_unique<CTrayController>());
  created->NonDelegatingQueryInterface(IID_IBaseFilter,
                                       reinterpret_cast<void**>(filter.GetAddressOf()));
  ASSERT_NE(filter.Get(), nullptr);
  IPin* input = created->GetPin(0);
  ASSERT_NE(input, nullptr);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CMediaType type(&c.major);
    type.SetSubtype(&c.subtype);
    type.SetFormatType(&c.format);
    if (c.format == FORMAT_WaveFormatEx) {
      WAVEFORMATEX wave = {WAVE_FORMAT_PCM, 2, 48000, 192000, 4, 16, 0};
      type.SetFormat(reinterpret_cast<BYTE*>(&wave), sizeof(wave));
    }
    EXPECT_EQ(input->QueryAccept(&type), c.expected);
  }
}

TEST_F(SubtitleFilterTest, SecondInstanceIsRefused) {
  FilterGraphOptions options;
  options.source = AudioVideoSource(dir_.PathOf("movie.avi"));
  CFilterGraph graph(options);
  ASSERT_EQ(graph.Result(), S_OK);
  auto* second = new CSubtitleFilter(nullptr, std::make_unique<CTrayController>());
  ComPtr<IBaseFilter> secondFilter;
  second->NonDelegatingQueryInterface(IID_IBaseFilter,
                                      reinterpret_cast<void**>(secondFilter.GetAddressOf()));
  EXPECT_EQ(graph.Graph()->AddFilter(secondFilter.Get(), L"Zorvi 2"), VFW_E_ALREADY_CONNECTED);
  EXPECT_EQ(graph.Filter()->GetPinCount(), 3);
}

TEST_F(SubtitleFilterTest, TrayIconLivesWhileTheFilterIsInAGraph) {
  FilterGraphOptions options;
  options.source = AudioVideoSource(dir_.PathOf("movie.avi"));
  CFilterGraph graph(options);
  ASSERT_EQ(graph.Result(), S_OK);
  CSubtitleFilter* filter = graph.Filter();
  EXPECT_NE(graph.Tray().Window(), nullptr);
  EXPECT_TRUE(graph.Tray().IsIconAdded());
  filter->AddRef();  // keep it alive outside the graph
  ASSERT_EQ(graph.Graph()->RemoveFilter(filter), S_OK);
  EXPECT_EQ(graph.Tray().Window(), nullptr);
  EXPECT_FALSE(graph.Tray().IsIconAdded());
  filter->Release();
}

struct LinkCase {
  const char* name;
  RendererKind kind;
  bool windowless;
  DWORD startStreams;
  std::vector<GUID> streamSubtypes;  // empty: the renderer's own
  std::vector<DWORD> expectedCalls;  // to SetNumberOfStreams
  GUID expectedSubtype;
};

class RendererLinkTest : public SubtitleFilterTest,
                         public ::testing::WithParamInterface<LinkCase> {};

// The subtitle takes the first free input after the video's: one the
// renderer already had, or the one it made when asked once, with no pin
// connected; and the video is connected again with exactly its type.
TEST_P(RendererLinkTest, ConnectsSubtitleOutputToTheFirstFreePin) {
  const LinkCase& c = GetParam();
  FilterGraphOptions options;
  options.source = AudioVideoSource(dir_.PathOf("movie.avi"));
  options.renderer->kind = c.kind;
  options.renderer->windowless = c.windowless;
  options.renderer->startStreams = c.startStreams;
  options.renderer->streamSubtypes = c.streamSubtypes;
  CFilterGraph graph(options);
  ASSERT_EQ(graph.Result(), S_OK);

  AM_MEDIA_TYPE before{};
  ComPtr<IPin> video = FindPin(graph.Renderer(), PINDIR_INPUT, 0);
  ASSERT_EQ(video->ConnectionMediaType(&before), S_OK);

  ASSERT_EQ(graph.Pause(), S_OK);
  EXPECT_EQ(graph.Renderer()->SetStreamsCalls(), c.expectedCalls);
  CSubtitleFilter* filter = graph.Filter();
  ASSERT_EQ(filter->GetPinCount(), 4);
  CSubtitleOutputPin* output = filter->SubtitleOutput();
  ASSERT_TRUE(output->IsConnected());
  EXPECT_EQ(output->GetConnected(), FindPin(graph.Renderer(), PINDIR_INPUT, 1).Get());
  EXPECT_EQ(output->CurrentMediaType().subtype, c.expectedSubtype);
  EXPECT_EQ(output->VideoWidth(), 320);
  EXPECT_EQ(output->VideoHeight(), 240);
  EXPECT_EQ(graph.BalloonText(), L"");

  AM_MEDIA_TYPE after{};
  ASSERT_EQ(video->ConnectionMediaType(&after), S_OK);
  EXPECT_EQ(CMediaType(after), CMediaType(before));
  FreeMediaType(before);
  FreeMediaType(after);

  // A clock handed over again finds the overlay linked: nothing is asked twice.
  ComPtr<IReferenceClock> clock;
  ASSERT_EQ(filter->GetSyncSource(&clock), S_OK);
  ASSERT_EQ(graph.Stop(), S_OK);
  ASSERT_EQ(filter->SetSyncSource(clock.Get()), S_OK);
  EXPECT_EQ(graph.Renderer()->SetStreamsCalls(), c.expectedCalls);
  EXPECT_EQ(graph.BalloonText(), L"");
}

INSTANTIATE_TEST_SUITE_P(
    Renderers, RendererLinkTest,
    ::testing::Values(
        LinkCase{"Evr", RendererKind::kEvr, false, 1, {}, {2}, MEDIASUBTYPE_AYUV},
        // The VMRs mix in RGB by default: ARGB32 first; a VMR not yet mixing
        // counts as one stream.
        LinkCase{"Vmr9Windowed", RendererKind::kVmr9, false, 1, {}, {2}, MEDIASUBTYPE_ARGB32},
        LinkCase{"Vmr7", RendererKind::kVmr7, false, 1, {}, {2}, MEDIASUBTYPE_ARGB32},
        // Free pins are used as they are, without asking.
        LinkCase{"Vmr9WindowlessWithFourPins",
                 RendererKind::kVmr9,
                 true,
                 1,
                 {},
                 {},
                 MEDIASUBTYPE_ARGB32},
        LinkCase{
            "EvrConfiguredByThePlayer", RendererKind::kEvr, false, 3, {}, {}, MEDIASUBTYPE_AYUV},
        LinkCase{"RendererRefusingAyuv",
                 RendererKind::kEvr,
                 false,
                 1,
                 {MEDIASUBTYPE_ARGB32},
                 {2},
                 MEDIASUBTYPE_ARGB32},
        LinkCase{"VmrRefusingArgb32",
                 RendererKind::kVmr9,
                 false,
                 1,
                 {MEDIASUBTYPE_AYUV},
                 {2},
                 MEDIASUBTYPE_AYUV}),
    [](const auto& info) { return std::string(info.param.name); });

// Audio must go on whatever happens to the subtitle.
void ExpectAudioFlows(CFilterGraph& graph) {
  ASSERT_EQ(graph.Run(), S_OK);
  EXPECT_TRUE(graph.Sink()->WaitForSamples(0, 5, 5000));
  EXPECT_EQ(graph.Stop(), S_OK);
}

TEST_F(SubtitleFilterTest, NoRendererRaisesTheInitBalloon) {
  FilterGraphOptions options;
  options.source = AudioVideoSource(dir_.PathOf("movie.avi"));
  options.renderer.reset();
  options.sink.renderer.recordData = RecordData::kHashOnly;
  CFilterGraph graph(options);
  ASSERT_EQ(graph.Result(), S_OK);
  ASSERT_EQ(graph.Pause(), S_OK);
  EXPECT_EQ(graph.BalloonText(), Balloon(IDS_RENDERER_INIT_FAILED));
  EXPECT_EQ(graph.BalloonText().rfind(L"初始化渲染滤镜失败，无法混合字幕！\n", 0), 0u);
  EXPECT_EQ(graph.Filter()->GetPinCount(), 3);
  ExpectAudioFlows(graph);
}

// A renderer that refuses one more stream cannot mix the subtitle: it is
// burnt into the video instead, which reaches the renderer with the type it
// had, and the balloon says so as an information.
TEST_F(SubtitleFilterTest, RefusedStreamCountBurnsTheSubtitleInAndKeepsTheVideosType) {
  struct Case {
    const char* name;
    RendererKind kind;
    HRESULT getStreamsResult;
    HRESULT setStreamsResult;
    std::vector<DWORD> expectedCalls;
  };
  const Case kCases[] = {
      {"EVR, not implemented", RendererKind::kEvr, S_OK, E_NOTIMPL, {2}},
      {"VMR-9, failing", RendererKind::kVmr9, S_OK, E_FAIL, {2}},
      {"VMR-7, bad argument", RendererKind::kVmr7, S_OK, E_INVALIDARG, {2}},
      // Wine's EVR and VMR-7: a count that cannot be read is not changed
      // either, and the video is left alone.
      {"count not readable", RendererKind::kEvr, E_NOTIMPL, E_NOTIMPL, {}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    FilterGraphOptions options;
    options.source = AudioVideoSource(dir_.PathOf("movie.avi"));
    options.renderer->kind = c.kind;
    options.renderer->getStreamsResult = c.getStreamsResult;
    options.renderer->setStreamsResult = c.setStreamsResult;
    options.sink.renderer.recordData = RecordData::kHashOnly;
    CFilterGraph graph(options);
    ASSERT_EQ(graph.Result(), S_OK);
    ComPtr<IPin> video = FindPin(graph.Renderer(), PINDIR_INPUT, 0);
    AM_MEDIA_TYPE before{};
    ASSERT_EQ(video->ConnectionMediaType(&before), S_OK);

    ASSERT_EQ(graph.Pause(), S_OK);
    EXPECT_EQ(graph.Renderer()->SetStreamsCalls(), c.expectedCalls);
    EXPECT_EQ(graph.BalloonText(), LoadModuleString(IDS_BURN_IN_SUBTITLES));
    EXPECT_EQ(graph.Filter()->GetPinCount(), 4);
    EXPECT_FALSE(graph.Filter()->SubtitleOutput()->IsConnected());
    AM_MEDIA_TYPE after{};
    ASSERT_EQ(video->ConnectionMediaType(&after), S_OK);
    EXPECT_EQ(CMediaType(after), CMediaType(before));
    FreeMediaType(before);
    FreeMediaType(after);
    ExpectAudioFlows(graph);
  }
}

// Inputs a player connected already are passed over; a renderer whose
// streams are all taken is not asked for more, since its count is set once.
TEST_F(SubtitleFilterTest, TakenRendererInputsArePassedOver) {
  struct Case {
    const char* name;
    DWORD streams;
    std::wstring balloon;
    int overlayPin;  // -1: none
  };
  const Case kCases[] = {
      {"a free pin after the taken one", 3, L"", 2},
      {"every pin taken: burnt in", 2, LoadModuleString(IDS_BURN_IN_SUBTITLES), -1},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    FilterGraphOptions options;
    options.source = AudioVideoSource(dir_.PathOf("movie.avi"));
    options.renderer->kind = RendererKind::kEvr;
    options.renderer->startStreams = c.streams;
    options.sink.renderer.recordData = RecordData::kHashOnly;
    CFilterGraph graph(options);
    ASSERT_EQ(graph.Result(), S_OK);
    // A second picture of the player's own on the renderer's second input.
    TestSourceOptions pictureOptions;
    pictureOptions.video = VideoStreamOptions{MEDIASUBTYPE_AYUV, 320, 240, true, 400000};
    ComPtr<CTestSource> picture;
    ASSERT_EQ(CTestSource::Create(pictureOptions, &picture), S_OK);
    ASSERT_EQ(graph.Graph()->AddFilter(picture.Get(), L"Picture"), S_OK);
    ASSERT_EQ(
        graph.Graph()->ConnectDirect(picture->Pin(SourceStream::kVideo),
                                     FindPin(graph.Renderer(), PINDIR_INPUT, 1).Get(), nullptr),
        S_OK);

    ASSERT_EQ(graph.Pause(), S_OK);
    EXPECT_EQ(graph.Renderer()->SetStreamsCalls(), std::vector<DWORD>{});
    EXPECT_EQ(graph.BalloonText(), c.balloon);
    CSubtitleOutputPin* output = graph.Filter()->SubtitleOutput();
    if (c.overlayPin < 0) {
      EXPECT_TRUE(output == nullptr || !output->IsConnected());
    } else {
      ASSERT_NE(output, nullptr);
      EXPECT_EQ(output->GetConnected(),
                FindPin(graph.Renderer(), PINDIR_INPUT, c.overlayPin).Get());
    }
    EXPECT_EQ(graph.Stop(), S_OK);
  }
}

// Wine's VMR-9 reports the new stream count but keeps its one input pin: the
// subtitle is burnt in instead.
TEST_F(SubtitleFilterTest, RendererWithoutExtraPinGetsTheSubtitleBurntIn) {
  FilterGraphOptions options;
  options.source = AudioVideoSource(dir_.PathOf("movie.avi"));
  options.renderer.reset();
  options.wineRenderer = CLSID_VideoMixingRenderer9;
  options.sink.renderer.recordData = RecordData::kHashOnly;
  CFilterGraph graph(options);
  ASSERT_EQ(graph.Result(), S_OK);
  ComPtr<IPin> video = FindPin(graph.WineRenderer(), PINDIR_INPUT, 0);
  AM_MEDIA_TYPE before{};
  ASSERT_EQ(video->ConnectionMediaType(&before), S_OK);
  ASSERT_EQ(graph.Pause(), S_OK);
  EXPECT_EQ(graph.BalloonText(), LoadModuleString(IDS_BURN_IN_SUBTITLES));
  EXPECT_EQ(graph.Filter()->GetPinCount(), 4);
  EXPECT_FALSE(graph.Filter()->SubtitleOutput()->IsConnected());
  // Not yet mixing, it was asked for two streams with its video taken off
  // through the graph, and the video is back with the type it had.
  AM_MEDIA_TYPE after{};
  ASSERT_EQ(video->ConnectionMediaType(&after), S_OK);
  EXPECT_EQ(CMediaType(after), CMediaType(before));
  FreeMediaType(before);
  FreeMediaType(after);
  ExpectAudioFlows(graph);
}

TEST_F(SubtitleFilterTest, UnconnectedVideoGivesTheConnectBalloon) {
  FilterGraphOptions options;
  options.source = AudioVideoSource(dir_.PathOf("movie.avi"));
  options.source.video.reset();
  options.source.subtitle = SubtitleStreamOptions{};  // something else for admission
  options.source.subtitle->majorType = MEDIATYPE_Video;
  CFilterGraph graph(options);
  ASSERT_EQ(graph.Result(), S_OK);
  ASSERT_EQ(graph.Pause(), S_OK);
  EXPECT_EQ(graph.Renderer()->SetStreamsCalls(), std::vector<DWORD>{2});
  EXPECT_EQ(graph.BalloonText(), Balloon(IDS_RENDERER_CONNECT_FAILED));
}

// Every byte the source delivered reaches the sink, in order, through seeks;
// with one allocator on both sides the sink gets the source's own buffers.
TEST_F(SubtitleFilterTest, AudioPassesBitExactThroughSeeks) {
  FilterGraphOptions options;
  options.source = AudioVideoSource(dir_.PathOf("movie.avi"));
  options.source.duration = 40000000;
  CFilterGraph graph(options);
  ASSERT_EQ(graph.Result(), S_OK);
  CWatchdog watchdog(60000, "audio pass-through");
  ASSERT_EQ(graph.Run(), S_OK);
  for (REFERENCE_TIME target : {10000000LL, 30000000LL, 5000000LL}) {
    ASSERT_TRUE(graph.Source()->WaitForDelivered(SourceStream::kAudio, 10, 5000));
    ASSERT_EQ(graph.Seek(target), S_OK);
  }
  ASSERT_TRUE(graph.Source()->WaitForEndOfStream(SourceStream::kAudio, 20000));
  ASSERT_TRUE(graph.Sink()->WaitForEndOfStream(0, 20000));
  ASSERT_EQ(graph.Stop(), S_OK);

  std::vector<DeliveredSample> sent;
  for (const DeliveredSample& sample : graph.Source()->Delivered(SourceStream::kAudio))
    if (sample.result == S_OK) sent.push_back(sample);
  const std::vector<RecordedSample> received = graph.Sink()->Samples(0);
  ASSERT_EQ(received.size(), sent.size());
  ASSERT_GT(sent.size(), 30u);
  for (std::size_t i = 0; i < sent.size(); ++i) {
    ASSERT_EQ(received[i].length, sent[i].length) << i;
    EXPECT_EQ(FirstPcmMismatch(sent[i].position, received[i].data.data(), received[i].data.size()),
              received[i].data.size())
        << "sample " << i;
    EXPECT_EQ(received[i].buffer, sent[i].data) << "copied sample " << i;
  }
  EXPECT_FALSE(graph.Filter()->UsingDifferentAllocators());
}

struct EmbeddedCase {
  const char* name;
  GUID subtype;
  const char* bytes;
  const char* text;
  std::uint8_t italic = 0;
  std::uint8_t alignment = kAlignmentFromSettings;
  std::int16_t marginV = kMarginFromSettings;
  const char* header = nullptr;  // the script header of the stream's format block
};

// A subtitle info format block: where the header begins (after the language
// and the track name), then the UTF-8 header.
std::vector<BYTE> ScriptHeaderBlock(const char* header) {
  constexpr std::uint32_t kHeaderOffset = 4 + 4 + 2 * 256;
  std::vector<BYTE> block(kHeaderOffset, 0);
  for (int i = 0; i < 4; ++i) block[i] = static_cast<BYTE>(kHeaderOffset >> (8 * i));
  block.insert(block.end(), header, header + std::strlen(header));
  return block;
}

class EmbeddedStreamTest : public SubtitleFilterTest,
                           public ::testing::WithParamInterface<EmbeddedCase> {};

// Samples of every text subtype become entries at their media times, also
// after a seek, which drops what came before it. The source is paced, so each
// sample comes at its time, well after the segment that precedes it.
TEST_P(EmbeddedStreamTest, SamplesBecomeEntries) {
  const EmbeddedCase& c = GetParam();
  FilterGraphOptions options;
  options.source = AudioVideoSource(dir_.PathOf("movie.mkv"));
  options.source.paced = true;
  options.source.duration = 30000000;
  SubtitleStreamOptions subtitle;
  subtitle.majorType = MEDIATYPE_Subtitle;
  subtitle.subtype = c.subtype;
  if (c.header != nullptr) subtitle.format = ScriptHeaderBlock(c.header);
  subtitle.samples = {{c.bytes, 5000000, 8000000}, {c.bytes, 20000000, 23000000}};
  options.source.subtitle = subtitle;
  options.connectSubtitle = true;
  options.renderer->renderer.paced = true;
  options.sink.renderer.paced = true;
  options.sink.renderer.recordData = RecordData::kHashOnly;
  CFilterGraph graph(options);
  ASSERT_EQ(graph.Result(), S_OK);
  CWatchdog watchdog(30000, "embedded stream");
  ASSERT_EQ(graph.Run(), S_OK);
  CSubtitleOutputPin* output = graph.Filter()->SubtitleOutput();
  ASSERT_NE(output, nullptr);
  ASSERT_TRUE(graph.Source()->WaitForDelivered(SourceStream::kSubtitle, 1, 5000));
  std::vector<SubtitleEntry> entries = Entries(output);
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].start, 500u);
  EXPECT_EQ(entries[0].end, 800u);
  EXPECT_EQ(Utf8(entries[0].text), c.text);
  EXPECT_EQ(entries[0].italic, c.italic);
  EXPECT_EQ(entries[0].alignment, c.alignment);
  EXPECT_EQ(entries[0].marginV, c.marginV);

  // After a seek to 1 s the next sample is stamped relative to the new
  // segment; its entry still lands at its media time.
  graph.Source()->ClearLog();
  ASSERT_EQ(graph.Seek(10000000), S_OK);
  ASSERT_TRUE(graph.Source()->WaitForDelivered(SourceStream::kSubtitle, 1, 5000));
  entries = Entries(output);
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].start, 2000u);
  EXPECT_EQ(entries[0].end, 2300u);
  EXPECT_EQ(graph.Stop(), S_OK);
}

INSTANTIATE_TEST_SUITE_P(
    Subtypes, EmbeddedStreamTest,
    ::testing::Values(
        EmbeddedCase{"Utf8", MEDIASUBTYPE_UTF8, "Hello", "Hello"},
        EmbeddedCase{"Ssa", MEDIASUBTYPE_SSA, "1,0,Default,,0,0,0,,Hi\\NThere", "Hi\nThere"},
        EmbeddedCase{"Ass", MEDIASUBTYPE_ASS, "1,0,Default,,0,0,0,,{\\i1}Hi", "Hi"},
        EmbeddedCase{"Ass2", MEDIASUBTYPE_ASS2, "1,0,0,Default,,0,0,0,,Hi, you", "Hi, you"},
        // A SubRip track's tags, as in a file: the look and the place they give.
        EmbeddedCase{"Utf8Italic", MEDIASUBTYPE_UTF8, "<i>Hello</i>", "Hello", 1},
        EmbeddedCase{"Utf8Top", MEDIASUBTYPE_UTF8, "{\\an8}Top", "Top", 0, 8},
        // The styles of the header that comes with the stream place its lines.
        EmbeddedCase{"AssStyled", MEDIASUBTYPE_ASS, "1,0,Sign,,0,0,0,,Top", "Top", 0, 8, 69,
                     "[Script Info]\nScriptType: v4.00+\n\n[V4+ Styles]\n"
                     "Format: Name, Fontname, Alignment, MarginV\n"
                     "Style: Default,Arial,2,10\nStyle: Sign,Arial,8,20\n"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SubtitleFilterTest, EmbeddedSamplesAddNothingWhileAFileIsSelected) {
  const Text file = dir_.Write("other.srt", "1\n00:00:01,000 --> 00:00:02,000\nFrom file\n");
  FilterGraphOptions options;
  options.source = AudioVideoSource(dir_.PathOf("movie.mkv"));
  SubtitleStreamOptions subtitle;
  subtitle.majorType = MEDIATYPE_Subtitle;
  subtitle.subtype = MEDIASUBTYPE_UTF8;
  subtitle.samples = {{"Embedded", 20000000, 30000000}};
  options.source.subtitle = subtitle;
  options.connectSubtitle = true;
  CFilterGraph graph(options);
  ASSERT_EQ(graph.Result(), S_OK);
  // Stopped: set the clock so the link runs, then choose the file.
  ASSERT_EQ(graph.Graph()->SetDefaultSyncSource(), S_OK);
  ASSERT_EQ(graph.Filter()->LoadSubtitle(file.c_str()), S_OK);
  ASSERT_EQ(graph.Pause(), S_OK);
  ASSERT_TRUE(graph.Source()->WaitForDelivered(SourceStream::kSubtitle, 1, 5000));
  Sleep(100);
  EXPECT_EQ(EntryTexts(graph.Filter()->SubtitleOutput()), std::vector<Text>{L"From file"});
  EXPECT_EQ(graph.Stop(), S_OK);
}

// With an embedded stream connected, the files beside the media are listed
// but none is loaded.
TEST_F(SubtitleFilterTest, ConnectedSubtitleInputKeepsFilesUnloaded) {
  dir_.Write("movie.srt", "1\n00:00:01,000 --> 00:00:02,000\nFile\n");
  FilterGraphOptions options;
  options.source = AudioVideoSource(dir_.PathOf("movie.mkv"));
  SubtitleStreamOptions subtitle;
  subtitle.majorType = MEDIATYPE_Subtitle;
  subtitle.subtype = MEDIASUBTYPE_UTF8;
  options.source.subtitle = subtitle;
  options.connectSubtitle = true;
  CFilterGraph graph(options);
  ASSERT_EQ(graph.Result(), S_OK);
  ASSERT_EQ(graph.Pause(), S_OK);
  EXPECT_EQ(graph.Filter()->FoundFiles(), std::vector<Text>{dir_.PathOf("movie.srt")});
  EXPECT_EQ(graph.Filter()->ChosenFileIndex(), kNoChosenFile);
  EXPECT_TRUE(EntryTexts(graph.Filter()->SubtitleOutput()).empty());
  EXPECT_EQ(graph.Stop(), S_OK);
}

TEST_F(SubtitleFilterTest, EmptySubtitleFileRaisesTheLoadBalloon) {
  const Text file = dir_.Write("movie.srt", "");
  FilterGraphOptions options;
  options.source = AudioVideoSource(dir_.PathOf("movie.avi"));
  CFilterGraph graph(options);
  ASSERT_EQ(graph.Result(), S_OK);
  ASSERT_EQ(graph.Pause(), S_OK);
  EXPECT_EQ(graph.BalloonText(),
            FormatMessageText(LoadModuleString(IDS_LOAD_SUBTITLE_FAILED), {file}));
  EXPECT_EQ(graph.BalloonText(), L"加载字幕文件 " + file + L" 失败！");
  EXPECT_EQ(graph.Filter()->ChosenFileIndex(), 0);
  EXPECT_EQ(graph.Filter()->CurrentFile(), file);
  EXPECT_TRUE(EntryTexts(graph.Filter()->SubtitleOutput()).empty());
  EXPECT_EQ(graph.Stop(), S_OK);
}

// The highest opacity in a recorded AYUV or ARGB32 frame.
int MaxAlpha(const RecordedSample& sample) {
  int alpha = 0;
  for (std::size_t i = 3; i < sample.data.size(); i += 4)
    alpha = std::max<int>(alpha, sample.data[i]);
  return alpha;
}

// The subtitle file found beside the media shows over its entry's time and
// nowhere else.
TEST_F(SubtitleFilterTest, FramesCarryTheSubtitleOfTheFileBesideTheMedia) {
  dir_.Write("movie.srt", "1\n00:00:00,400 --> 00:00:01,000\nHHHHHHHH\n");
  FilterGraphOptions options;
  options.source = AudioVideoSource(dir_.PathOf("movie.avi"));
  options.source.paced = true;
  options.source.duration = 20000000;
  options.renderer->renderer.paced = true;
  options.renderer->renderer.recordData = RecordData::kFull;
  options.sink.renderer.paced = true;
  options.sink.renderer.recordData = RecordData::kHashOnly;
  CFilterGraph graph(options);
  ASSERT_EQ(graph.Result(), S_OK);
  CWatchdog watchdog(30000, "frames");
  ASSERT_EQ(graph.Run(), S_OK);
  ASSERT_TRUE(graph.Sink()->WaitForEndOfStream(0, 10000));
  ASSERT_EQ(graph.Stop(), S_OK);
  EXPECT_EQ(graph.Filter()->CurrentFile(), dir_.PathOf("movie.srt"));

  bool shown = false;
  for (const RecordedSample& frame : graph.Renderer()->Samples(1)) {
    if (frame.length == 0) continue;
    const int alpha = MaxAlpha(frame);
    // Fades reach 300 ms beyond the entry's edges, and a frame is made about
    // one frame before its time.
    if (frame.stop <= 100 * kMs || frame.start >= 1400 * kMs) {
      EXPECT_EQ(alpha, 0) << "frame " << frame.start << "-" << frame.stop;
    }
    if (frame.start >= 400 * kMs && frame.stop <= 1000 * kMs && alpha > 200) shown = true;
  }
  EXPECT_TRUE(shown);
}

// Start, seek and stop a playing graph over and over while subtitles change
// every 100 ms: nothing deadlocks, no thread is left behind, no audio is lost.
TEST_F(SubtitleFilterTest, SurvivesRepeatedStartSeekStop) {
  std::string srt;
  for (int i = 0; i < 400; ++i) {
    char entry[96];
    std::snprintf(entry, sizeof entry, "%d\n00:00:%02d,%03d --> 00:00:%02d,%03d\nLine %d\n\n",
                  i + 1, i / 10, (i % 10) * 100, (i + 1) / 10, ((i + 1) % 10) * 100, i);
    srt += entry;
  }
  dir_.Write("movie.srt", srt);
  FilterGraphOptions options;
  options.source = AudioVideoSource(dir_.PathOf("movie.avi"));
  options.source.paced = true;
  options.source.duration = 400000000;
  options.renderer->renderer.paced = true;
  options.sink.renderer.paced = true;
  options.sink.renderer.recordData = RecordData::kFull;
  CFilterGraph graph(options);
  ASSERT_EQ(graph.Result(), S_OK);

  auto threadCount = [] {
    int count = 0;
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    THREADENTRY32 entry{sizeof entry};
    for (BOOL more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry))
      if (entry.th32OwnerProcessID == GetCurrentProcessId()) ++count;
    CloseHandle(snapshot);
    return count;
  };
  auto playRound = [&graph](int round) {
    ASSERT_EQ(graph.Run(), S_OK) << round;
    graph.Seek((round % 37) * 1000000LL);
    Sleep(round % 3 == 0 ? 20 : 2);
    if (round % 2 == 0) {
      ASSERT_EQ(graph.Pause(), S_OK) << round;
    }
    ASSERT_EQ(graph.Stop(), S_OK) << round;
  };
  CWatchdog watchdog(240000, "start, seek, stop loop");
  // Wine starts threads of its own on the first run and seek (the clock's).
  playRound(0);
  const int threadsBefore = threadCount();
  for (int round = 1; round < 200; ++round) playRound(round);
  Sleep(200);
  EXPECT_LE(threadCount(), threadsBefore);

  std::vector<DeliveredSample> sent;
  for (const DeliveredSample& sample : graph.Source()->Delivered(SourceStream::kAudio))
    if (sample.result == S_OK) sent.push_back(sample);
  const std::vector<RecordedSample> received = graph.Sink()->Samples(0);
  ASSERT_EQ(received.size(), sent.size());
  for (std::size_t i = 0; i < sent.size(); ++i)
    ASSERT_EQ(FirstPcmMismatch(sent[i].position, received[i].data.data(), received[i].data.size()),
              received[i].data.size())
        << "sample " << i;
}

}  // namespace
}  // namespace zorvi::test
