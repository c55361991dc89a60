// A global allocator for the test executables that stop a load in the
// middle: before each allocation of a megabyte or more made on a thread that
// asked for it, the test's hook runs (and may wait). Compile
// large_allocation_hook.cpp into such an executable only.
#pragma once

#include <cstddef>

namespace zorvi::test {

inline constexpr std::size_t kLargeAllocation = std::size_t{1} << 20;

// Runs before each large allocation of a hooked thread; null for none. The
// hook's own allocations are not hooked.
using LargeAllocationHook = void (*)();
void SetLargeAllocationHook(LargeAllocationHook hook);

// Whether the calling thread's large allocations run the hook.
void HookLargeAllocationsOnThisThread(bool hooked);

}  // namespace zorvi::test
