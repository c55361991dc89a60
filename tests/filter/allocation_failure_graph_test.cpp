// Memory running out inside the real filter in the real filter graph: an
// embedded sample is refused and the next one taken, a frame whose drawing
// fails is skipped and later frames show their subtitles, a load fails with
// its balloon, a control call answers a failing result; the process goes on.
// The global allocator of this executable (failing_operator_new.cpp) fails
// allocations from the n-th on, for n = 0, 1, 2... until an operation goes
// through without meeting a failure. The test filters' own records, and this
// thread while it checks, are left out (CAllocationsAllowed).
#include <windows.h>
#include <dshow.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "filter/subtitle_filter.h"
#include "filter/subtitle_media_types.h"
#include "filter/subtitle_output_pin.h"
#include "framework/mem_allocator.h"
#include "framework/module_strings.h"
#include "render/subtitle_settings.h"
#include "resources/resource.h"
#include "tests/filter/filter_graph_fixture.h"
#include "tests/support/allocation_failure.h"
#include "tests/support/scoped_settings_key.h"
#include "tests/support/shell_icon_keeper.h"
#include "tests/support/test_files.h"
#include "ui/tray_controller.h"

namespace zorvi::test {
namespace {

const auto* const kIconKeeper = ::testing::AddGlobalTestEnvironment(new CShellIconKeeper);

constexpr REFERENCE_TIME kMs = 10000;
// More than any of these operations allocates: the loops end well before.
constexpr long kMaxAllowed = 2000;

class AllocationFailureGraphTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(SUCCEEDED(com_.Result()));
    SetTrayTitle(LoadModuleString(IDS_TRAY_TITLE));
    TaskbarCreatedMessage();
  }
  void TearDown() override { StopFailingAllocations(); }

  CScopedSettingsKey key_{L"AllocationFailure", L"Tahoma"};
  CComScope com_;
  CTempDirectory dir_;
};

std::vector<Text> EntryTexts(CSubtitleOutputPin* pin) {
  std::lock_guard<std::mutex> lock(pin->Presenter().Lock());
  std::vector<Text> texts;
  for (int i = 0; i < pin->Presenter().Track().Count(); ++i)
    texts.push_back(pin->Presenter().Track().Entry(i).text);
  return texts;
}

// The filter's "Subtitle Input" as a splitter reaches it.
ComPtr<IMemInputPin> SubtitleInputOf(CFilterGraph& graph) {
  ComPtr<IPin> pin;
  ComPtr<IMemInputPin> input;
  if (SUCCEEDED(graph.Filter()->FindPin(L"Subtitle Input", pin.GetAddressOf())) && pin)
    pin->QueryInterface(IID_IMemInputPin, reinterpret_cast<void**>(input.GetAddressOf()));
  return input;
}

// Samples of our own for calling the subtitle input's Receive as a splitter does.
class CTextSamples {
 public:
  CTextSamples() : allocator_(CMemAllocator::Create()) {
    ALLOCATOR_PROPERTIES request = {1, 4096, 1, 0};
    ALLOCATOR_PROPERTIES actual = {};
    allocator_->SetProperties(&request, &actual);
    allocator_->Commit();
  }
  ~CTextSamples() {
    allocator_->Decommit();
    allocator_->Release();
  }
  CTextSamples(const CTextSamples&) = delete;
  CTextSamples& operator=(const CTextSamples&) = delete;

  ComPtr<IMediaSample> Make(const std::string& text, REFERENCE_TIME start, REFERENCE_TIME stop) {
    ComPtr<IMediaSample> sample;
    if (FAILED(allocator_->GetBuffer(&sample, nullptr, nullptr, 0))) return nullptr;
    BYTE* data = nullptr;
    sample->GetPointer(&data);
    std::memcpy(data, text.data(), text.size());
    sample->SetActualDataLength(static_cast<long>(text.size()));
    sample->SetTime(&start, &stop);
    return sample;
  }

 private:
  IMemAllocator* allocator_;
};

