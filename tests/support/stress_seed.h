// The seed of a randomised stress test: ZORVI_STRESS_SEED when it is set (to
// repeat a failed run), else a fresh one. It is printed at once, so that even
// a run that crashes leaves it in the log.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <random>

namespace zorvi::test {

inline unsigned StressSeed(const char* what) {
  const char* given = std::getenv("ZORVI_STRESS_SEED");
  const unsigned seed = given != nullptr && *given != '\0'
                            ? static_cast<unsigned>(std::strtoul(given, nullptr, 10))
                            : std::random_device{}();
  std::printf("%s: seed %u (ZORVI_STRESS_SEED=%u repeats the run)\n", what, seed, seed);
  std::fflush(stdout);
  return seed;
}

}  // namespace zorvi::test
