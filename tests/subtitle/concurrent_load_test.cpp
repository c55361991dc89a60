// A large file loading on one thread while another thread works the list as
// the output pin and the subtitle input pin do: the render lock stays free
// for them during the load, they see the old entries until the new ones are
// swapped in whole, and the swap invalidates the selection.
//
// Its own executable: its allocator holds the loading thread at each large
// allocation of the load (the decoded text, the entry array) until the other
// thread has taken the render lock and found an entry. A load holding the
// lock there would keep that thread out; the hold then gives up after a while
// and the test fails.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <new>
#include <string>
#include <thread>

#include "subtitle/subtitle_presenter.h"
#include "tests/support/large_allocation_hook.h"
#include "tests/support/test_files.h"

namespace {

class CAllocationGate {
 public:
  // On the loading thread: waits until the hold is answered.
  void Hold() {
    std::unique_lock<std::mutex> lock(mutex_);
    if (stuck_ || open_) return;
    const long hold = ++holds_;
    if (!answeredChanged_.wait_for(lock, std::chrono::seconds(20),
                                   [&] { return answered_ >= hold || open_; }))
      stuck_ = true;
  }
  // On the other thread: the hold waiting for an answer; 0 when none waits.
  long Waiting() {
    std::lock_guard<std::mutex> lock(mutex_);
    return answered_ < holds_ ? holds_ : 0;
  }
  void Answer(long hold) {
    std::lock_guard<std::mutex> lock(mutex_);
    answered_ = hold;
    answeredChanged_.notify_all();
  }
  // Lets every hold go, now and later.
  void Open() {
    std::lock_guard<std::mutex> lock(mutex_);
    open_ = true;
    answeredChanged_.notify_all();
  }
  long Holds() {
    std::lock_guard<std::mutex> lock(mutex_);
    return holds_;
  }
  // True once a hold went unanswered.
  bool Stuck() {
    std::lock_guard<std::mutex> lock(mutex_);
    return stuck_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable answeredChanged_;
  long holds_ = 0;
  long answered_ = 0;
  bool stuck_ = false;
  bool open_ = false;
};

CAllocationGate g_gate;

void HoldAtTheGate() { g_gate.Hold(); }

}  // namespace

namespace zorvi {
namespace {

using test::CTempDirectory;
using test::T;

constexpr std::uint32_t kFileEntryMs = 100;
// Embedded entries go after every entry of the file.
constexpr std::uint32_t kEmbeddedStart = 0xF0000000u;
constexpr int kEmbeddedEntries = 1000;

// About `bytes` bytes of SubRip, entry i from i * 100 ms for 100 ms, made in
// memory and written in one go. Returns the entry count.
int WriteLargeSrt(const CTempDirectory& dir, const std::string& name, std::size_t bytes) {
  std::string srt;
  srt.reserve(bytes + 64);
  int count = 0;
  char entry[80];
  while (srt.size() < bytes) {
    const unsigned start = static_cast<unsigned>(count) * kFileEntryMs;
    const unsigned end = start + kFileEntryMs;
    const int length =
        std::snprintf(entry, sizeof entry, "%d\n%02u:%02u:%02u,%03u --> %02u:%02u:%02u,%03u\ne\n\n",
                      count + 1, start / 3600000, start / 60000 % 60, start / 1000 % 60,
                      start % 1000, end / 3600000, end / 60000 % 60, end / 1000 % 60, end % 1000);
    srt.append(entry, static_cast<std::size_t>(length));
    ++count;
  }
  dir.Write(name, srt);
  return count;
}

// As the pin's frame step, under the render lock: the entry on screen. The
// old entries are seen until the new ones, never after; false after a failure.
bool FindTheEntryDue(CSubtitlePresenter& presenter, bool& sawNew) {
  std::lock_guard<std::mutex> lock(presenter.Lock());
  const PresentedFrame& frame = presenter.PresentFrame(kFileEntryMs / 2, false, FadeRules{0, 255});
  if (frame.entries.size() != 1) {
    ADD_FAILURE() << "found " << frame.entries.size() << " entries on screen";
    return false;
  }
  const Text& text = frame.entries[0].entry->text;
  if (text == T("e")) {
    // The first sight of the new entries comes as a change.
    if (!sawNew) {
      EXPECT_TRUE(frame.changed);
    }
    sawNew = true;
  } else if (text != T("old") || sawNew) {
    ADD_FAILURE() << "found " << test::Utf8(text) << (sawNew ? " after the new entries" : "");
    return false;
  }
  return true;
}

struct WorkDone {
  bool failed = false;
  long findsOfTheOld = 0;  // before the swap, so before the load returned
  long findsInHolds = 0;   // while the loading thread was held in the load
};

// The output pin and the subtitle input pin until `loaded`: finds the entry
// due, adds embedded entries, answers the loading thread's holds.
WorkDone WorkTheListUntilLoaded(CSubtitlePresenter& list, const std::atomic<bool>& loaded) {
  WorkDone done;
  bool sawNew = false;
  int embedded = 0;
  while (!loaded) {
    // A hold waiting now lasts until answered below: what runs in between
    // runs in the middle of the load.
    const long hold = g_gate.Waiting();
    if (embedded < kEmbeddedEntries) {
      SubtitleEntry entry;
      entry.start = kEmbeddedStart + static_cast<std::uint32_t>(embedded++);
      entry.end = entry.start + 1;
      entry.text = T("embedded");
      list.AddEntry(entry, std::nullopt);
    }
    if (!FindTheEntryDue(list, sawNew)) {
      done.failed = true;
      g_gate.Open();
      return done;
    }
    if (!sawNew) ++done.findsOfTheOld;
    if (hold != 0) {
      ++done.findsInHolds;
      g_gate.Answer(hold);
    }
  }
  return done;
}

TEST(ConcurrentLoadTest, TheRenderLockStaysFreeWhileALargeFileLoads) {
  CTempDirectory dir;
  const int fileEntries = WriteLargeSrt(dir, "large.srt", std::size_t{32} << 20);
  dir.Write("old.srt", "1\n00:00:00,000 --> 01:00:00,000\nold\n");
  CSubtitlePresenter list;
  ASSERT_EQ(list.LoadFile(dir.PathOf("old.srt")), 1);

  const Text path = dir.PathOf("large.srt");
  std::atomic<bool> loaded{false};
  int loadedCount = -1;
  test::SetLargeAllocationHook(HoldAtTheGate);
  std::thread loader([&] {
    test::HookLargeAllocationsOnThisThread(true);
    loadedCount = list.LoadFile(path);
    test::HookLargeAllocationsOnThisThread(false);
    loaded = true;
  });
  const WorkDone done = WorkTheListUntilLoaded(list, loaded);
  loader.join();
  test::SetLargeAllocationHook(nullptr);
  ASSERT_FALSE(done.failed);

  // The text and the entry array at least were allocated in the load.
  EXPECT_GE(g_gate.Holds(), 2);
  EXPECT_FALSE(g_gate.Stuck()) << "the render lock was held in the middle of the load";
  EXPECT_EQ(done.findsInHolds, g_gate.Holds());
  EXPECT_GT(done.findsOfTheOld, 0);
  EXPECT_EQ(loadedCount, fileEntries);
  std::lock_guard<std::mutex> lock(list.Lock());
  // The entries added during the load went with the old ones; any later
  // ones follow the file's.
  const SubtitleList& track = list.Track();
  ASSERT_GE(track.Count(), fileEntries);
  EXPECT_EQ(track.Entry(0).text, T("e"));
  EXPECT_EQ(track.Entry(fileEntries - 1).start,
            static_cast<std::uint32_t>(fileEntries - 1) * kFileEntryMs);
  for (int i = fileEntries; i < track.Count(); ++i)
    EXPECT_GE(track.Entry(i).start, kEmbeddedStart) << i;
}

}  // namespace
}  // namespace zorvi
