// The timeline of a stream against a plain model of its rules (linear
// searches, removal one by one from the last entry): streams in order, in
// reverse, with equal starts, dropping while out of order, on top of the
// entries of a file, and random streams whose seed is printed
// (ZORVI_TIMELINE_SEED=n repeats one).
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "subtitle/due_entries.h"
#include "subtitle/subtitle_list.h"
#include "tests/support/test_files.h"
#include "tests/support/timeline_model.h"

namespace zorvi {
namespace {

using test::T;
using test::Utf8;

using CFakePlayback = test::CManualPlayback;
using CModel = test::CTimelineModel;

SubtitleEntry MakeEntry(std::uint32_t start, std::uint32_t end, const std::string& text) {
  SubtitleEntry entry;
  entry.start = start;
  entry.end = end;
  entry.text = T(text);
  return entry;
}

SubtitleEntry MakeEntry(std::uint32_t start, std::uint32_t end, int number) {
  return MakeEntry(start, end, "e" + std::to_string(number));
}

// The entries due at t with window w, as indices into the list.
std::vector<CModel::Due> DueOf(const SubtitleList& list, std::int64_t t, std::uint32_t w) {
  std::vector<DueEntry> due;
  FindDueEntries(list, t, w, due);
  std::vector<CModel::Due> indices;
  for (const DueEntry& entry : due) {
    int index = 0;
    while (index < list.Count() && &list.Entry(index) != entry.entry) ++index;
    indices.push_back({static_cast<std::size_t>(index), entry.zone});
  }
  return indices;
}

// Every entry in its place, and the entry due and all entries due at the
// starts, ends and the times between of each entry, with and without a fade
// window.
void ExpectSame(SubtitleList& list, CModel& model, const std::string& where) {
  ASSERT_EQ(list.Count(), static_cast<int>(model.entries.size())) << where;
  std::vector<std::uint32_t> times = {0, 0xFFFFFFFFu};
  for (std::size_t i = 0; i < model.entries.size(); ++i) {
    const SubtitleEntry& entry = list.Entry(static_cast<int>(i));
    ASSERT_EQ(entry.start, model.entries[i].start) << where << ", entry " << i;
    ASSERT_EQ(entry.end, model.entries[i].end) << where << ", entry " << i;
    ASSERT_EQ(Utf8(entry.text), Utf8(model.entries[i].text)) << where << ", entry " << i;
    for (const std::uint32_t t : {entry.start, entry.end, entry.start / 2 + entry.end / 2})
      for (const std::uint32_t d : {0u, 1u}) times.push_back(t - d);
  }
  for (const std::uint32_t t : times) {
    for (const std::uint32_t w : {0u, 300u}) {
      const EntryMatch found = list.FindEntryAt(t, w);
      const EntryMatch expected = model.FindEntryAt(t, w);
      ASSERT_EQ(found.index, expected.index) << where << ", at " << t << " window " << w;
      ASSERT_EQ(found.fade, expected.fade) << where << ", at " << t << " window " << w;
      const std::vector<CModel::Due> due = DueOf(list, t, w);
      const std::vector<CModel::Due> wanted = model.DueAt(t, w);
      ASSERT_EQ(due.size(), wanted.size()) << where << ", at " << t << " window " << w;
      for (std::size_t i = 0; i < due.size(); ++i) {
        ASSERT_EQ(due[i].index, wanted[i].index) << where << ", at " << t << ", due " << i;
        ASSERT_EQ(due[i].zone, wanted[i].zone) << where << ", at " << t << ", due " << i;
      }
    }
  }
}

// One stream fed to both, dropping what ended while the clock runs.
struct CStream {
  CFakePlayback playback;
  SubtitleList list;
  CModel model;

