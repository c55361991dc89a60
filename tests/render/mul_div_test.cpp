#include "render/mul_div.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <random>
#include <vector>

#if defined(_WIN32)
#include <windows.h>
#endif

namespace zorvi {
namespace {

struct MulDivCase {
  int a, b, c, expected;
};

TEST(MulDivTest, RoundsHalvesAwayFromZeroAndFlagsOverflow) {
  const MulDivCase kCases[] = {
      {480, 30, 1000, 14},  // 14.4: the default margin of a 480-line picture
      {480, 50, 1000, 24},
      {1080, 30, 1000, 32},  // 32.4
      {500, 1, 1000, 1},     // 0.5
      {-500, 1, 1000, -1},
      {1, 1, 2, 1},
      {-1, 1, 2, -1},
      {1, -1, 2, -1},
      {1, 1, -2, -1},
      {-1, -1, -2, -1},
      {-1, 1, -2, 1},
      {3, 1, 2, 2},
      {5, 1, 2, 3},
      {-5, 1, 2, -3},
      {1, 1, 3, 0},
      {2, 1, 3, 1},
      {-2, 1, 3, -1},
      {7, 0, 5, 0},
      {0, 0, 1, 0},
      {5, 5, 0, -1},
      {0, 5, 0, -1},
      {INT_MAX, INT_MAX, INT_MAX, INT_MAX},
      {INT_MAX, 2, 2, INT_MAX},
      {INT_MAX, 2, 1, -1},
      {INT_MIN, -1, 1, -1},
      {INT_MIN, 1, -1, -1},
      {INT_MIN, INT_MIN, INT_MAX, -1},
      {1000000, 1000000, 1000, 1000000000},
      {1000000, 1000000, 3, -1},
      {46341, 46341, 1, -1},  // just above 2^31
      {46340, 46340, 1, 2147395600},
      {INT_MIN, 1, 1, INT_MIN},  // fits in 32 bits: not the error value
      {INT_MIN, 1, -2, 1073741824},
      {1, INT_MIN, -2, 1073741824},
      {2, 2147483646, INT_MIN, -2},
      {1, 1073741824, INT_MIN, -1},  // -0.5
  };
  for (const MulDivCase& c : kCases) {
    EXPECT_EQ(MulDiv(c.a, c.b, c.c), c.expected) << c.a << " x " << c.b << " / " << c.c;
  }
}

#if defined(_WIN32)
// The real Win32 MulDiv is the reference: special values in every combination,
// exact halves, and random triples of every magnitude.
std::vector<int> SpecialValues() {
  std::vector<int> values = {0,    1,     2,     3,     5,     7,       10,          999,    1000,
                             1001, 46340, 46341, 65535, 65536, 1 << 30, INT_MAX - 1, INT_MAX};
  const std::size_t positives = values.size();
  for (std::size_t i = 1; i < positives; ++i) values.push_back(-values[i]);
  values.push_back(INT_MIN);
  values.push_back(INT_MIN + 1);
  return values;
}

// Wine's MulDiv negates operands in 32 bits: with a dividend of -2^31 and a
// negative divisor, or a divisor of -2^31, its sign or value comes out wrong, and
// it reports a result of -2^31 as an overflow. Those cases are pinned above.
bool WineGetsWrong(int a, int c, int exact) {
  return (a == INT_MIN && c < 0) || c == INT_MIN || exact == INT_MIN;
}

::testing::AssertionResult SameAsWin32(int a, int b, int c) {
  const int ours = MulDiv(a, b, c);
  if (WineGetsWrong(a, c, ours)) return ::testing::AssertionSuccess();
  const int system = ::MulDiv(a, b, c);
  if (ours == system) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure()
         << a << " x " << b << " / " << c << ": " << ours << ", Win32 " << system;
}

TEST(MulDivTest, AgreesWithWin32OnSpecialValues) {
  const std::vector<int> values = SpecialValues();
  for (int a : values) {
    for (int b : values) {
      for (int c : values) ASSERT_TRUE(SameAsWin32(a, b, c));
    }
  }
}

TEST(MulDivTest, AgreesWithWin32OnExactHalves) {
  std::mt19937 random(20240601);
  for (int i = 0; i < 200000; ++i) {
    const int c = 2 * static_cast<int>(random() % 50000 + 1) * (i % 2 ? 1 : -1);
    const int quotient = static_cast<int>(random() % 40000) - 20000;
    // a x 1 = c x quotient + c / 2: a tie that must round away from zero.
    const std::int64_t a = std::int64_t{c} * quotient + c / 2;
    const int b = i % 3 ? 1 : -1;
    if (a < INT_MIN || a > INT_MAX) continue;
    ASSERT_TRUE(SameAsWin32(static_cast<int>(a), b, c));
    ASSERT_TRUE(SameAsWin32(b, static_cast<int>(a), c));
  }
}

TEST(MulDivTest, AgreesWithWin32OnRandomValues) {
  std::mt19937 random(7);
  // Magnitudes of 0 to 32 bits, so small, mid-size and overflowing products all occur.
  auto draw = [&random] {
    const unsigned bits = random() % 33;
    const std::uint32_t mask = bits == 32 ? 0xFFFFFFFFu : (std::uint32_t{1} << bits) - 1;
    std::uint32_t value = static_cast<std::uint32_t>(random()) & mask;
    if (random() % 2) value = 0u - value;
    return static_cast<int>(value);
  };
  for (int i = 0; i < 1000000; ++i) {
    const int a = draw();
    const int b = draw();
    ASSERT_TRUE(SameAsWin32(a, b, draw()));
  }
}
#endif

}  // namespace
}  // namespace zorvi
