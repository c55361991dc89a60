// CPU time of the calling thread, for the benchmarks that print figures: the
// other processes of a busy machine count far less than in the time on the
// wall.
#pragma once

#include <ctime>

namespace zorvi::bench {

inline double ThreadMs() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

}  // namespace zorvi::bench