FilterGraphOptions EmbeddedStreamGraph(const Text& media) {
  FilterGraphOptions options;
  options.source = AudioVideoSource(media);
  SubtitleStreamOptions subtitle;
  subtitle.majorType = MEDIATYPE_Subtitle;
  subtitle.subtype = MEDIASUBTYPE_UTF8;
  options.source.subtitle = subtitle;  // no samples of its own: this test sends them
  options.connectSubtitle = true;
  return options;
}

// Each sample while memory runs out at its n-th allocation is refused with
// E_OUTOFMEMORY and adds nothing; the sample after it is taken as usual. The
// entries lie far ahead, so no frame draws meanwhile.
TEST_F(AllocationFailureGraphTest, AnEmbeddedSampleIsRefusedAndTheNextTaken) {
  CFilterGraph graph(EmbeddedStreamGraph(dir_.PathOf("movie.mkv")));
  ASSERT_EQ(graph.Result(), S_OK);
  CWatchdog watchdog(60000, "embedded samples without memory");
  ASSERT_EQ(graph.Pause(), S_OK);
  CSubtitleOutputPin* output = graph.Filter()->SubtitleOutput();
  ASSERT_NE(output, nullptr);
  const ComPtr<IMemInputPin> input = SubtitleInputOf(graph);
  ASSERT_TRUE(input);
  CTextSamples samples;
  std::vector<Text> expected;
  long allowed = 0;
  for (; allowed < kMaxAllowed; ++allowed) {
    SCOPED_TRACE(testing::Message() << "failing from allocation " << allowed);
    const REFERENCE_TIME start = (100000 + 10 * allowed) * 1000 * kMs;
    ComPtr<IMediaSample> refused = samples.Make("Refused", start, start + 1000 * kMs);
    ASSERT_TRUE(refused);
    FailAllocationsHere(allowed);
    const HRESULT hr = input->Receive(refused.Get());
    StopFailingAllocations();
    refused.Reset();
    if (FailedAllocations() == 0) {
      ASSERT_EQ(hr, S_OK);
      expected.push_back(L"Refused");
      ASSERT_EQ(EntryTexts(output), expected);
      break;
    }
    ASSERT_EQ(hr, E_OUTOFMEMORY);
    ASSERT_EQ(EntryTexts(output), expected);

    ComPtr<IMediaSample> next =
        samples.Make("Taken " + std::to_string(allowed), start + 2000 * kMs, start + 3000 * kMs);
    ASSERT_EQ(input->Receive(next.Get()), S_OK);
    expected.push_back(T("Taken " + std::to_string(allowed)));
    ASSERT_EQ(EntryTexts(output), expected);
  }
  EXPECT_GT(allowed, 0) << "no allocation of Receive ever failed";
  EXPECT_LT(allowed, kMaxAllowed);
  EXPECT_EQ(graph.Stop(), S_OK);
}

// A sample may carry a change to a type with a format block of any size: the
// block is not looked at, and a text subtitle type is taken.
TEST_F(AllocationFailureGraphTest, ASampleChangingToAnyFormatBlockSizeIsTaken) {
  CFilterGraph graph(EmbeddedStreamGraph(dir_.PathOf("movie.mkv")));
  ASSERT_EQ(graph.Result(), S_OK);
  ASSERT_EQ(graph.Pause(), S_OK);
  const ComPtr<IMemInputPin> input = SubtitleInputOf(graph);
  ASSERT_TRUE(input);
  CTextSamples samples;
  std::vector<BYTE> block(1 << 20, 0xA5);
  std::vector<Text> expected;
  for (const ULONG size : {0ul, 1ul, 7ul, 4096ul, 1ul << 20}) {
    SCOPED_TRACE(testing::Message() << "format block of " << size << " bytes");
    AM_MEDIA_TYPE type = {};
    type.majortype = MEDIATYPE_Subtitle;
    type.subtype = MEDIASUBTYPE_UTF8;
    type.formattype = FORMAT_None;
    type.cbFormat = size;
    type.pbFormat = size != 0 ? block.data() : nullptr;
    const REFERENCE_TIME start = (200000 + size) * 1000 * kMs;
    ComPtr<IMediaSample> sample = samples.Make("Block " + std::to_string(size), start, start + kMs);
    ASSERT_EQ(sample->SetMediaType(&type), S_OK);
    ASSERT_EQ(input->Receive(sample.Get()), S_OK);
    expected.push_back(T("Block " + std::to_string(size)));
  }
  EXPECT_EQ(EntryTexts(graph.Filter()->SubtitleOutput()), expected);
  EXPECT_EQ(graph.Stop(), S_OK);
}

