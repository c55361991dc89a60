// A 100 MB subtitle file opened through ISubtitleControl while the graph
// plays: the overlay frames go on reaching the renderer during the load, and
// afterwards they show the new file's entry.
//
// Its own executable: its allocator holds the loading thread at each large
// allocation of the load (the decoded text, the entry array) until the
// renderer model has received two more overlay frames. A load that stopped
// the frames there would wait in vain; the hold gives up after a while and
// the test fails.
#include <windows.h>
#include <dshow.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <new>
#include <string>
#include <thread>

#include "filter/subtitle_control.h"
#include "filter/subtitle_filter.h"
#include "filter/subtitle_output_pin.h"
#include "framework/module_strings.h"
#include "resources/resource.h"
#include "tests/filter/filter_graph_fixture.h"
#include "tests/support/large_allocation_hook.h"
#include "tests/support/scoped_settings_key.h"
#include "tests/support/shell_icon_keeper.h"
#include "tests/support/test_files.h"
#include "ui/tray_controller.h"

namespace {

// What a hold waits for; true when it came.
bool (*g_holdUntil)() = nullptr;
std::atomic<int> g_holds{0};
std::atomic<int> g_holdsInVain{0};

// After a hold in vain the load runs free: the test has failed already.
void HoldTheLoad() {
  if (g_holdUntil == nullptr || g_holdsInVain != 0) return;
  ++g_holds;
  if (!g_holdUntil()) ++g_holdsInVain;
}

}  // namespace

namespace zorvi::test {
namespace {

const auto* const kIconKeeper = ::testing::AddGlobalTestEnvironment(new CShellIconKeeper);

constexpr int kOverlayPin = 1;
constexpr DWORD kFrameWaitMs = 20000;

CTestVideoRenderer* g_renderer = nullptr;

bool TwoMoreOverlayFrames() {
  const std::size_t now = g_renderer->Samples(kOverlayPin).size();
  return g_renderer->WaitForSamples(kOverlayPin, now + 2, kFrameWaitMs);
}

// About `bytes` bytes of SubRip: "HHHHHHHH" for the first ten hours, then
// one short entry after another, all written in one go. Returns the count.
int WriteLargeSrt(const CTempDirectory& dir, const std::string& name, std::size_t bytes) {
  const std::string first = "1\n00:00:00,000 --> 10:00:00,000\nHHHHHHHH\n\n";
  const std::string later = "2\n10:00:00,000 --> 10:00:00,100\nx\n\n";
  std::string srt;
  srt.reserve(bytes + later.size());
  srt = first;
  int count = 1;
  for (; srt.size() < bytes; ++count) srt += later;
  dir.Write(name, srt);
  return count;
}

// The highest opacity in a recorded AYUV or ARGB32 frame.
int MaxAlpha(const RecordedSample& sample) {
  int alpha = 0;
  for (std::size_t i = 3; i < sample.data.size(); i += 4)
    alpha = std::max<int>(alpha, sample.data[i]);
  return alpha;
}

class LoadWhilePlayingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(SUCCEEDED(com_.Result()));
    SetTrayTitle(LoadModuleString(IDS_TRAY_TITLE));
    TaskbarCreatedMessage();
  }
  void TearDown() override {
    SetLargeAllocationHook(nullptr);
    g_holdUntil = nullptr;
    g_renderer = nullptr;
  }

  CScopedSettingsKey key_{L"LoadWhilePlaying", L"Tahoma"};
  CComScope com_;
  CTempDirectory dir_;
};

TEST_F(LoadWhilePlayingTest, FramesFlowWhileA100MegabyteFileLoads) {
  const int fileEntries = WriteLargeSrt(dir_, "large.srt", std::size_t{100} << 20);
  FilterGraphOptions options;
  options.source = AudioVideoSource(dir_.PathOf("movie.avi"));
  options.source.paced = true;
  options.source.duration = 6000000000;  // ten minutes: playing all through the test
  options.renderer->renderer.paced = true;
  options.renderer->renderer.recordData = RecordData::kFull;
  options.sink.renderer.paced = true;
  options.sink.renderer.recordData = RecordData::kTimesOnly;
  CFilterGraph graph(options);
  ASSERT_EQ(graph.Result(), S_OK);
  CWatchdog watchdog(180000, "load while playing");
  ASSERT_EQ(graph.Run(), S_OK);
  g_renderer = graph.Renderer();
  ASSERT_TRUE(graph.Renderer()->WaitForSamples(kOverlayPin, 2, kFrameWaitMs));

  // As the user interface finds it: by its name in the graph.
  ComPtr<IBaseFilter> found;
  ASSERT_EQ(graph.Graph()->FindFilterByName(L"Zorvi", &found), S_OK);
  ComPtr<ISubtitleControl> control;
  ASSERT_EQ(
      found->QueryInterface(IID_ISubtitleControl, reinterpret_cast<void**>(control.GetAddressOf())),
      S_OK);
  const Text path = dir_.PathOf("large.srt");
  g_holdUntil = TwoMoreOverlayFrames;
  SetLargeAllocationHook(HoldTheLoad);
  const std::size_t framesBefore = graph.Renderer()->Samples(kOverlayPin).size();
  HRESULT loaded = E_UNEXPECTED;
  std::thread loader([&] {
    HookLargeAllocationsOnThisThread(true);
    loaded = control->LoadSubtitle(path.c_str());
    HookLargeAllocationsOnThisThread(false);
  });
  loader.join();
  const std::size_t framesAfter = graph.Renderer()->Samples(kOverlayPin).size();
  g_holdUntil = nullptr;

  std::printf("%zu overlay frames during the load, %d holds\n", framesAfter - framesBefore,
              g_holds.load());
  ASSERT_EQ(loaded, S_OK);
  // The text and the entry array at least were allocated in the load.
  EXPECT_GE(g_holds.load(), 2);
  EXPECT_EQ(g_holdsInVain.load(), 0) << "the frames stopped in the middle of the load";
  EXPECT_GE(framesAfter - framesBefore, 2u * static_cast<std::size_t>(g_holds.load()));
  CSubtitleOutputPin* pin = graph.Filter()->SubtitleOutput();
  {
    std::lock_guard<std::mutex> lock(pin->Presenter().Lock());
    EXPECT_EQ(pin->Presenter().Track().Count(), fileEntries);
  }

  // The frame after the swap draws the first entry, due now.
  bool shown = false;
  for (std::size_t want = framesAfter + 1; want <= framesAfter + 4 && !shown; ++want) {
    ASSERT_TRUE(graph.Renderer()->WaitForSamples(kOverlayPin, want, kFrameWaitMs));
    shown = MaxAlpha(graph.Renderer()->Samples(kOverlayPin)[want - 1]) > 200;
  }
  EXPECT_TRUE(shown);
  EXPECT_EQ(graph.Stop(), S_OK);
}

}  // namespace
}  // namespace zorvi::test
