// A media type's format block as the describer reads it: little-endian fields
// at byte offsets, each read checked against the block's length. A field that
// lies (even in part) beyond the block reads as 0; the describer asks Covers
// first and skips what the block does not hold.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "media/media_guid.h"

namespace zorvi::describe {

class CFormatBlock {
 public:
  // No bytes at all when `data` is null.
  CFormatBlock(const std::uint8_t* data, std::uint32_t size)
      : data_(data), size_(data != nullptr ? size : 0) {}

  std::size_t Size() const { return size_; }
  // True when the block holds all bytes before `end`.
  bool Covers(std::size_t end) const { return end <= size_; }
  // True when it holds `length` bytes from `offset`, without overflow.
  bool Holds(std::size_t offset, std::size_t length) const {
    return offset <= size_ && length <= size_ - offset;
  }

  std::uint8_t U8(std::size_t offset) const { return Holds(offset, 1) ? data_[offset] : 0; }
  std::uint16_t U16(std::size_t offset) const {
    return static_cast<std::uint16_t>(Unsigned(offset, 2));
  }
  std::uint32_t U32(std::size_t offset) const {
    return static_cast<std::uint32_t>(Unsigned(offset, 4));
  }
  std::int32_t I32(std::size_t offset) const { return static_cast<std::int32_t>(U32(offset)); }
  std::int64_t I64(std::size_t offset) const {
    return static_cast<std::int64_t>(Unsigned(offset, 8));
  }
  float F32(std::size_t offset) const {
    const std::uint32_t bits = U32(offset);
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
  }
  MediaGuid Guid(std::size_t offset) const {
    MediaGuid guid{U32(offset), U16(offset + 4), U16(offset + 6), {}};
    for (std::size_t i = 0; i < 8; ++i) guid.data4[i] = U8(offset + 8 + i);
    return guid;
  }
  // The bytes from `offset`, or null when the block does not hold `length`.
  const std::uint8_t* Bytes(std::size_t offset, std::size_t length) const {
    return Holds(offset, length) ? data_ + offset : nullptr;
  }

 private:
  std::uint64_t Unsigned(std::size_t offset, int bytes) const {
    if (!Holds(offset, static_cast<std::size_t>(bytes))) return 0;
    std::uint64_t value = 0;
    for (int i = bytes - 1; i >= 0; --i) value = value << 8 | data_[offset + i];
    return value;
  }

  const std::uint8_t* data_;
  std::size_t size_;
};

}  // namespace zorvi::describe