// The highest opacity in a recorded AYUV or ARGB32 frame.
int MaxAlpha(const RecordedSample& sample) {
  int alpha = 0;
  for (std::size_t i = 3; i < sample.data.size(); i += 4)
    alpha = std::max<int>(alpha, sample.data[i]);
  return alpha;
}

// The index after the last recorded frame, and whether a frame from `from` on
// shows a subtitle.
std::size_t FrameCount(CTestVideoRenderer* renderer) { return renderer->Samples(1).size(); }
bool ShowsSubtitleSince(CTestVideoRenderer* renderer, std::size_t from) {
  const std::vector<RecordedSample> frames = renderer->Samples(1);
  for (std::size_t i = from; i < frames.size(); ++i)
    if (frames[i].length > 0 && MaxAlpha(frames[i]) > 200) return true;
  return false;
}

bool EndsWithShortFrame(CTestVideoRenderer* renderer) {
  const std::vector<RecordedSample> frames = renderer->Samples(1);
  return !frames.empty() && frames.back().stop - frames.back().start <= kFrameDuration;
}

// Polls (this is no timing: the watchdog ends a test that never gets there).
template <typename Condition>
void WaitUntil(Condition condition) {
  while (!condition()) Sleep(5);
}

// A new entry every 200 ms. While the worker's allocations fail from the n-th
// on, drawings fail and their frames are skipped; once memory is back, the
// next entry shows. No frame is lost for good: the stream goes on throughout.
TEST_F(AllocationFailureGraphTest, AFrameWhoseDrawingFailsIsSkippedAndLaterFramesShow) {
  const auto time = [](int ms) {
    char text[16];
    std::snprintf(text, sizeof text, "00:%02d:%02d,%03d", ms / 60000, ms / 1000 % 60, ms % 1000);
    return std::string(text);
  };
  std::string srt;
  for (int i = 0; i < 300; ++i) {
    srt += std::to_string(i + 1) + "\n" + time(i * 200) + " --> " + time(i * 200 + 200) +
           "\nLine " + std::to_string(i) + "\n\n";
  }
  dir_.Write("movie.srt", srt);
  FilterGraphOptions options;
  options.source = AudioVideoSource(dir_.PathOf("movie.avi"));
  options.source.video->width = 160;
  options.source.video->height = 120;
  options.source.paced = true;
  options.source.duration = 600000000;
  options.renderer->renderer.paced = true;
  options.renderer->renderer.recordData = RecordData::kFull;
  options.sink.renderer.paced = true;
  options.sink.renderer.recordData = RecordData::kTimesOnly;
  CFilterGraph graph(options);
  ASSERT_EQ(graph.Result(), S_OK);
  CWatchdog watchdog(120000, "frames without memory");
  const CAllocationsAllowed checking;  // this thread never fails here
  ASSERT_EQ(graph.Run(), S_OK);
  CTestVideoRenderer* renderer = graph.Renderer();
  WaitUntil([&] { return ShowsSubtitleSince(renderer, 0); });

  long allowed = 0;
  long failingRounds = 0;
  for (; allowed < kMaxAllowed; ++allowed) {
    SCOPED_TRACE(testing::Message() << "failing from allocation " << allowed);
    // Each entry is one frame spanning it, then one of 50 ms with the same
    // image; after that the worker waits for the next entry, which it draws.
    WaitUntil([&] { return EndsWithShortFrame(renderer); });
    renderer->ClearRecords();
    FailAllocationsEverywhere(allowed);
    WaitUntil([&] { return FailedAllocations() > 0 || ShowsSubtitleSince(renderer, 0); });
    StopFailingAllocations();
    if (FailedAllocations() == 0) break;
    ++failingRounds;
    // Frames went on, and with memory back a later entry shows.
    const std::size_t after = FrameCount(renderer);
    WaitUntil([&] { return ShowsSubtitleSince(renderer, after); });
  }
  EXPECT_GT(failingRounds, 0) << "no allocation of a drawing ever failed";
  EXPECT_LT(allowed, kMaxAllowed);
  EXPECT_EQ(graph.Stop(), S_OK);
}

