/*
 * Replaces the global operator new and delete with versions on malloc and free, so that a large
 * allocation can first call a hook. The hook pointer is shared by all threads, while the switch
 * t_hooked belongs to one thread and starts off.
 */
#include "tests/support/large_allocation_hook.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace zorvi::test {
namespace {

std::atomic<LargeAllocationHook> g_hook{nullptr};
thread_local bool t_hooked = false;

void* Allocate(std::size_t size) {
  // The limit itself counts: 1048576 bytes run the hook, 1048575 do not.
  if (t_hooked && size >= kLargeAllocation) {
    if (const LargeAllocationHook hook = g_hook.load()) {
      t_hooked = false;  // the hook allocates too
      hook();
      t_hooked = true;
    }
  }
  // malloc(0) may return null, which would look like exhausted memory here.
  if (void* block = std::malloc(size != 0 ? size : 1)) return block;
  throw std::bad_alloc();
}

}  // namespace

void SetLargeAllocationHook(LargeAllocationHook hook) { g_hook = hook; }
void HookLargeAllocationsOnThisThread(bool hooked) { t_hooked = hooked; }

}  // namespace zorvi::test

void* operator new(std::size_t size) { return zorvi::test::Allocate(size); }
void* operator new[](std::size_t size) { return zorvi::test::Allocate(size); }
void operator delete(void* block) noexcept { std::free(block); }
void operator delete[](void* block) noexcept { std::free(block); }
void operator delete(void* block, std::size_t) noexcept { std::free(block); }
void operator delete[](void* block, std::size_t) noexcept { std::free(block); }
