// The heap's high-water mark while some code runs, from the sanitizer's
// allocation hooks: lets a target hold the memory a piece of work takes to a
// bound proportional to its input.
#pragma once

#include <sanitizer/allocator_interface.h>

#include <atomic>
#include <cstddef>
#include <cstdint>

namespace zorvi::fuzz {

// Measures from its construction; Bytes() is the most the heap held above
// what it held then. One at a time.
class CHeapPeak {
 public:
  CHeapPeak() {
    Install();
    base_ = Current().load();
    Peak() = base_;
  }
  std::size_t Bytes() const { return static_cast<std::size_t>(Peak().load() - base_); }

  // Installs the hooks; call once before allocations are to be measured.
  static void Install() {
    static const bool installed = __sanitizer_install_malloc_and_free_hooks(OnAllocate, OnFree);
    (void)installed;
  }

 private:
  // Blocks from before the hooks may be freed later, so the count may go
  // below zero; only differences matter.
  static std::atomic<std::int64_t>& Current() {
    static std::atomic<std::int64_t> current{0};
    return current;
  }
  static std::atomic<std::int64_t>& Peak() {
    static std::atomic<std::int64_t> peak{0};
    return peak;
  }
  static void OnAllocate(const volatile void*, std::size_t size) {
    const std::int64_t now = Current() += static_cast<std::int64_t>(size);
    std::int64_t peak = Peak().load();
    while (now > peak && !Peak().compare_exchange_weak(peak, now)) {
    }
  }
  static void OnFree(const volatile void* block) {
    if (block != nullptr)
      Current() -= static_cast<std::int64_t>(__sanitizer_get_allocated_size(block));
  }

  std::int64_t base_;
};

}  // namespace zorvi::fuzz