Text LoadFailedText(const Text& path) {
  return FormatMessageText(LoadModuleString(IDS_LOAD_SUBTITLE_FAILED), {path});
}

// Memory running out at any one allocation of LoadSubtitle: the load either
// went through in full, or failed with E_FAIL, the load balloon and no entry,
// or (for the found files and names around it) with E_OUTOFMEMORY. With every
// allocation after the n-th failing as well, only the result is certain.
// Afterwards the same call loads the file.
TEST_F(AllocationFailureGraphTest, ALoadFailsWithItsBalloonOrAFailingResult) {
  const Text file = dir_.Write("movie.srt", "1\n00:00:01,000 --> 00:00:02,000\nLoaded\n");
  dir_.Write("movie.chs.srt", "1\n00:00:01,000 --> 00:00:02,000\nOther\n");
  FilterGraphOptions options;
  options.source = AudioVideoSource(dir_.PathOf("movie.avi"));
  CFilterGraph graph(options);
  ASSERT_EQ(graph.Result(), S_OK);
  ASSERT_EQ(graph.Graph()->SetDefaultSyncSource(), S_OK);
  CSubtitleOutputPin* output = graph.Filter()->SubtitleOutput();
  ASSERT_NE(output, nullptr);
  for (const long failing : {1l, kEveryLaterAllocation}) {
    int balloons = 0;
    long allowed = 0;
    for (; allowed < kMaxAllowed; ++allowed) {
      SCOPED_TRACE(testing::Message() << "failing " << failing << " from allocation " << allowed);
      graph.Tray().ShowBalloon(NIIF_NONE, L"", L"", 0);
      FailAllocationsHere(allowed, failing);
      const HRESULT hr = graph.Filter()->LoadSubtitle(file.c_str());
      StopFailingAllocations();
      if (FailedAllocations() == 0) {
        ASSERT_EQ(hr, S_OK);
        break;
      }
      if (SUCCEEDED(hr)) {
        EXPECT_EQ(EntryTexts(output), std::vector<Text>{L"Loaded"});
      } else if (hr == E_FAIL) {
        EXPECT_EQ(graph.BalloonText(), LoadFailedText(file));
        EXPECT_TRUE(EntryTexts(output).empty());
        ++balloons;
      } else {
        EXPECT_EQ(hr, E_OUTOFMEMORY);
      }
    }
    EXPECT_LT(allowed, kMaxAllowed);
    if (failing == 1) {
      EXPECT_GT(balloons, 0) << "no failure ever reached the load itself";
    }
    EXPECT_EQ(EntryTexts(output), std::vector<Text>{L"Loaded"});
    EXPECT_EQ(graph.Filter()->CurrentFile(), file);
  }
  // Stream selection loads through the same path.
  for (long allowed = 0; allowed < kMaxAllowed; ++allowed) {
    FailAllocationsHere(allowed);
    const HRESULT hr = graph.Filter()->Enable(0, AMSTREAMSELECTENABLE_ENABLE);
    StopFailingAllocations();
    if (FailedAllocations() == 0) {
      EXPECT_EQ(hr, S_OK);
      break;
    }
    EXPECT_TRUE(hr == E_FAIL || hr == E_OUTOFMEMORY) << std::hex << hr;
  }
  EXPECT_EQ(EntryTexts(output), std::vector<Text>{L"Other"});
}

