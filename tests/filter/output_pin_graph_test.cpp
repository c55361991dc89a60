// "Subtitle Output" streaming into a renderer model in the real filter graph.
//
// The graph runs on a clock that moves only when a test moves it, and the
// renderer holds each sample until the clock reaches its start, as a real
// renderer does. So each step of the clock releases the frames that fell due
// and lets the pin make exactly the frames up to the first one that is not
// yet due, all of them at the media time of that step.
#include <windows.h>
#include <control.h>
#include <evcode.h>

#include <gtest/gtest.h>
#include <vfwmsgs.h>

#include <algorithm>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "filter/subtitle_output_pin.h"
#include "render/win32/settings_store.h"
#include "tests/filter/output_pin_host.h"
#include "tests/filter/output_pin_test_util.h"
#include "tools/graph_support/graph_util.h"
#include "tools/graph_support/test_video_renderer.h"
#include "tests/support/test_files.h"

namespace zorvi::test {
namespace {

constexpr LONG kWidth = 160;
constexpr LONG kHeight = 120;
constexpr LONG kFrameBytes = kWidth * kHeight * 4;
constexpr REFERENCE_TIME kMs = 10000;
constexpr REFERENCE_TIME kClockStart = 100000 * kMs;
constexpr int kOverlayPin = 1;  // the renderer's extra stream
constexpr DWORD kWaitMs = 10000;
constexpr int kOpaque = 239;     // Alpha 255: the overlay's most opaque pixel
constexpr int kHalfFaded = 111;  // 150 ms into a 300 ms fade at Alpha 255

enum class Link { kThroughGraph, kPinConnect };

struct GraphOptions {
  Link link = Link::kThroughGraph;
  bool paced = true;
  bool refuseAyuv = false;
  RecordData record = RecordData::kFull;
  bool rendererAddedFirst = false;
  // The renderer's surface for the overlay: as wide as the picture unless
  // the renderer asks for more (on the first sample).
  LONG extraColumns = 0;
  LONG extraRows = 0;
  // The video's height as the renderer's video type has it (negative: top-down).
  LONG videoHeight = kHeight;
};

int MaxAlpha(const RecordedSample& sample) {
  int alpha = 0;
  for (std::size_t i = 3; i < sample.data.size(); i += 4)
    alpha = std::max<int>(alpha, sample.data[i]);
  return alpha;
}

int MaxAlpha(const std::vector<RecordedSample>& samples) {
  int alpha = 0;
  for (const RecordedSample& sample : samples) alpha = std::max(alpha, MaxAlpha(sample));
  return alpha;
}

// Rows of the frame with any visible pixel.
int VisibleRows(const RecordedSample& sample) {
  int rows = 0;
  for (std::size_t row = 0; row * kWidth * 4 < sample.data.size(); ++row) {
    for (LONG x = 0; x < kWidth; ++x) {
      if (sample.data[(row * kWidth + x) * 4 + 3] != 0) {
        ++rows;
        break;
      }
    }
  }
  return rows;
}

bool AllZero(const RecordedSample& sample) {
  return std::all_of(sample.data.begin(), sample.data.end(), [](BYTE b) { return b == 0; });
}

class OutputPinGraphTest : public ::testing::Test {
 protected:
  void TearDown() override {
    if (control_) {
      CWatchdog watchdog(kWaitMs, "stopping the graph");
      control_->Stop();
    }
    if (host_ != nullptr) {
      EXPECT_FALSE(host_->Pin().ThreadExists());
      host_->Release();
    }
    if (clock_ != nullptr) clock_->Release();
  }

  void Build(const GraphOptions& options = {}) {
    ASSERT_EQ(CreateFilterGraph(&graph_), S_OK);
    ASSERT_EQ(graph_.As(&control_), S_OK);
    clock_ = CManualClock::Create(kClockStart);
    host_ = CPinHostFilter::Create();
    // A VMR-9 the player put into mixing mode with two streams: the pin has
    // the second one to itself, with no video on the first.
    VideoRendererOptions rendererOptions;
    rendererOptions.kind = RendererKind::kVmr9;
    rendererOptions.startStreams = 2;
    rendererOptions.extraColumns = options.extraColumns;
    rendererOptions.extraRows = options.extraRows;
    rendererOptions.refuseAyuv = options.refuseAyuv;
    rendererOptions.renderer.paced = options.paced;
    rendererOptions.renderer.recordData = options.record;
    ASSERT_EQ(CTestVideoRenderer::Create(rendererOptions, &renderer_), S_OK);
    if (options.rendererAddedFirst) {
      ASSERT_EQ(graph_->AddFilter(renderer_.Get(), L"Renderer"), S_OK);
      ASSERT_EQ(graph_->AddFilter(host_, L"Pin Host"), S_OK);
    } else {
      ASSERT_EQ(graph_->AddFilter(host_, L"Pin Host"), S_OK);
      ASSERT_EQ(graph_->AddFilter(renderer_.Get(), L"Renderer"), S_OK);
    }
    ComPtr<IMediaFilter> graphFilter;
    ASSERT_EQ(graph_.As(&graphFilter), S_OK);
    ASSERT_EQ(graphFilter->SetSyncSource(clock_), S_OK);

    ASSERT_EQ(Pin().SetupMediaType(VideoInfo2Type(kWidth, options.videoHeight, MEDIASUBTYPE_RGB32)),
              S_OK);
    ComPtr<IPin> input = FindPin(renderer_.Get(), PINDIR_INPUT, kOverlayPin);
    ASSERT_TRUE(input);
    HRESULT hr = E_FAIL;
    for (int position = 0; FAILED(hr); ++position) {
      CMediaType type;
      ASSERT_EQ(Pin().GetMediaType(position, &type), S_OK) << "no type was taken";
      hr = options.link == Link::kThroughGraph ? graph_->ConnectDirect(&Pin(), input.Get(), &type)
                                               : Pin().Connect(input.Get(), &type);
    }
  }

  CSubtitleOutputPin& Pin() { return host_->Pin(); }

  void LoadSubtitles(const std::string& srt) {
    const Text path = files_.Write("subtitles.srt", srt);
    ASSERT_GT(Pin().Presenter().LoadFile(path), 0);
  }

