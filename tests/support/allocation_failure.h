// Allocations that fail on demand. A test executable that compiles
// failing_operator_new.cpp gets a global operator new that asks
// ShouldFailAllocation first; in any other executable this has no effect.
// Failures are armed for the calling thread alone or for every thread; a
// thread inside a CAllocationsAllowed scope (allocations_allowed.h: the
// renderer models' and test filters' own records, the test's checks) never
// fails.
#pragma once

#include <atomic>

#include "tools/graph_support/allocations_allowed.h"

namespace zorvi::test {

namespace allocation_failure {
inline std::atomic<bool> armed{false};
inline std::atomic<long> allowed{0};            // allocations still let through
inline std::atomic<long> toFail{0};             // failures still to make; negative: no end
inline std::atomic<const void*> only{nullptr};  // the one thread that fails, or null
inline std::atomic<long> failures{0};
inline thread_local char threadMark = 0;  // its address tells the threads apart

inline void Arm(long allowedFirst, long count, const void* thread) {
  armed = false;
  allowed = allowedFirst;
  toFail = count;
  only = thread;
  failures = 0;
  armed = true;
}
}  // namespace allocation_failure

inline constexpr long kEveryLaterAllocation = -1;

// After `allowed` more allocations have succeeded, `count` of them fail
// (kEveryLaterAllocation: all) until StopFailingAllocations: on the calling
// thread only, or on every thread.
inline void FailAllocationsHere(long allowed, long count = kEveryLaterAllocation) {
  allocation_failure::Arm(allowed, count, &allocation_failure::threadMark);
}
inline void FailAllocationsEverywhere(long allowed, long count = kEveryLaterAllocation) {
  allocation_failure::Arm(allowed, count, nullptr);
}
inline void StopFailingAllocations() { allocation_failure::armed = false; }

// Allocations that failed since failures were last armed.
inline long FailedAllocations() { return allocation_failure::failures; }

// For the replacement operator new: true when this allocation is to fail.
inline bool ShouldFailAllocation() {
  using namespace allocation_failure;
  if (!armed || allowedScopes > 0) return false;
  const void* thread = only;
  if (thread != nullptr && thread != &threadMark) return false;
  if (allowed.fetch_sub(1) > 0) return false;
  for (long left = toFail; left != 0;) {
    if (left < 0 || toFail.compare_exchange_weak(left, left - 1)) {
      ++failures;
      return true;
    }
  }
  return false;
}

}  // namespace zorvi::test
