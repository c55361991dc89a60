// A scope whose allocations are never made to fail on purpose. A test that
// fails allocations to see the code under test cope arms its failing
// allocator to honour these; the renderer models keep their records in one,
// so only the sender meets the failures.
#pragma once

namespace zorvi::test {

namespace allocation_failure {
inline thread_local int allowedScopes = 0;
}  // namespace allocation_failure

// While one lives, no allocation of its thread fails.
class CAllocationsAllowed {
 public:
  CAllocationsAllowed() { ++allocation_failure::allowedScopes; }
  ~CAllocationsAllowed() { --allocation_failure::allowedScopes; }
  CAllocationsAllowed(const CAllocationsAllowed&) = delete;
  CAllocationsAllowed& operator=(const CAllocationsAllowed&) = delete;
};

}  // namespace zorvi::test
