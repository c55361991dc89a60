// Memory running out at any allocation of a load: the load fails as a whole
// (no entry, the selection invalid) or, where the allocation was only an
// economy, succeeds in full; no exception leaves it. The global allocator of
// this executable fails every allocation from the n-th on, for n = 0, 1, 2...
// until a load goes through without meeting a failure.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <string>

#include "platform/platform.h"
#include "subtitle/embedded_text.h"
#include "subtitle/subtitle_list.h"
#include "subtitle/text_decoding.h"
#include "tests/support/test_files.h"

namespace {

// Allocations still allowed before they fail; negative: none fails.
std::atomic<long> g_allowed{-1};
std::atomic<bool> g_failed{false};

void* Allocate(std::size_t size) {
  if (g_allowed.load() >= 0 && g_allowed.fetch_sub(1) <= 0) {
    g_failed = true;
    throw std::bad_alloc();
  }
  if (void* block = std::malloc(size != 0 ? size : 1)) return block;
  throw std::bad_alloc();
}

}  // namespace

void* operator new(std::size_t size) { return Allocate(size); }
void* operator new[](std::size_t size) { return Allocate(size); }
void operator delete(void* block) noexcept { std::free(block); }
void operator delete[](void* block) noexcept { std::free(block); }
void operator delete(void* block, std::size_t) noexcept { std::free(block); }
void operator delete[](void* block, std::size_t) noexcept { std::free(block); }

namespace zorvi {
namespace {

using test::DataPath;
using test::T;

// Runs `operation` with allocations failing from number `allowed` on; true
// when one of them failed.
template <typename Operation>
bool RunFailingFrom(long allowed, Operation operation) {
  g_failed = false;
  g_allowed = allowed;
  operation();
  g_allowed = -1;
  return g_failed;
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
      list.SetCurrentIndex(1);
      int count = -1;
      const bool failed = RunFailingFrom(allowed, [&] { count = list.LoadFile(path); });
      EXPECT_EQ(list.CurrentIndex(), kSelectionInvalid) << "failing from " << allowed;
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

TEST(AllocationFailureTest, AnEmbeddedSampleWithoutMemoryGivesNoText) {
  const std::string sample = "1,0,Default,,0,0,0,,{\\c&H0000FF&}Hi\\NThere";
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(sample.data());
  std::int32_t colour = kNoColour;
  const Text expected = EmbeddedSampleText(bytes, sample.size(), true, 9, colour);
  ASSERT_FALSE(expected.empty());
  for (long allowed = 0;; ++allowed) {
    Text text;
    const bool failed = RunFailingFrom(
        allowed, [&] { text = EmbeddedSampleText(bytes, sample.size(), true, 9, colour); });
    if (!failed) {
      EXPECT_EQ(text, expected);
      break;
    }
    EXPECT_TRUE(text.empty()) << "failing from " << allowed;
  }
}

}  // namespace
}  // namespace zorvi
