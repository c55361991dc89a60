// The delay's clock and its text: the clock never wraps, however far the
// delay reaches past either end of the millisecond range.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

#include "subtitle/subtitle_delay.h"
#include "tests/support/test_files.h"

namespace zorvi::test {
namespace {

// The clock is the media time minus the delay in signed 64-bit arithmetic: 11500 less 1500 gives
// 10000, and 0 less 600000 stays at -600000. At the top it is held: kTop - 100 with a delay of
// -500 would pass the 32-bit range, so kTop comes back.
TEST(SubtitleDelay, ClockIsTheMediaTimeLessTheDelayHeldAtTheTop) {
  constexpr std::uint32_t kTop = std::numeric_limits<std::uint32_t>::max();
  struct Case {
    std::uint32_t mediaMs;
    std::int32_t delayMs;
    std::int64_t clockMs;
  };
  const Case cases[] = {
      {10000, 0, 10000},        {11500, 1500, 10000},          {9000, -1000, 10000},
      {1000, 1500, -500},       {0, 600000, -600000},          {0, -500, 500},
      {kTop - 100, -500, kTop}, {kTop, 600000, kTop - 600000},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SubtitleClockMs(c.mediaMs, c.delayMs), c.clockMs) << c.mediaMs << " " << c.delayMs;
  }
}

TEST(SubtitleDelay, HeldWithinTenMinutes) {
  EXPECT_EQ(ClampSubtitleDelay(600500), 600000);
  // This value needs 64 bits. Narrowed to 32 bits before the clamp, it would become 0 and hide the
  // error.
  EXPECT_EQ(ClampSubtitleDelay(-std::int64_t{1} << 40), -600000);
  EXPECT_EQ(ClampSubtitleDelay(-1500), -1500);
}

TEST(SubtitleDelay, TextIsSignedSecondsWithOneDecimal) {
  struct Case {
    std::int32_t delayMs;
    const char* text;
  };
  // Rounded to the nearest tenth: 12345 gives +12.3, and -50 gives -0.1. What rounds to zero, like
  // 49, carries no sign.
  const Case cases[] = {{0, "0.0"},         {500, "+0.5"},      {1500, "+1.5"}, {-1000, "-1.0"},
                        {-500, "-0.5"},     {49, "0.0"},        {-50, "-0.1"},  {12345, "+12.3"},
                        {600000, "+600.0"}, {-600000, "-600.0"}};
  for (const Case& c : cases) EXPECT_EQ(FormatDelaySeconds(c.delayMs), T(c.text)) << c.delayMs;
}

}  // namespace
}  // namespace zorvi::test
