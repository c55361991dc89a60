// The presenter: what is on screen at a time (overlapping entries stacked in
// order, each with its own fade, entries at other places apart), the delay
// held once, when a frame counts as changed, and the span a frame covers.
#include "subtitle/subtitle_presenter.h"

#include <gtest/gtest.h>

#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "tests/support/test_files.h"

namespace zorvi {
namespace {

using test::T;
using test::Utf8;

// Times are in milliseconds. The start is included and the end is not, so an entry of 1000 to 2000
// is gone at 2000. Entries that leave out the fourth value share one place; 8 puts an entry at the
// top, apart from those.
struct Line {
  std::uint32_t start;
  std::uint32_t end;
  const char* text;
  std::uint8_t alignment = kAlignmentFromSettings;
};

SubtitleEntry EntryOf(const Line& line) {
  SubtitleEntry entry;
  entry.start = line.start;
  entry.end = line.end;
  entry.text = T(line.text);
  entry.alignment = line.alignment;
  return entry;
}

void Fill(CSubtitlePresenter& presenter, const std::vector<Line>& lines) {
  // Without a playback time nothing is dropped as ended, so early entries survive the filling. The
  // order of the lines matters: of two entries with equal starts, the one added later is shown
  // first.
  for (const Line& line : lines) presenter.AddEntry(EntryOf(line), std::nullopt);
}

// "text@opacity" for each entry on screen, in stacking order.
std::vector<std::string> Shown(const std::vector<PresentedEntry>& entries) {
  std::vector<std::string> shown;
  // The entry is reached through a pointer, so the strings are built while the caller still holds
  // the lock and before the list can change.
  for (const PresentedEntry& entry : entries)
    shown.push_back(Utf8(entry.entry->text) + "@" + std::to_string(entry.opacity));
  return shown;
}

TEST(SubtitlePresenterTest, ShowsEveryEntryDueInOrderWithItsOwnFade) {
  struct Case {
    const char* name;
    std::vector<Line> lines;
    std::uint32_t mediaMs;
    // 0 turns fades off, 2 allows the fade-out only, 3 allows both.
    std::int32_t fadeMode;
    // A positive delay shows entries later: media time 5500 with a delay of 5000 finds what is
    // listed at 500. At 4000 the difference is -1000, which must stay negative and not wrap to a
    // large unsigned time.
    std::int32_t delayMs;
    std::vector<std::string> shown;
  };
  // The opacities fit a linear ramp of 300 ms on either side of an entry. B from 2100, seen at
  // 2050, is 50 ms early: 255 * 250 / 300 gives 212. An entry that ended at 2000 has half its ramp
  // left at 2150, which gives 127. In one place, an entry that is over by the next one's start
  // holds back that one's fade-in until it ends; in a gap, a next entry already in its ramp
  // replaces the fade-out of the last.
  const Case kCases[] = {
      {"overlap: both, the earlier first",
       {{1000, 3000, "A"}, {2000, 4000, "B"}},
       2500,
       0,
       0,
       {"A@255", "B@255"}},
      {"overlap: before the second", {{1000, 3000, "A"}, {2000, 4000, "B"}}, 1500, 0, 0, {"A@255"}},
      {"overlap: after the first", {{1000, 3000, "A"}, {2000, 4000, "B"}}, 3500, 0, 0, {"B@255"}},
      {"a long entry under a short one that ended",
       {{0, 10000, "long"}, {2000, 3000, "short"}},
       5000,
       0,
       0,
       {"long@255"}},
      {"equal starts, other ends",
       {{1000, 2000, "A"}, {1000, 3000, "B"}},
       1500,
       0,
       0,
       {"B@255", "A@255"}},
      {"equal times merge", {{1000, 2000, "A"}, {1000, 2000, "B"}}, 1500, 0, 0, {"A\nB@255"}},
      {"empty end never shows", {{1000, 1000, "A"}, {500, 2000, "B"}}, 1000, 3, 0, {"B@255"}},
      // Fades: a line followed by the next one at its place hands over.
      {"next line waits for the one before",
       {{1000, 2000, "A"}, {2000, 3000, "B"}},
       1900,
       3,
       0,
       {"A@255"}},
      {"the line before goes when the next comes",
       {{1000, 2000, "A"}, {2000, 3000, "B"}},
       2100,
       3,
       0,
       {"B@255"}},
      {"in a gap the next one fades in",
       {{1000, 2000, "A"}, {2100, 3000, "B"}},
       2050,
       3,
       0,
       {"B@212"}},
      {"in a long gap the last one fades out",
       {{1000, 2000, "A"}, {3000, 4000, "B"}},
       2150,
       3,
       0,
       {"A@127"}},
      {"an overlapping line fades out over the one that stays",
       {{1000, 3000, "A"}, {1500, 2000, "B"}},
       2150,
       3,
       0,
       {"A@255", "B@127"}},
      {"an overlapping line fades in over the one on screen",
       {{1000, 3000, "A"}, {2000, 2500, "B"}},
       1850,
       3,
       0,
       {"A@255", "B@127"}},
      {"fade-out only: the fade-in zone shows in full", {{1000, 2000, "A"}}, 850, 2, 0, {"A@255"}},
      {"fades off: nothing before the start", {{1000, 2000, "A"}}, 850, 0, 0, {}},
      // Other places neither wait nor stack.
      {"a sign at the top beside the line",
       {{1000, 2000, "line"}, {1500, 2500, "sign", 8}},
       1800,
       0,
       0,
       {"line@255", "sign@255"}},
      {"a sign at the top fades in while the line is up",
       {{1000, 2000, "line"}, {2100, 3000, "sign", 8}},
       1900,
       3,
       0,
       {"line@255", "sign@85"}},
      // The delay: the entry of 0 to 1 s with +5 s shows 5 to 6 s, not before.
      {"positive delay: not before", {{0, 1000, "A"}}, 4000, 0, 5000, {}},
      {"positive delay: shown late", {{0, 1000, "A"}}, 5500, 0, 5000, {"A@255"}},
      {"positive delay: gone after", {{0, 1000, "A"}}, 6000, 0, 5000, {}},
      {"positive delay: fades in before its delayed start",
       {{0, 1000, "A"}},
       4800,
       3,
       5000,
       {"A@85"}},
      {"negative delay", {{10000, 12500, "A"}}, 9500, 0, -1000, {"A@255"}},
      {"negative delay: gone at the delayed end", {{10000, 12500, "A"}}, 11500, 0, -1000, {}},
  };
  for (const Case& c : kCases) {
    CSubtitlePresenter presenter;
    Fill(presenter, c.lines);
    // Set after the filling, the delay still has to move the entries that are already there.
    presenter.SetDelayMs(c.delayMs);
    std::lock_guard<std::mutex> lock(presenter.Lock());
    // The frame is a reference, so it is read under the lock taken above. Filling and setting the
    // delay come earlier, while the mutex is free.
    const PresentedFrame& frame =
        presenter.PresentFrame(c.mediaMs, true, FadeRules{c.fadeMode, 255});
    EXPECT_EQ(Shown(frame.entries), c.shown) << c.name;
  }
}

// Lists without overlaps, where one entry is on screen at a time: the
// presenter shows exactly what the single-entry rule of the track finds.
TEST(SubtitlePresenterTest, WithoutOverlapsShowsWhatTheSingleEntryRuleFinds) {
  // A fixed seed gives the same lists on each run, so a failure can be repeated.
  std::mt19937 random(20261218);
  for (int round = 0; round < 50; ++round) {
    CSubtitlePresenter presenter;
    std::uint32_t at = random() % 500;
    for (int i = 0; i < 40; ++i) {
      const std::uint32_t length = 1 + random() % 1500;
      presenter.AddEntry(EntryOf({at, at + length, "e"}), std::nullopt);
      // Gaps of 0 to 699 ms give neighbours that touch, gaps where a fade-out and the next fade-in
      // compete, and gaps wide enough for a blank stretch between the two.
      at += length + random() % 700;
    }
    std::lock_guard<std::mutex> lock(presenter.Lock());
    // Running 400 ms past the last gap takes in the whole fade-out of the last entry and the blank
    // after it.
    for (std::uint32_t t = 0; t < at + 400; t += 7) {
      for (const std::int32_t mode : {0, 1, 2, 3}) {
        std::vector<PresentedEntry> due;
        presenter.FindDueAt(t, FadeRules{mode, 255}, due);
        // The track is given a window and not the mode, so modes 1 to 3 all open both fade zones
        // here. AllowedFade below then applies the mode to the fade that was found.
        const EntryMatch match = presenter.Track().FindEntryAt(t, mode != 0 ? kFadeLengthMs : 0);
        ASSERT_LE(due.size(), 1u) << t;
        ASSERT_EQ(due.empty(), match.index < 0) << "at " << t << " mode " << mode;
        if (due.empty()) continue;
        // Compared by address, because the entries all have the same text.
        EXPECT_EQ(due[0].entry, &presenter.Track().Entry(match.index)) << t;
        EXPECT_EQ(due[0].fade, AllowedFade(match.fade, mode)) << t;
      }
    }
  }
}

// Each frame is measured against the one presented before it, so the calls build on each other and
// their order matters.
TEST(SubtitlePresenterTest, AFrameChangesWhenWhatIsOnScreenDoes) {
  CSubtitlePresenter presenter;
  Fill(presenter, {{1000, 2000, "A"}, {1500, 3000, "B"}});
  const FadeRules rules{0, 255};
  const auto changedAt = [&](std::uint32_t t) {
    // Locking for each call leaves the mutex free for AddEntry and Clear between the checks. The
    // flag is returned by value, so nothing of the frame is read after the lock is released.
    std::lock_guard<std::mutex> lock(presenter.Lock());
    return presenter.PresentFrame(t, false, rules).changed;
  };
  EXPECT_TRUE(changedAt(1100)) << "the first frame always draws";
  EXPECT_FALSE(changedAt(1200));
  EXPECT_TRUE(changedAt(1600)) << "B joins A";
  EXPECT_FALSE(changedAt(1700));
  // The times and place are those of B, so the text merges into B. The next check asks for 1700
  // again, which leaves the merged text as the only difference.
  presenter.AddEntry(EntryOf({1500, 3000, "more"}), std::nullopt);
  EXPECT_TRUE(changedAt(1700)) << "a line merged into an entry on screen";
  EXPECT_FALSE(changedAt(1750));
  presenter.AddEntry(EntryOf({8000, 9000, "later"}), std::nullopt);
  EXPECT_FALSE(changedAt(1800)) << "an entry elsewhere changes nothing on screen";
  presenter.AddEntry(EntryOf({9000, 9500, "N"}), 2500u);  // running at 2.5 s: A has ended
  // 1800 lies before A's end, so A would still be on screen had it not been dropped; now B stands
  // alone.
  EXPECT_TRUE(changedAt(1800)) << "an entry on screen was dropped";
  {
    std::lock_guard<std::mutex> lock(presenter.Lock());
    // B with its merged line, the later entry and N.
    EXPECT_EQ(presenter.Track().Count(), 3);
    presenter.Invalidate();
  }
  EXPECT_TRUE(changedAt(1800)) << "made void";
  presenter.Clear();
  EXPECT_TRUE(changedAt(1800)) << "cleared";
  // The frame before was already empty and is now the one to compare with, so a second empty frame
  // is no change.
  EXPECT_FALSE(changedAt(1850));
}

// A merge that adds nothing (an entry full to its ceiling) draws nothing again.
TEST(SubtitlePresenterTest, AFullEntryGainsNothingToDraw) {
  CSubtitlePresenter presenter;
  const std::string line(100, 'x');
  // The first add makes the entry and the others merge into it. Together they offer 10000
  // characters besides the line breaks, and the test relies on the ceiling being reached within
  // them.
  for (int i = 0; i < 100; ++i)
    presenter.AddEntry(EntryOf({1000, 2000, line.c_str()}), std::nullopt);
  std::lock_guard<std::mutex> lock(presenter.Lock());
  EXPECT_TRUE(presenter.PresentFrame(1500, false, FadeRules{}).changed);
  // The mutex is freed for AddEntry and taken again afterwards, because the guard unlocks it at
  // the end of the scope and must find it held.
  presenter.Lock().unlock();
  presenter.AddEntry(EntryOf({1000, 2000, line.c_str()}), std::nullopt);
  presenter.Lock().lock();
  EXPECT_FALSE(presenter.PresentFrame(1550, false, FadeRules{}).changed);
}

// Spans in 100 ns units, media time.
constexpr std::int64_t kMs = kUnitsPerMs;

TEST(SubtitlePresenterTest, AnEntrySetShownWithoutFadesSpansItsOwnTimes) {
  struct Step {
    std::uint32_t mediaMs;
    std::int64_t start;  // of the frame made then
    std::int64_t stop;
  };
  struct Case {
    const char* name;
    std::vector<Line> lines;
    std::int32_t fadeMode;
    std::int32_t delayMs;
    bool running;
    std::vector<Step> steps;
  };
  // With fades off and the clock running, a new picture spans its entries' times: A alone lasts
  // from 1000 until B comes at 2000, both last until A ends at 3000, and B alone then starts at
  // its own 2000, before the previous stop. The same picture asked for again runs on from the
  // previous stop: after 12500 comes 12500 to 12550. Paused or fading frames ignore the entry
  // times and follow each other one frame length at a time.
  const Case kCases[] = {
      {"one entry",
       {{10000, 12500, "A"}},
       0,
       0,
       true,
       {{10020, 10000 * kMs, 12500 * kMs}, {10030, 12500 * kMs, 12550 * kMs}}},
      {"overlapping entries: until the next one comes, then until the first ends",
       {{1000, 3000, "A"}, {2000, 4000, "B"}},
       0,
       0,
       true,
       {{1200, 1000 * kMs, 2000 * kMs},
        {2000, 2000 * kMs, 3000 * kMs},
        {3000, 2000 * kMs, 4000 * kMs}}},
      {"with a delay", {{1000, 2000, "A"}}, 0, 1500, true, {{2600, 2500 * kMs, 3500 * kMs}}},
      {"paused: on the grid",
       {{1000, 2000, "A"}},
       0,
       0,
       false,
       {{1200, kFrameUnits, 2 * kFrameUnits}, {1250, 2 * kFrameUnits, 3 * kFrameUnits}}},
      {"fading: on the grid",
       {{1000, 2000, "A"}},
       3,
       0,
       true,
       {{900, kFrameUnits, 2 * kFrameUnits}}},
      // A line with fades on, selected while inside: its own times, up to its
      // end, not to the next line's fade zone, since the next line waits.
      {"fades on, the next line waits",
       {{1000, 2000, "A"}, {2100, 3000, "B"}},
       3,
       0,
       true,
       {{1500, 1000 * kMs, 2000 * kMs}}},
  };
  for (const Case& c : kCases) {
    CSubtitlePresenter presenter;
    Fill(presenter, c.lines);
    presenter.SetDelayMs(c.delayMs);
    std::lock_guard<std::mutex> lock(presenter.Lock());
    // The steps of a case share one presenter, since a span can depend on the frame before it.
    for (const Step& step : c.steps) {
      const PresentedFrame& frame =
          presenter.PresentFrame(step.mediaMs, c.running, FadeRules{c.fadeMode, 255});
      EXPECT_EQ(frame.start, step.start) << c.name << " at " << step.mediaMs;
      EXPECT_EQ(frame.stop, step.stop) << c.name << " at " << step.mediaMs;
    }
  }
}

TEST(SubtitlePresenterTest, RestartRunsTheFramesOnFromTheSegment) {
  CSubtitlePresenter presenter;
  std::lock_guard<std::mutex> lock(presenter.Lock());
  presenter.Restart(60000 * kMs);
  const PresentedFrame& frame = presenter.PresentFrame(60000, false, FadeRules{});
  // The first frame on the grid starts one frame length after the restart point, just as it starts
  // at one frame length, not 0, without a restart.
  EXPECT_EQ(frame.start, 60000 * kMs + kFrameUnits);
  EXPECT_EQ(frame.stop, 60000 * kMs + 2 * kFrameUnits);
  EXPECT_TRUE(frame.changed);
}

// Entries added while running go once their delayed end has passed.
TEST(SubtitlePresenterTest, PruningFollowsTheDelay) {
  CSubtitlePresenter presenter;
  presenter.SetDelayMs(1500);
  Fill(presenter, {{1000, 2000, "A"}});
  presenter.AddEntry(EntryOf({5000, 6000, "B"}), 3400u);  // A shows until 3.5 s
  // A's delayed end is 2000 + 1500 = 3500, and the end is excluded, so A counts as ended at
  // exactly this time. B and C remain.
  presenter.AddEntry(EntryOf({7000, 8000, "C"}), 3500u);
  std::lock_guard<std::mutex> lock(presenter.Lock());
  ASSERT_EQ(presenter.Track().Count(), 2);
  EXPECT_EQ(Utf8(presenter.Track().Entry(0).text), "B");
}

// The question of those who draw on their own: copies, with their fades.
TEST(SubtitlePresenterTest, CopiesWhatIsDueForOthersToDraw) {
  CSubtitlePresenter presenter;
  Fill(presenter, {{1000, 3000, "A"}, {2000, 2500, "B", 8}});
  // No lock is taken here: the result holds copies, which can be read without it.
  const std::vector<DueCopy> due = presenter.CopyDueAt(2600, FadeRules{3, 200});
  ASSERT_EQ(due.size(), 2u);
  EXPECT_EQ(Utf8(due[0].entry.text), "A");
  EXPECT_EQ(due[0].opacity, 200);
  EXPECT_EQ(Utf8(due[1].entry.text), "B");
  EXPECT_EQ(due[1].entry.alignment, 8);
  EXPECT_EQ(due[1].fade, kFadeOut);
  // B ended 100 ms ago, so two thirds of the ramp are left, scaled to the full opacity of 200 and
  // not 255: 200 * 200 / 300 gives 133.
  EXPECT_EQ(due[1].opacity, 133);
}

}  // namespace
}  // namespace zorvi