// SetSettings refused for want of memory changes nothing; GetSubtitleFile and
// Info need no allocation of ours at all.
TEST_F(AllocationFailureGraphTest, ControlCallsAnswerAFailingResult) {
  const Text file = dir_.Write("movie.srt", "1\n00:00:01,000 --> 00:00:02,000\nLoaded\n");
  FilterGraphOptions options;
  options.source = AudioVideoSource(dir_.PathOf("movie.avi"));
  CFilterGraph graph(options);
  ASSERT_EQ(graph.Result(), S_OK);
  ASSERT_EQ(graph.Graph()->SetDefaultSyncSource(), S_OK);
  CSubtitleFilter* filter = graph.Filter();
  SubtitleSettings before{};
  before.cbSize = kSubtitleSettingsSize;
  ASSERT_EQ(filter->GetSettings(&before), S_OK);
  SubtitleSettings wanted = before;
  wanted.FontHeight = before.FontHeight == 60 ? 70 : 60;
  long allowed = 0;
  for (; allowed < kMaxAllowed; ++allowed) {
    SCOPED_TRACE(testing::Message() << "failing from allocation " << allowed);
    FailAllocationsHere(allowed);
    const HRESULT hr = filter->SetSettings(&wanted);
    StopFailingAllocations();
    SubtitleSettings now{};
    now.cbSize = kSubtitleSettingsSize;
    ASSERT_EQ(filter->GetSettings(&now), S_OK);
    if (FailedAllocations() == 0) {
      EXPECT_EQ(hr, S_OK);
      EXPECT_EQ(now.FontHeight, wanted.FontHeight);
      break;
    }
    EXPECT_EQ(hr, E_OUTOFMEMORY);
    EXPECT_EQ(std::memcmp(&now, &before, sizeof now), 0);
  }
  EXPECT_GT(allowed, 0) << "SetSettings saves without allocating";
  EXPECT_LT(allowed, kMaxAllowed);

  FailAllocationsHere(0);
  LPWSTR path = nullptr;
  const HRESULT fileResult = filter->GetSubtitleFile(&path);
  AM_MEDIA_TYPE* type = nullptr;
  DWORD flags = 0;
  WCHAR* name = nullptr;
  const HRESULT infoResult =
      filter->Info(0, &type, &flags, nullptr, nullptr, &name, nullptr, nullptr);
  StopFailingAllocations();
  EXPECT_EQ(FailedAllocations(), 0);
  ASSERT_EQ(fileResult, S_OK);
  EXPECT_EQ(Text(path), file);
  CoTaskMemFree(path);
  ASSERT_EQ(infoResult, S_OK);
  EXPECT_EQ(Text(name), L"movie.srt");
  EXPECT_EQ(flags, static_cast<DWORD>(AMSTREAMSELECTINFO_ENABLED));
  CoTaskMemFree(name);
  DeleteMediaType(type);
}

// A filter made while memory runs out is made whole or not at all.
TEST_F(AllocationFailureGraphTest, CreatingTheFilterFailsCleanly) {
  long allowed = 0;
  for (; allowed < kMaxAllowed; ++allowed) {
    HRESULT hr = S_OK;
    FailAllocationsHere(allowed);
    CUnknown* filter = CSubtitleFilter::CreateInstance<CTrayController>(nullptr, &hr);
    StopFailingAllocations();
    if (filter == nullptr) {
      EXPECT_EQ(hr, E_OUTOFMEMORY) << "failing from allocation " << allowed;
      continue;
    }
    filter->NonDelegatingAddRef();
    filter->NonDelegatingRelease();
    if (FailedAllocations() == 0) break;
  }
  EXPECT_GT(allowed, 0);
  EXPECT_LT(allowed, kMaxAllowed);
}

}  // namespace
}  // namespace zorvi::test