  void ChangeSettings(void (*change)(SubtitleSettings&)) {
    SubtitleSettings settings;
    Pin().GetSettings(settings);
    change(settings);
    Pin().ApplySettings(settings);
  }

  void SetFadeMode(int mode) {
    SubtitleSettings settings;
    Pin().GetSettings(settings);
    settings.FadeMode = mode;
    Pin().ApplySettings(settings);
  }

  std::vector<RecordedSample> Samples() { return renderer_->Samples(kOverlayPin); }

  // An entry added as an embedded stream adds it.
  void AddEntry(std::uint32_t start, std::uint32_t end, const char* text) {
    SubtitleEntry entry;
    entry.start = start;
    entry.end = end;
    entry.text = T(text);
    Pin().AddEntry(entry);
  }

  std::uint32_t FirstEntryStart() {
    std::lock_guard<std::mutex> lock(Pin().Presenter().Lock());
    return Pin().Presenter().Track().Entry(0).start;
  }

  // Pauses and waits for the frame made while paused, which the renderer holds.
  void Pause() {
    ASSERT_TRUE(SUCCEEDED(control_->Pause()));
    ASSERT_TRUE(renderer_->WaitForSamples(kOverlayPin, seen_ + 1, kWaitMs));
    seen_ = Samples().size();
  }

  void Run() {
    ASSERT_TRUE(SUCCEEDED(control_->Run()));
    runStart_ = host_->StartTime();
  }

  // Moves the clock to `ms` of stream time; the samples this step made.
  std::vector<RecordedSample> AdvanceTo(REFERENCE_TIME ms) {
    clock_->Set(runStart_ + ms * kMs);
    const DWORD deadline = GetTickCount() + kWaitMs;
    for (;;) {
      std::vector<RecordedSample> samples = Samples();
      if (!samples.empty() && samples.back().start > ms * kMs) {
        std::vector<RecordedSample> made(samples.begin() + static_cast<std::ptrdiff_t>(seen_),
                                         samples.end());
        seen_ = samples.size();
        return made;
      }
      if (static_cast<LONG>(GetTickCount() - deadline) > 0) {
        ADD_FAILURE() << "no frame waits for a time after " << ms << " ms";
        return {};
      }
      Sleep(1);
    }
  }

