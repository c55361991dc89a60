// The global allocator of a test executable, failing on demand
// (allocation_failure.h). Compile it into that executable only.
#include <cstdlib>
#include <new>

#include "tests/support/allocation_failure.h"

namespace {

// Serves the throwing forms directly and the nothrow forms through AllocateOrNull.
// ShouldFailAllocation is asked first, so a failure made on demand takes no memory from the heap.
void* Allocate(std::size_t size) {
  if (zorvi::test::ShouldFailAllocation()) throw std::bad_alloc();
  // malloc(0) may return null, which would read as out of memory here, while operator new must
  // return a real block even for size 0.
  if (void* block = std::malloc(size != 0 ? size : 1)) return block;
  throw std::bad_alloc();
}

// The nothrow operators are noexcept, so a bad_alloc that left this function would end the
// program; it becomes null instead.
void* AllocateOrNull(std::size_t size) noexcept {
  try {
    return Allocate(size);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

}  // namespace

void* operator new(std::size_t size) { return Allocate(size); }
void* operator new[](std::size_t size) { return Allocate(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  return AllocateOrNull(size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  return AllocateOrNull(size);
}
void operator delete(void* block) noexcept { std::free(block); }
void operator delete[](void* block) noexcept { std::free(block); }
void operator delete(void* block, std::size_t) noexcept { std::free(block); }
void operator delete[](void* block, std::size_t) noexcept { std::free(block); }
void operator delete(void* block, const std::nothrow_t&) noexcept { std::free(block); }
void operator delete[](void* block, const std::nothrow_t&) noexcept { std::free(block); }
