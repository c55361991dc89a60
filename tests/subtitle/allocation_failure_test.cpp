// Memory running out at any allocation of a load: the load fails as a whole
// (no entry, the selection invalid) or, where the allocation was only an
// economy, succeeds in full; no exception leaves it. The global allocator of
// this executable (failing_operator_new.cpp) fails every allocation from the
// n-th on, for n = 0, 1, 2... until a load goes through without meeting a
// failure.
#include <gtest/gtest.h>

#include <mutex>
#include <new>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "subtitle/bounded_text.h"
#include "subtitle/embedded_text.h"
#include "subtitle/subtitle_list.h"
#include "subtitle/text_decoding.h"
#include "tests/support/allocation_failure.h"
#include "tests/support/test_files.h"

namespace zorvi {
namespace {

using test::DataPath;
using test::T;

// Runs `operation` with allocations failing from number `allowed` on; true
// when one of them failed.
template <typename Operation>
bool RunFailingFrom(long allowed, Operation operation) {
  test::FailAllocationsHere(allowed);
  operation();
  test::StopFailingAllocations();
  return test::FailedAllocations() > 0;
}

TEST(AllocationFailureTest, ALoadFailsAsAWholeOrSucceedsInFull) {
#if !defined(_WIN32)
  platform::SetLegacyCharset("GBK");
#endif
  // Each decoding path and both readers; gbk.srt is no UTF-8 and goes through the code page.
  for (const char* name : {"utf8_plain.srt", "utf16le_bom.srt", "utf8_bom.srt", "gbk.srt", "v4.ssa",
                           "styles_v4plus.ass"}) {
    SCOPED_TRACE(name);
    const Text path = DataPath(name);
    SubtitleList reference;
    const int expected = reference.LoadFile(path);
    ASSERT_GT(expected, 0);
    for (long allowed = 0;; ++allowed) {
      SubtitleList list;
      ASSERT_EQ(list.LoadFile(DataPath("v4.ssa")), 3);  // a list that had entries before
      int count = -1;
      const bool failed = RunFailingFrom(allowed, [&] { count = list.LoadFile(path); });
      EXPECT_EQ(list.Count(), count) << "failing from " << allowed;
      if (!failed) {
        EXPECT_EQ(count, expected);
        break;
      }
      if (count != 0) {
        // Only an economy failed: every entry is there, as without the failure.
        ASSERT_EQ(count, expected) << "failing from " << allowed;
        for (int i = 0; i < count; ++i) EXPECT_EQ(list.Entry(i).text, reference.Entry(i).text);
      }
    }
  }
}

// The input pin refuses such a sample (E_OUTOFMEMORY): the text either comes
// whole or not at all, as std::bad_alloc.
TEST(AllocationFailureTest, AnEmbeddedSampleWithoutMemoryThrowsBadAlloc) {
  const std::string sample = "1,0,Default,,0,0,0,,{\\c&H0000FF&}Hi\\NThere";
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(sample.data());
  std::int32_t colour = kNoColour;
  const Text expected = EmbeddedSampleText(bytes, sample.size(), true, 9, colour);
  ASSERT_FALSE(expected.empty());
  for (long allowed = 0;; ++allowed) {
    Text text;
    bool threw = false;
    const bool failed = RunFailingFrom(allowed, [&] {
      try {
        text = EmbeddedSampleText(bytes, sample.size(), true, 9, colour);
      } catch (const std::bad_alloc&) {
        threw = true;
      }
    });
    if (!failed) {
      EXPECT_FALSE(threw);
      EXPECT_EQ(text, expected);
      break;
    }
    EXPECT_TRUE(threw) << "failing from " << allowed;
    EXPECT_TRUE(text.empty()) << "failing from " << allowed;
  }
}

// Two entries of the same times merge into one text: without memory the text
// stays as it was, whole, with no line break left behind.
TEST(AllocationFailureTest, AMergeWithoutMemoryLeavesTheTextAsItWas) {
  const Text before(15, TextUnit{'a'});
  const Text line(40, TextUnit{'b'});
  for (long allowed = 0;; ++allowed) {
    Text text = before;
    bool threw = false;
    const bool failed = RunFailingFrom(allowed, [&] {
      try {
        AppendLineBounded(text, line);
      } catch (const std::bad_alloc&) {
        threw = true;
      }
    });
    if (!failed) {
      EXPECT_EQ(text, before + ZT("\n") + line);
      break;
    }
    EXPECT_TRUE(threw);
    EXPECT_EQ(text, before) << "failing from " << allowed;
  }
}

// An entry of an embedded stream added while memory runs out is in the list
// whole, or the list is as it was; found by its start either way.
TEST(AllocationFailureTest, AnEntryAddedWithoutMemoryIsAddedWholeOrNotAtAll) {
  for (long allowed = 0;; ++allowed) {
    SubtitleList list;
    std::vector<SubtitleEntry> added;
    bool failed = false;
    for (std::uint32_t i = 0; i < 64 && !failed; ++i) {
      SubtitleEntry entry;
      entry.start = 1000 * (64 - i);  // each before the others: inserted at the front
      entry.end = entry.start + 500;
      entry.text = T("Entry " + std::to_string(i) + " with a text beyond the short buffer");
      bool threw = false;
      failed = RunFailingFrom(allowed, [&] {
        try {
          list.AddEntry(entry);
        } catch (const std::bad_alloc&) {
          threw = true;
        }
      });
      if (!threw) added.insert(added.begin(), entry);
      ASSERT_EQ(threw, failed) << "failing from " << allowed;
      ASSERT_EQ(list.Count(), static_cast<int>(added.size())) << "failing from " << allowed;
      for (int k = 0; k < list.Count(); ++k) {
        EXPECT_EQ(list.Entry(k).text, added[static_cast<std::size_t>(k)].text);
        EXPECT_EQ(list.FindEntryAt(added[static_cast<std::size_t>(k)].start, 0).index, k);
      }
    }
    if (!failed) break;
  }
}

// A stream adding to the entries of a file moves them all into its tree
// first: without memory for that, the file's entries stay where and as they
// were, and the entry is not added.
TEST(AllocationFailureTest, AStreamAddingToAFileKeepsTheFileWholeWithoutMemory) {
  std::vector<Text> fileTexts;
  {
    SubtitleList reference;
    ASSERT_GT(reference.LoadFile(DataPath("v4.ssa")), 0);
    for (int i = 0; i < reference.Count(); ++i) fileTexts.push_back(reference.Entry(i).text);
  }
  SubtitleEntry entry;
  entry.start = 1;  // before every entry of the file
  entry.end = 2;
  entry.text = T("An entry of the stream, beyond the short buffer");
  for (long allowed = 0;; ++allowed) {
    SubtitleList list;
    ASSERT_EQ(list.LoadFile(DataPath("v4.ssa")), static_cast<int>(fileTexts.size()));
    bool threw = false;
    const bool failed = RunFailingFrom(allowed, [&] {
      try {
        list.AddEntry(entry);
      } catch (const std::bad_alloc&) {
        threw = true;
      }
    });
    ASSERT_EQ(threw, failed) << "failing from " << allowed;
    std::vector<Text> expected = fileTexts;
    if (!threw) expected.insert(expected.begin(), entry.text);
    ASSERT_EQ(list.Count(), static_cast<int>(expected.size())) << "failing from " << allowed;
    for (int k = 0; k < list.Count(); ++k) {
      EXPECT_EQ(list.Entry(k).text, expected[static_cast<std::size_t>(k)])
          << "failing from " << allowed;
      EXPECT_EQ(list.FindEntryAt(list.Entry(k).start, 0).index, k) << "failing from " << allowed;
    }
    if (!failed) break;
  }
}

}  // namespace
}  // namespace zorvi