  CComScope com_;
  CScopedSettingsKey key_{L"OutputPinGraph", L"Tahoma"};
  CTempDirectory files_;
  ComPtr<IGraphBuilder> graph_;
  ComPtr<IMediaControl> control_;
  CManualClock* clock_ = nullptr;
  CPinHostFilter* host_ = nullptr;
  ComPtr<CTestVideoRenderer> renderer_;
  REFERENCE_TIME runStart_ = 0;
  std::size_t seen_ = 0;
};

constexpr char kTenSeconds[] = "1\r\n00:00:10,000 --> 00:00:12,500\r\nHello\r\n";
constexpr char kOneSecond[] = "1\r\n00:00:01,000 --> 00:00:02,000\r\nHello\r\n";
constexpr char kAtSixty[] = "1\r\n00:01:00,000 --> 00:01:01,000\r\nSixty\r\n";
constexpr char kOneThenThree[] =
    "1\r\n00:00:01,000 --> 00:00:02,000\r\nOne\r\n\r\n"
    "2\r\n00:00:03,000 --> 00:00:04,000\r\nTwo\r\n";

TEST_F(OutputPinGraphTest, AgreesTwoBuffersOfAFrame) {
  Build();
  ALLOCATOR_PROPERTIES properties{};
  ASSERT_NE(Pin().Allocator(), nullptr);
  ASSERT_EQ(Pin().Allocator()->GetProperties(&properties), S_OK);
  EXPECT_EQ(properties.cBuffers, 2);
  EXPECT_EQ(properties.cbBuffer, kFrameBytes);
  EXPECT_EQ(Pin().CurrentMediaType().subtype, MEDIASUBTYPE_AYUV);
}

TEST_F(OutputPinGraphTest, FirstFrameIsStampedOneStepInAndClearsTheBuffer) {
  Build();
  Pause();
  const std::vector<RecordedSample> samples = Samples();
  ASSERT_EQ(samples.size(), 1u);
  EXPECT_EQ(samples[0].start, 500000);
  EXPECT_EQ(samples[0].stop, 1000000);
  EXPECT_EQ(samples[0].length, kFrameBytes);
  EXPECT_TRUE(AllZero(samples[0]));
}

// The mixer keeps the last frame it got: every frame is whole, the cleared
// ones too, never an empty sample.
TEST_F(OutputPinGraphTest, EmptyListSendsWholeClearFramesOnTheFrameGrid) {
  Build();
  Pause();
  Run();
  AdvanceTo(50);
  AdvanceTo(400);
  const std::vector<RecordedSample> samples = Samples();
  ASSERT_GE(samples.size(), 9u);
  for (std::size_t i = 0; i < samples.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(samples[i].start, static_cast<REFERENCE_TIME>(i + 1) * kFrameDuration);
    EXPECT_EQ(samples[i].stop, samples[i].start + kFrameDuration);
    EXPECT_EQ(samples[i].length, kFrameBytes);
    EXPECT_TRUE(AllZero(samples[i]));
  }
}

TEST_F(OutputPinGraphTest, EntryWithoutFadeIsOneSampleOverItsOwnTimes) {
  Build();
  LoadSubtitles(kTenSeconds);
  SetFadeMode(0);
  Pause();
  Run();

  std::vector<RecordedSample> step = AdvanceTo(10020);
  ASSERT_EQ(step.size(), 2u);
  EXPECT_EQ(step[0].start, 10000 * kMs);
  EXPECT_EQ(step[0].stop, 12500 * kMs);
  EXPECT_EQ(step[0].length, kFrameBytes);
  EXPECT_EQ(MaxAlpha(step[0]), kOpaque);
  // Made at the same moment: still inside the entry, from its end on.
  EXPECT_EQ(step[1].start, 12500 * kMs);
  EXPECT_EQ(step[1].stop, 12550 * kMs);
  EXPECT_EQ(MaxAlpha(step[1]), kOpaque);

  step = AdvanceTo(12500);  // the entry is over: its area is cleared once
  ASSERT_EQ(step.size(), 1u);
  EXPECT_EQ(step[0].start, 12550 * kMs);
  EXPECT_EQ(step[0].length, kFrameBytes);
  EXPECT_TRUE(AllZero(step[0]));

  step = AdvanceTo(12550);
  ASSERT_EQ(step.size(), 1u);
  EXPECT_EQ(step[0].start, 12600 * kMs);
  EXPECT_EQ(step[0].length, kFrameBytes);
  EXPECT_TRUE(AllZero(step[0]));
}

TEST_F(OutputPinGraphTest, SubtitleSitsInTheLowerPartOfTheFrame) {
  Build();
  LoadSubtitles(kOneSecond);
  Pause();
  Run();
  const std::vector<RecordedSample> step = AdvanceTo(1500);
  ASSERT_FALSE(step.empty());
  const RecordedSample& frame = step.back();
  ASSERT_EQ(frame.length, kFrameBytes);
  int top = -1;
  int bottom = -1;
  for (LONG y = 0; y < kHeight; ++y) {
    for (LONG x = 0; x < kWidth; ++x) {
      if (frame.data[(y * kWidth + x) * 4 + 3] != 0) {
        if (top < 0) top = y;
        bottom = y;
      }
    }
  }
  ASSERT_GE(top, 0) << "nothing visible";
  EXPECT_GT(top, kHeight / 2);
  EXPECT_LT(bottom, kHeight - 1);  // the margin and the row above it stay clear
}

struct FadeCase {
  int fadeMode;
  int alphaBefore;  // 150 ms before the entry starts
  int alphaInside;
  int alphaAfter;  // 150 ms after it ends
  bool ownTimes;   // one sample spans the entry's own times
};

class OutputPinFadeTest : public OutputPinGraphTest,
                          public ::testing::WithParamInterface<FadeCase> {};

TEST_P(OutputPinFadeTest, FadeModeDecidesOpacityAroundTheEntry) {
  const FadeCase& c = GetParam();
  Build();
  LoadSubtitles(kOneSecond);
  SetFadeMode(c.fadeMode);
  Pause();
  Run();
  std::vector<RecordedSample> all = AdvanceTo(850);
  EXPECT_EQ(MaxAlpha(all.back()), c.alphaBefore);
  std::vector<RecordedSample> step = AdvanceTo(1500);
  EXPECT_EQ(MaxAlpha(step.back()), c.alphaInside);
  all.insert(all.end(), step.begin(), step.end());
  step = AdvanceTo(2150);
  EXPECT_EQ(MaxAlpha(step.back()), c.alphaAfter);
  all.insert(all.end(), step.begin(), step.end());
  step = AdvanceTo(2400);
  EXPECT_EQ(MaxAlpha(step), 0);
  all.insert(all.end(), step.begin(), step.end());

  const bool ownTimes = std::any_of(all.begin(), all.end(), [](const RecordedSample& s) {
    return s.start == 1000 * kMs && s.stop == 2000 * kMs;
  });
  EXPECT_EQ(ownTimes, c.ownTimes);
  if (!c.ownTimes) {
    // Fading frames follow the grid without a gap.
    for (std::size_t i = 1; i < all.size(); ++i) EXPECT_EQ(all[i].start, all[i - 1].stop) << i;
  }
}

INSTANTIATE_TEST_SUITE_P(Modes, OutputPinFadeTest,
                         ::testing::Values(FadeCase{0, 0, kOpaque, 0, true},
                                           FadeCase{1, kHalfFaded, kOpaque, kOpaque, false},
                                           FadeCase{2, kOpaque, kOpaque, kHalfFaded, true},
                                           FadeCase{3, kHalfFaded, kOpaque, kHalfFaded, false}));

TEST_F(OutputPinGraphTest, FadeInRampsTheOpacityFrameByFrame) {
  Build();
  LoadSubtitles(kOneSecond);
  Pause();
  Run();
  int last = -1;
  for (REFERENCE_TIME ms : {700, 760, 820, 880, 940, 1000}) {
    SCOPED_TRACE(ms);
    const std::vector<RecordedSample> step = AdvanceTo(ms);
    ASSERT_FALSE(step.empty());
    const int alpha = MaxAlpha(step.back());
    EXPECT_GT(alpha, last);
    last = alpha;
  }
  EXPECT_EQ(last, kOpaque);
}

TEST_F(OutputPinGraphTest, NewSegmentRestartsFrameTimesAndSelection) {
  Build();
  LoadSubtitles(kAtSixty);
  SetFadeMode(0);
  ASSERT_EQ(Pin().DeliverNewSegment(60000 * kMs, MAXLONGLONG, 1.0), S_OK);
  Pause();
  // Paused after a seek to 60 s: the entry due at 60 s, on the grid of the segment.
  std::vector<RecordedSample> samples = Samples();
  ASSERT_EQ(samples.size(), 1u);
  EXPECT_EQ(samples[0].segmentStart, 60000 * kMs);
  EXPECT_EQ(samples[0].start, 50 * kMs);
  EXPECT_EQ(samples[0].stop, 100 * kMs);
  EXPECT_EQ(MaxAlpha(samples[0]), kOpaque);

  Run();
  std::vector<RecordedSample> step = AdvanceTo(120);
  ASSERT_EQ(step.size(), 2u);
  EXPECT_EQ(step[0].start, 100 * kMs);  // the same selection, kept
  EXPECT_EQ(step[1].start, 150 * kMs);

  // A seek into the same entry while running: it is selected again, so the
  // frame spans the entry's own times, as far as they lie in the segment.
  ASSERT_EQ(Pin().DeliverNewSegment(60500 * kMs, MAXLONGLONG, 1.0), S_OK);
  step = AdvanceTo(200);
  ASSERT_GE(step.size(), 1u);
  EXPECT_EQ(step[0].start, 0);
  EXPECT_EQ(step[0].stop, 500 * kMs);
  EXPECT_EQ(MaxAlpha(step[0]), kOpaque);
  EXPECT_EQ(renderer_->Segments(kOverlayPin).size(), 2u);
}

// A viewer's delay moves when the entry shows and when it goes, and the
// stamps of its sample, by the same amount.
struct DelayCase {
  std::int32_t delayMs;
  REFERENCE_TIME shownMs;  // the entry of 10 s to 12.5 s
  REFERENCE_TIME hiddenMs;
  bool embedded;  // added as an embedded stream adds it, else read from a file
};

class OutputPinDelayTest : public OutputPinGraphTest,
                           public ::testing::WithParamInterface<DelayCase> {};

TEST_P(OutputPinDelayTest, EntryShowsAndGoesByTheDelay) {
  const DelayCase& c = GetParam();
  Build();
  if (c.embedded) {
    AddEntry(10000, 12500, "Hello");
  } else {
    LoadSubtitles(kTenSeconds);
  }
  SetFadeMode(0);
  Pin().SetSubtitleDelayMs(c.delayMs);
  Pause();
  Run();
  std::vector<RecordedSample> step = AdvanceTo(c.shownMs - 100);
  ASSERT_FALSE(step.empty());
  EXPECT_EQ(MaxAlpha(step), 0) << "not yet";

  step = AdvanceTo(c.shownMs + 20);
  ASSERT_FALSE(step.empty());
  EXPECT_EQ(step[0].start, c.shownMs * kMs);
  EXPECT_EQ(step[0].stop, c.hiddenMs * kMs);
  EXPECT_EQ(MaxAlpha(step[0]), kOpaque);

  step = AdvanceTo(c.hiddenMs);
  ASSERT_FALSE(step.empty());
  EXPECT_TRUE(AllZero(step[0])) << "gone at its delayed end";
}

INSTANTIATE_TEST_SUITE_P(Delays, OutputPinDelayTest,
                         ::testing::Values(DelayCase{0, 10000, 12500, false},
                                           DelayCase{1500, 11500, 14000, false},
                                           DelayCase{-1000, 9000, 11500, false},
                                           DelayCase{1500, 11500, 14000, true},
                                           DelayCase{-1000, 9000, 11500, true}));

// The fades of a delayed entry, for an entry at 0 too: a delay pushes it
// later, however far the delay reaches past the film's start.
struct FadeDelayCase {
  const char* srt;
  std::int32_t delayMs;
  REFERENCE_TIME shownMs;   // the delayed start
  REFERENCE_TIME hiddenMs;  // the delayed end
};

class OutputPinFadeDelayTest : public OutputPinGraphTest,
                               public ::testing::WithParamInterface<FadeDelayCase> {};

TEST_P(OutputPinFadeDelayTest, FadesFollowTheDelay) {
  const FadeDelayCase& c = GetParam();
  Build();
  LoadSubtitles(c.srt);
  SetFadeMode(3);
  Pin().SetSubtitleDelayMs(c.delayMs);
  Pause();
  EXPECT_EQ(MaxAlpha(Samples()), 0) << "paused at 0, before the delayed fade";
  Run();
  EXPECT_EQ(MaxAlpha(AdvanceTo(c.shownMs - 500)), 0);
  EXPECT_EQ(MaxAlpha(AdvanceTo(c.shownMs - 150).back()), kHalfFaded);
  EXPECT_EQ(MaxAlpha(AdvanceTo((c.shownMs + c.hiddenMs) / 2).back()), kOpaque);
  EXPECT_EQ(MaxAlpha(AdvanceTo(c.hiddenMs + 150).back()), kHalfFaded);
  EXPECT_EQ(MaxAlpha(AdvanceTo(c.hiddenMs + 400)), 0);
}

constexpr char kAtZero[] = "1\r\n00:00:00,000 --> 00:00:01,000\r\nZero\r\n";

INSTANTIATE_TEST_SUITE_P(Delays, OutputPinFadeDelayTest,
                         ::testing::Values(FadeDelayCase{kOneSecond, 1500, 2500, 3500},
                                           FadeDelayCase{kAtZero, 5000, 5000, 6000},
                                           FadeDelayCase{kAtZero, 600, 600, 1600}));

// Stop, a seek back to 0 and Run, as a player replays a film: the new run's
// frames start at stream time 0 before the new segment arrives, so the
// renderer shows the entry again, frame for frame as in the first run.
TEST_F(OutputPinGraphTest, ReplayAfterStopShowsTheEntryAgain) {
  Build();
  LoadSubtitles(kOneSecond);
  SetFadeMode(3);
  const auto playTo = [this](REFERENCE_TIME endMs) {
    int visible = 0;
    for (REFERENCE_TIME ms = 100; ms <= endMs; ms += 100) {
      for (const RecordedSample& sample : AdvanceTo(ms)) visible += MaxAlpha(sample) > 0 ? 1 : 0;
    }
    return visible;
  };
  ASSERT_EQ(Pin().DeliverNewSegment(0, MAXLONGLONG, 1.0), S_OK);
  Pause();
  Run();
  const int firstRun = playTo(3000);
  ASSERT_GT(firstRun, 0);
  ASSERT_EQ(control_->Stop(), S_OK);

  Pause();  // the first frame comes before the segment of the seek
  EXPECT_LT(Samples().back().start, 100 * kMs) << "the last run's frame times";
  ASSERT_EQ(Pin().DeliverNewSegment(0, MAXLONGLONG, 1.0), S_OK);
  Run();
  EXPECT_EQ(playTo(3000), firstRun);
}

TEST_F(OutputPinGraphTest, SeekKeepsTheDelay) {
  Build();
  LoadSubtitles(kAtSixty);
  SetFadeMode(0);
  Pin().SetSubtitleDelayMs(1500);  // the entry of 60 s to 61 s shows from 61.5 s to 62.5 s
  ASSERT_EQ(Pin().DeliverNewSegment(61000 * kMs, MAXLONGLONG, 1.0), S_OK);
  Pause();
  const std::vector<RecordedSample> paused = Samples();
  ASSERT_EQ(paused.size(), 1u);
  EXPECT_EQ(MaxAlpha(paused[0]), 0) << "61 s is before the delayed entry";

  Run();
  const std::vector<RecordedSample> step = AdvanceTo(520);
  ASSERT_FALSE(step.empty());
  EXPECT_EQ(step[0].start, 500 * kMs);
  EXPECT_EQ(step[0].stop, 1500 * kMs);
  EXPECT_EQ(MaxAlpha(step[0]), kOpaque);
}

TEST_F(OutputPinGraphTest, AppliedSettingsRedrawTheEntryOnScreen) {
  Build();
  LoadSubtitles(kOneSecond);
  Pause();
  Run();
  // Selected while fading in, so the frames stay on the grid.
  AdvanceTo(800);
  std::vector<RecordedSample> step = AdvanceTo(1100);
  ASSERT_FALSE(step.empty());
  const int rowsBefore = VisibleRows(step.back());
  ASSERT_GT(rowsBefore, 0);

  ChangeSettings([](SubtitleSettings& s) {
    s.FontHeight = 150;
    s.Alpha = 127;
  });
  step = AdvanceTo(1200);
  ASSERT_FALSE(step.empty());
  // Selected afresh: without a fade now, the frame takes the entry's times.
  EXPECT_EQ(step.front().start, 1000 * kMs);
  EXPECT_GT(VisibleRows(step.back()), rowsBefore);
  EXPECT_EQ(MaxAlpha(step.back()), 7 * 255 / 16);  // Alpha 127: level 7

  SubtitleSettings live;
  Pin().GetSettings(live);
  EXPECT_EQ(live.FontHeight, 150);
  SubtitleSettings stored;
  InitSettings(stored);
  LoadSettings(stored);
  EXPECT_EQ(stored.FontHeight, 150);
  EXPECT_EQ(stored.Alpha, 127);
  EXPECT_EQ(stored.FadeMode, 3);
}

struct FormatCase {
  const char* name;
  bool refuseAyuv;
  GUID subtype;
};

class OutputPinPixelFormatTest : public OutputPinGraphTest,
                                 public ::testing::WithParamInterface<FormatCase> {};

TEST_P(OutputPinPixelFormatTest, WhiteTextInTheConnectedFormat) {
  const FormatCase& c = GetParam();
  GraphOptions options;
  options.refuseAyuv = c.refuseAyuv;
  Build(options);
  ASSERT_EQ(Pin().CurrentMediaType().subtype, c.subtype);
  LoadSubtitles(kOneSecond);
  // Strokes wide enough to hold pixels of the full text colour.
  ChangeSettings([](SubtitleSettings& s) { s.FontHeight = 250; });
  Pause();
  Run();
  const std::vector<RecordedSample> step = AdvanceTo(1500);
  ASSERT_FALSE(step.empty());
  const std::vector<BYTE>& data = step.back().data;
  ASSERT_EQ(data.size(), static_cast<std::size_t>(kFrameBytes));
  // The brightest visible pixel is the text's white.
  const bool ayuv = c.subtype == MEDIASUBTYPE_AYUV;
  std::size_t brightest = 0;
  int best = -1;
  for (std::size_t i = 0; i < data.size(); i += 4) {
    if (data[i + 3] == 0) continue;
    const int luma = ayuv ? data[i + 2] : data[i] + data[i + 1] + data[i + 2];
    if (luma > best) {
      best = luma;
      brightest = i;
    }
  }
  ASSERT_GE(best, 0);
  if (ayuv) {
    EXPECT_GE(data[brightest + 2], 200);       // Y
    EXPECT_NEAR(data[brightest + 1], 128, 3);  // U
    EXPECT_NEAR(data[brightest + 0], 128, 3);  // V
  } else {
    EXPECT_GE(data[brightest + 0], 200);  // blue
    EXPECT_GE(data[brightest + 1], 200);  // green
    EXPECT_GE(data[brightest + 2], 200);  // red
  }
}

INSTANTIATE_TEST_SUITE_P(Formats, OutputPinPixelFormatTest,
                         ::testing::Values(FormatCase{"AYUV", false, MEDIASUBTYPE_AYUV},
                                           FormatCase{"ARGB32", true, MEDIASUBTYPE_ARGB32}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(OutputPinGraphTest, ActiveOnceStreamingDoesNothing) {
  Build();
  Pause();
  EXPECT_EQ(Pin().Active(), S_FALSE);
  Run();
  EXPECT_EQ(Pin().Active(), S_FALSE);
  EXPECT_TRUE(Pin().ThreadExists());
  // The one worker goes on as before.
  const std::vector<RecordedSample> step = AdvanceTo(100);
  ASSERT_EQ(step.size(), 2u);
  EXPECT_EQ(step[0].start, 2 * kFrameDuration);
  EXPECT_EQ(step[1].start, 3 * kFrameDuration);
  control_->Stop();
  EXPECT_FALSE(Pin().ThreadExists());
}

TEST_F(OutputPinGraphTest, EntriesAddedWhileRunningDropThoseThatEnded) {
  Build();
  LoadSubtitles(kOneThenThree);
  ASSERT_EQ(Pin().DeliverNewSegment(2000 * kMs, MAXLONGLONG, 1.0), S_OK);
  Pause();
  AddEntry(5000, 6000, "Three");  // paused: nothing is dropped
  EXPECT_EQ(FirstEntryStart(), 1000u);
  Run();
  AdvanceTo(500);  // media time 2.5 s: the first entry is over
  AddEntry(7000, 8000, "Three");
  EXPECT_EQ(FirstEntryStart(), 3000u);
}

// With a delay, an entry ends that much later for the pruning too: it stays
// until its delayed end has passed.
TEST_F(OutputPinGraphTest, EntriesAddedWhileRunningAreKeptUntilTheirDelayedEnd) {
  Build();
  LoadSubtitles(kOneThenThree);
  Pin().SetSubtitleDelayMs(1500);
  ASSERT_EQ(Pin().DeliverNewSegment(2000 * kMs, MAXLONGLONG, 1.0), S_OK);
  Pause();
  Run();
  AdvanceTo(500);  // media time 2.5 s: the first entry shows until 3.5 s
  AddEntry(5000, 6000, "Three");
  EXPECT_EQ(FirstEntryStart(), 1000u);
  AdvanceTo(1600);  // media time 3.6 s: now it is over
  AddEntry(7000, 8000, "Three");
  EXPECT_EQ(FirstEntryStart(), 3000u);
}

// An embedded stream sends a second line for an entry on screen: the next
// frame shows it, and when that entry ends the overlapping one stays alone.
TEST_F(OutputPinGraphTest, LineMergedIntoAnEntryOnScreenIsDrawnOnTheNextFrame) {
  Build();
  const auto shownTexts = [this] {
    std::lock_guard<std::mutex> lock(Pin().Presenter().Lock());
    std::vector<std::string> texts;
    for (const SubtitleEntry& entry : Pin().Presenter().Shown()) texts.push_back(Utf8(entry.text));
    return texts;
  };
  AddEntry(1000, 2000, "One");
  AddEntry(1100, 3000, "Two");
  Pause();
  Run();
  AdvanceTo(800);  // selected while fading in, so the frames stay on the grid
  std::vector<RecordedSample> step = AdvanceTo(1200);
  ASSERT_FALSE(step.empty());
  const RecordedSample before = step.back();
  const int twoEntries = VisibleRows(before);
  ASSERT_GT(twoEntries, 0);
  ASSERT_EQ(shownTexts(), (std::vector<std::string>{"One", "Two"}));

  AddEntry(1000, 2000, "More");
  step = AdvanceTo(1300);
  ASSERT_FALSE(step.empty());
  const RecordedSample merged = step.front();
  EXPECT_TRUE(merged.data != before.data) << "the frame after the merge is the one before";
  EXPECT_GT(VisibleRows(merged), twoEntries);
  EXPECT_EQ(shownTexts(), (std::vector<std::string>{"One\nMore", "Two"}));

  step = AdvanceTo(2400);
  ASSERT_FALSE(step.empty());
  EXPECT_EQ(shownTexts(), (std::vector<std::string>{"Two"}));
  // One line again: the later entry's.
  EXPECT_GT(VisibleRows(step.back()), 0);
  EXPECT_LT(VisibleRows(step.back()), VisibleRows(merged));
}

// Rows of the frame with any visible pixel, as runs: [first, last] each.
std::vector<std::pair<int, int>> VisibleBands(const RecordedSample& sample) {
  std::vector<std::pair<int, int>> bands;
  int previous = -2;
  for (LONG y = 0; y < kHeight; ++y) {
    bool visible = false;
    for (LONG x = 0; x < kWidth && !visible; ++x)
      visible = sample.data[(y * kWidth + x) * 4 + 3] != 0;
    if (!visible) continue;
    if (y == previous + 1) {
      bands.back().second = y;
    } else {
      bands.push_back({y, y});
    }
    previous = y;
  }
  return bands;
}

// Two overlapping entries of a file are both on screen while both are due,
// stacked at the bottom: the earlier one below, the later one above it.
TEST_F(OutputPinGraphTest, OverlappingEntriesAreStackedWhileBothAreDue) {
  Build();
  LoadSubtitles(
      "1\r\n00:00:01,000 --> 00:00:03,000\r\nFirst\r\n\r\n"
      "2\r\n00:00:02,000 --> 00:00:04,000\r\nSecond\r\n");
  SetFadeMode(0);
  Pause();
  Run();
  std::vector<RecordedSample> step = AdvanceTo(1500);
  ASSERT_FALSE(step.empty());
  const int oneLine = VisibleRows(step.front());
  ASSERT_GT(oneLine, 0);
  const std::vector<std::pair<int, int>> alone = VisibleBands(step.front());

  step = AdvanceTo(2500);
  ASSERT_FALSE(step.empty());
  // The frame that shows both spans from the second's start to the first's end.
  EXPECT_EQ(step.front().start, 2000 * kMs);
  EXPECT_EQ(step.front().stop, 3000 * kMs);
  const int twoLines = VisibleRows(step.front());
  EXPECT_GE(twoLines, 2 * oneLine - 2);
  const std::vector<std::pair<int, int>> both = VisibleBands(step.front());
  ASSERT_FALSE(both.empty());
  // The first stays where it was; the second sits above it.
  EXPECT_EQ(both.back().second, alone.back().second);
  EXPECT_LT(both.front().first, alone.front().first - oneLine / 2);

  step = AdvanceTo(3500);
  ASSERT_FALSE(step.empty());
  // The second alone drops to the bottom line.
  EXPECT_EQ(VisibleBands(step.back()).back().second, alone.back().second);
  EXPECT_LT(VisibleRows(step.back()), twoLines);
}

// A SubRip line that asks for the top ({\an8}) is drawn in the upper part of
// the frame while the line at the bottom stays there.
TEST_F(OutputPinGraphTest, TopPositionedLineSitsAtTheTop) {
  Build();
  LoadSubtitles(
      "1\r\n00:00:01,000 --> 00:00:03,000\r\n{\\an8}Sign\r\n\r\n"
      "2\r\n00:00:01,000 --> 00:00:03,000\r\nBottom\r\n");
  SetFadeMode(0);
  Pause();
  Run();
  const std::vector<RecordedSample> step = AdvanceTo(1500);
  ASSERT_FALSE(step.empty());
  const std::vector<std::pair<int, int>> bands = VisibleBands(step.front());
  ASSERT_EQ(bands.size(), 2u);
  EXPECT_LT(bands.front().second, kHeight / 3) << "the sign at the top";
  EXPECT_GT(bands.back().first, kHeight * 2 / 3) << "the line at the bottom";
}

TEST_F(OutputPinGraphTest, RenderLockIsFreeWhileTheRendererHoldsAFrame) {
  Build();
  LoadSubtitles(kOneSecond);
  Pause();  // the worker now waits inside the renderer's Receive
  CWatchdog watchdog(kWaitMs, "the render lock");
  SubtitleSettings settings;
  Pin().GetSettings(settings);
  Pin().ApplySettings(settings);
  Pin().Presenter().Clear();
  LoadSubtitles(kOneSecond);
  EXPECT_EQ(Pin().DeliverNewSegment(0, MAXLONGLONG, 1.0), S_OK);
}

TEST_F(OutputPinGraphTest, FramesAreMadeWhileTheFilterLockIsHeld) {
  Build();
  LoadSubtitles(kOneSecond);
  Pause();
  Run();
  CAutoLock lock(host_->FilterLock());
  const std::vector<RecordedSample> step = AdvanceTo(1500);
  ASSERT_FALSE(step.empty());
  EXPECT_EQ(MaxAlpha(step.back()), kOpaque);
}

class OutputPinRestartTest : public OutputPinGraphTest,
                             public ::testing::WithParamInterface<GraphOptions> {};

TEST_P(OutputPinRestartTest, StartsAndStopsManyTimesWithoutLeavingAThread) {
  GraphOptions options = GetParam();
  options.record = RecordData::kHashOnly;
  Build(options);
  LoadSubtitles(kOneSecond);
  CWatchdog watchdog(60000, "start and stop");
  for (int round = 0; round < 20; ++round) {
    SCOPED_TRACE(round);
    const std::size_t before = Samples().size();
    const HRESULT started = round % 2 == 0 ? control_->Pause() : control_->Run();
    ASSERT_TRUE(SUCCEEDED(started));
    EXPECT_TRUE(Pin().ThreadExists());
    ASSERT_TRUE(renderer_->WaitForSamples(kOverlayPin, before + 1, kWaitMs));
    ASSERT_EQ(control_->Stop(), S_OK);
    EXPECT_FALSE(Pin().ThreadExists());
    if (round % 5 == 4) renderer_->ClearRecords();
  }
}

INSTANTIATE_TEST_SUITE_P(
    Links, OutputPinRestartTest,
    ::testing::Values(GraphOptions{Link::kThroughGraph, true},
                      GraphOptions{Link::kPinConnect, true},
                      GraphOptions{Link::kThroughGraph, false},
                      GraphOptions{Link::kPinConnect, true, false, RecordData::kHashOnly, true},
                      GraphOptions{Link::kThroughGraph, true, false, RecordData::kHashOnly, true}));

// An allocator that grants less than it is asked for.
class CStingyAllocator : public IMemAllocator {
 public:
  explicit CStingyAllocator(LONG shortfall, HRESULT result = S_OK)
      : shortfall_(shortfall), result_(result) {}
  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    if (riid == IID_IUnknown || riid == IID_IMemAllocator) {
      *ppv = this;
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return 2; }
  STDMETHODIMP_(ULONG) Release() override { return 1; }
  STDMETHODIMP SetProperties(ALLOCATOR_PROPERTIES* request, ALLOCATOR_PROPERTIES* actual) override {
    asked = *request;
    *actual = *request;
    actual->cbBuffer -= shortfall_;
    return result_;
  }
  STDMETHODIMP GetProperties(ALLOCATOR_PROPERTIES*) override { return E_NOTIMPL; }
  STDMETHODIMP Commit() override { return E_NOTIMPL; }
  STDMETHODIMP Decommit() override { return E_NOTIMPL; }
  STDMETHODIMP GetBuffer(IMediaSample**, REFERENCE_TIME*, REFERENCE_TIME*, DWORD) override {
    return E_NOTIMPL;
  }
  STDMETHODIMP ReleaseBuffer(IMediaSample*) override { return E_NOTIMPL; }

  ALLOCATOR_PROPERTIES asked{};

 private:
  const LONG shortfall_;
  const HRESULT result_;
};

// The agreed allocator, except that from a chosen call on GetBuffer hands out
// its buffer with another success code.
class CEndingAllocator : public IMemAllocator {
 public:
  CEndingAllocator(IMemAllocator* inner, int buffersBeforeEnd, HRESULT endCode)
      : inner_(inner), left_(buffersBeforeEnd), endCode_(endCode) {}
  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    if (riid == IID_IUnknown || riid == IID_IMemAllocator) {
      *ppv = this;
      AddRef();
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return InterlockedIncrement(&refs_); }
  STDMETHODIMP_(ULONG) Release() override {
    const LONG refs = InterlockedDecrement(&refs_);
    if (refs == 0) delete this;
    return refs;
  }
  STDMETHODIMP SetProperties(ALLOCATOR_PROPERTIES* request, ALLOCATOR_PROPERTIES* actual) override {
    return inner_->SetProperties(request, actual);
  }
  STDMETHODIMP GetProperties(ALLOCATOR_PROPERTIES* actual) override {
    return inner_->GetProperties(actual);
  }
  STDMETHODIMP Commit() override { return inner_->Commit(); }
  STDMETHODIMP Decommit() override { return inner_->Decommit(); }
  STDMETHODIMP GetBuffer(IMediaSample** sample, REFERENCE_TIME* start, REFERENCE_TIME* stop,
                         DWORD flags) override {
    const HRESULT hr = inner_->GetBuffer(sample, start, stop, flags);
    if (FAILED(hr)) return hr;
    return InterlockedDecrement(&left_) < 0 ? endCode_ : hr;
  }
  STDMETHODIMP ReleaseBuffer(IMediaSample* sample) override {
    return inner_->ReleaseBuffer(sample);
  }

 private:
  virtual ~CEndingAllocator() = default;
  ComPtr<IMemAllocator> inner_;
  LONG refs_ = 1;
  LONG left_;
  const HRESULT endCode_;
};

struct EndCase {
  const char* name;
  HRESULT code;
  bool abortEvent;
};

class OutputPinEndTest : public OutputPinGraphTest,
                         public ::testing::WithParamInterface<EndCase> {};

TEST_P(OutputPinEndTest, OtherSuccessFromTheAllocatorEndsTheStream) {
  const EndCase& c = GetParam();
  GraphOptions options;
  options.paced = false;
  Build(options);
  auto* ending = new CEndingAllocator(Pin().Allocator(), 3, c.code);
  Pin().SetAllocator(ending);
  ending->Release();

  ASSERT_TRUE(SUCCEEDED(control_->Pause()));
  ASSERT_TRUE(renderer_->WaitForEndOfStream(kOverlayPin, kWaitMs));
  EXPECT_TRUE(Pin().ThreadExists());  // waiting for the next request
  ASSERT_EQ(control_->Stop(), S_OK);  // also waits for the worker to be done
  EXPECT_EQ(Samples().size(), 3u);    // the last buffer is not delivered
  EXPECT_EQ(renderer_->EndOfStreamCount(kOverlayPin), 1);

  ComPtr<IMediaEvent> events;
  ASSERT_EQ(
      graph_->QueryInterface(IID_IMediaEvent, reinterpret_cast<void**>(events.GetAddressOf())),
      S_OK);
  long code = 0;
  LONG_PTR param1 = 0;
  LONG_PTR param2 = 0;
  bool aborted = false;
  while (events->GetEvent(&code, &param1, &param2, 0) == S_OK) {
    if (code == EC_ERRORABORT) {
      aborted = true;
      EXPECT_EQ(static_cast<HRESULT>(param1), c.code);
      EXPECT_EQ(param2, 0);
    }
    events->FreeEventParams(code, param1, param2);
  }
  EXPECT_EQ(aborted, c.abortEvent);
}

INSTANTIATE_TEST_SUITE_P(Codes, OutputPinEndTest,
                         ::testing::Values(EndCase{"SFalse", S_FALSE, false},
                                           EndCase{"OtherSuccess", VFW_S_STATE_INTERMEDIATE, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(OutputPinGraphTest, BufferSizeIsOneFrameAndNothingLess) {
  Build();
  struct Case {
    const char* name;
    LONG proposedBuffers;
    LONG shortfall;
    HRESULT setResult;
    HRESULT expected;
    LONG askedBuffers;
  };
  const Case cases[] = {
      {"granted", 4, 0, S_OK, S_OK, 4},
      {"one proposed: two asked for", 1, 0, S_OK, S_OK, 2},
      {"none proposed: two asked for", 0, 0, S_OK, S_OK, 2},
      {"one byte short", 4, 1, S_OK, E_FAIL, 4},
      {"refused", 4, 0, E_OUTOFMEMORY, E_OUTOFMEMORY, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CStingyAllocator allocator(c.shortfall, c.setResult);
    ALLOCATOR_PROPERTIES request{};
    request.cBuffers = c.proposedBuffers;
    request.cbAlign = 16;
    request.cbPrefix = 8;
    EXPECT_EQ(Pin().DecideBufferSize(&allocator, &request), c.expected);
    EXPECT_EQ(allocator.asked.cBuffers, c.askedBuffers);
    EXPECT_EQ(allocator.asked.cbBuffer, kFrameBytes);
    EXPECT_EQ(allocator.asked.cbAlign, 16);  // as proposed
    EXPECT_EQ(allocator.asked.cbPrefix, 8);
  }
}

// Where the text lands and which way up, read back as the renderer shows
// the frame: the same picture whatever the surface (a wider stride and more
// rows the renderer asks for on the first sample) and whichever way its rows
// run (ARGB32 bottom-up under a positive height, top-down under a negative
// one; AYUV always top-down).
struct SurfaceCase {
  const char* name;
  bool refuseAyuv;
  LONG videoHeight;
  LONG extraColumns;
  LONG extraRows;
};

class OutputPinSurfaceTest : public OutputPinGraphTest,
                             public ::testing::WithParamInterface<SurfaceCase> {
 protected:
  // The opacity of every pixel of the frame shown at 1.5 s, top row first.
  std::vector<BYTE> OpacityAt1500(const GraphOptions& options) {
    Build(options);
    LoadSubtitles(kOneSecond);
    Pause();
    Run();
    const std::vector<RecordedSample> step = AdvanceTo(1500);
    if (step.empty()) return {};
    const std::vector<std::uint32_t> pixels = OverlayPixels(step.back(), kWidth, kHeight);
    std::vector<BYTE> opacity;
    for (std::uint32_t pixel : pixels) opacity.push_back(static_cast<BYTE>(pixel >> 24));
    return opacity;
  }
};

TEST_P(OutputPinSurfaceTest, TextLandsInTheSubtitleBandTheRightWayUp) {
  const SurfaceCase& c = GetParam();
  // The reference: AYUV in a packed surface, top-down by definition.
  const std::vector<BYTE> reference = OpacityAt1500({});
  ASSERT_EQ(reference.size(), static_cast<std::size_t>(kWidth * kHeight));
  TearDown();
  control_.Reset();
  graph_.Reset();
  renderer_.Reset();
  host_ = nullptr;
  clock_ = nullptr;
  seen_ = 0;

  GraphOptions options;
  options.refuseAyuv = c.refuseAyuv;
  options.videoHeight = c.videoHeight;
  options.extraColumns = c.extraColumns;
  options.extraRows = c.extraRows;
  const std::vector<BYTE> shown = OpacityAt1500(options);
  ASSERT_EQ(shown.size(), reference.size()) << "the frame does not fill its surface";
  EXPECT_EQ(Pin().CurrentMediaType().subtype,
            c.refuseAyuv ? MEDIASUBTYPE_ARGB32 : MEDIASUBTYPE_AYUV);
  const bool padded = c.extraColumns > 0 || c.extraRows > 0;
  EXPECT_EQ(renderer_->SurfaceQueries(),
            padded ? std::vector<HRESULT>{S_OK} : std::vector<HRESULT>{});
  EXPECT_EQ(Samples().front().typeChanged, padded) << "the surface comes with the first sample";

  // The reference's text sits in the lower part of the picture.
  int top = kHeight;
  for (LONG y = 0; y < kHeight && top == kHeight; ++y) {
    for (LONG x = 0; x < kWidth; ++x) {
      if (reference[static_cast<std::size_t>(y * kWidth + x)] != 0) top = y;
    }
  }
  EXPECT_GT(top, kHeight / 2);
  EXPECT_TRUE(shown == reference) << "the text is elsewhere, or upside down";
}

INSTANTIATE_TEST_SUITE_P(
    Surfaces, OutputPinSurfaceTest,
    ::testing::Values(SurfaceCase{"AyuvWiderSurface", false, kHeight, 64, 8},
                      SurfaceCase{"AyuvUnderNegativeHeight", false, -kHeight, 0, 0},
                      SurfaceCase{"Argb32BottomUp", true, kHeight, 0, 0},
                      SurfaceCase{"Argb32BottomUpWiderSurface", true, kHeight, 64, 8},
                      SurfaceCase{"Argb32TopDown", true, -kHeight, 0, 0},
                      SurfaceCase{"Argb32TopDownWiderSurface", true, -kHeight, 64, 8}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace zorvi::test
