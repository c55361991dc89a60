// Fuzzed bytes read as numbers in ranges, then as the rest of the input: the
// geometry and pixel targets' one reader of their input.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zorvi::fuzz {

class CFuzzInput {
 public:
  CFuzzInput(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

  int Take(int low, int high) {  // 16 bits of input mapped onto low..high
    unsigned value = 0;
    for (int i = 0; i < 2; ++i) value = value << 8 | (at_ < size_ ? data_[at_++] : 0);
    return low + static_cast<int>(value % static_cast<unsigned>(high - low + 1));
  }
  const std::uint8_t* Rest() const { return data_ + at_; }
  std::size_t RestSize() const { return size_ - at_; }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t at_ = 0;
};

}  // namespace zorvi::fuzz