  void Add(const SubtitleEntry& entry, const std::string& where) {
    if (playback.running) list.DropEndedBy(playback.now);
    list.AddEntry(entry);
    model.AddEntry(entry, playback);
    ExpectSame(list, model, where);
  }
};

TEST(SubtitleTimelineTest, StreamsOfEachShapeMatchTheRules) {
  constexpr int kSamples = 300;
  struct Case {
    const char* name;
    std::function<SubtitleEntry(int)> sample;
    bool running;  // with the clock at the start of the sample before
  };
  const Case kCases[] = {
      {"in order", [](int n) { return MakeEntry(n * 1000u, n * 1000u + 1500u, n); }, true},
      {"reverse",
       [](int n) { return MakeEntry((kSamples - n) * 1000u, (kSamples - n) * 1000u + 800u, n); },
       false},
      // Reverse while running: the clock goes back with the samples, and
      // nothing that was added ahead of it has ended yet.
      {"reverse, running", [](int n) { return MakeEntry((kSamples - n) * 100u, 1000000u - n, n); },
       true},
      // Equal starts: each new one before the others, unless it repeats the
      // first one's times and merges.
      {"equal starts",
       [](int n) { return MakeEntry(5000, 5001u + static_cast<std::uint32_t>(n % 7), n); }, false},
      {"equal starts and ends", [](int n) { return MakeEntry(5000, 6000, n); }, false},
      {"front and back by turns",
       [](int n) {
         const std::uint32_t start = n % 2 == 0 ? 500000u + n * 10u : 500000u - n * 10u;
         return MakeEntry(start, start + 2000u, n);
       },
       true},
      // Long entries among short ones: the drop must find ended entries
      // behind ones that go on.
      {"long and short out of order",
       [](int n) {
         const std::uint32_t start = static_cast<std::uint32_t>((n * 7919) % 100) * 1000u;
         return MakeEntry(start, start + (n % 5 == 0 ? 90000u : 300u), n);
       },
       true},
      {"empty and backward times",
       [](int n) { return MakeEntry(n * 10u, n % 3 == 0 ? n * 10u : n * 5u, n); }, true},
  };
  for (const Case& c : kCases) {
    CStream stream;
    for (int n = 0; n < kSamples; ++n) {
      const SubtitleEntry entry = c.sample(n);
      stream.playback.running = c.running;
      // The sample before starts now.
      stream.Add(entry, std::string(c.name) + ", sample " + std::to_string(n));
      if (HasFatalFailure()) return;
      stream.playback.now = entry.start;
    }
  }
}

// Random streams over few distinct times, so that starts tie, entries merge,
// the clock runs, pauses and goes back, and now and then
// a file's entries are parsed first and a stream adds to them.
void RunRandomStream(std::uint32_t seed) {
  std::mt19937 random(seed);
  const auto below = [&random](std::uint32_t n) {
    return static_cast<std::uint32_t>(random() % n);
  };
  CStream stream;
  const std::uint32_t span = 50 + below(5000);
  for (int n = 0; n < 2000; ++n) {
    const std::uint32_t roll = below(100);
    if (roll < 2) {
      stream.list.Clear();
      stream.model = CModel();
    } else if (roll < 4) {
      const char* file =
          "1\n00:00:01,000 --> 00:00:03,000\nf1\n\n2\n00:00:00,500 --> 00:00:02,000\nf2\n\n"
          "3\n00:00:01,000 --> 00:00:01,500\nf3\n";
      ASSERT_EQ(stream.list.ParseText(T(file), SubtitleFileKind::kSrt), 3);
      // Sorted by start, equal starts in file order.
      stream.model = CModel();
      stream.model.entries = {MakeEntry(500, 2000, "f2"), MakeEntry(1000, 3000, "f1"),
                              MakeEntry(1000, 1500, "f3")};
    } else if (roll < 8) {
      // A line at the top now and then: entries at other places neither
      // merge nor stack with those at the bottom.
      SubtitleEntry sign = MakeEntry(below(span), below(span), n);
      sign.end = sign.start + below(span / 4 + 1);
      sign.alignment = 8;
      stream.Add(sign, "sign " + std::to_string(n));
      if (::testing::Test::HasFatalFailure()) return;
    } else if (roll < 25) {
      stream.playback.running = !stream.playback.running;
    } else if (roll < 40) {
      stream.playback.now = below(span + 100);
    } else {
      const std::uint32_t start = below(span);
      const std::uint32_t end = below(10) == 0 ? start - below(50) : start + below(span / 4 + 1);
      stream.Add(MakeEntry(start, end, n), "sample " + std::to_string(n));
      if (::testing::Test::HasFatalFailure()) return;
    }
  }
  ExpectSame(stream.list, stream.model, "at the end");
}

TEST(SubtitleTimelineTest, RandomStreamsMatchTheRules) {
  std::vector<std::uint32_t> seeds;
  if (const char* given = std::getenv("ZORVI_TIMELINE_SEED")) {
    seeds.push_back(static_cast<std::uint32_t>(std::strtoul(given, nullptr, 10)));
  } else {
    std::random_device device;
    for (int i = 0; i < 20; ++i) seeds.push_back(device());
  }
  for (const std::uint32_t seed : seeds) {
    std::printf("random stream, ZORVI_TIMELINE_SEED=%u\n", seed);
    SCOPED_TRACE("ZORVI_TIMELINE_SEED=" + std::to_string(seed));
    RunRandomStream(seed);
    if (HasFatalFailure()) return;
  }
}

// Far more entries than a test of the rules needs, in the order that made
// the old list slowest: the tree must stay shallow enough for its recursion.
TEST(SubtitleTimelineTest, ManyEntriesInReverseAreFoundAndDropped) {
  constexpr std::uint32_t kCount = 200000;
  SubtitleList list;
  for (std::uint32_t i = 0; i < kCount; ++i)
    list.AddEntry(MakeEntry((kCount - i) * 10u, (kCount - i) * 10u + 5u, static_cast<int>(i)));
  ASSERT_EQ(list.Count(), static_cast<int>(kCount));
  for (std::uint32_t i = 0; i < kCount; i += 997) {
    EXPECT_EQ(list.FindEntryAt((i + 1) * 10u, 0).index, static_cast<int>(i));
    EXPECT_EQ(Utf8(list.Entry(static_cast<int>(i)).text), "e" + std::to_string(kCount - 1 - i));
  }
  // Half of them have ended.
  EXPECT_EQ(list.DropEndedBy(kCount * 5u + 5u), kCount / 2);
  list.AddEntry(MakeEntry(0xFFFFFF00u, 0xFFFFFFFFu, "last"));
  ASSERT_EQ(list.Count(), static_cast<int>(kCount / 2 + 1));
  EXPECT_EQ(list.Entry(0).start, kCount * 5u + 10u);
  EXPECT_EQ(Utf8(list.Entry(static_cast<int>(kCount / 2)).text), "last");
}

}  // namespace
}  // namespace zorvi
