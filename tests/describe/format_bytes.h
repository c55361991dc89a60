// Format blocks for the describer's tests, written field by field at their
// byte offsets, little-endian, and the media type records that carry them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "describe/media_type_describer.h"
#include "platform/text.h"

namespace zorvi::describe::test {

// A FOURCC code from its four characters in memory order.
constexpr std::uint32_t Fourcc(const char (&chars)[5]) {
  return static_cast<std::uint32_t>(static_cast<std::uint8_t>(chars[0])) |
         static_cast<std::uint32_t>(static_cast<std::uint8_t>(chars[1])) << 8 |
         static_cast<std::uint32_t>(static_cast<std::uint8_t>(chars[2])) << 16 |
         static_cast<std::uint32_t>(static_cast<std::uint8_t>(chars[3])) << 24;
}

class CFormatBytes {
 public:
  explicit CFormatBytes(std::size_t size) : bytes_(size, 0) {}

  CFormatBytes& U8(std::size_t at, std::uint8_t value) {
    bytes_.at(at) = value;
    return *this;
  }
  CFormatBytes& U16(std::size_t at, std::uint16_t value) { return Put(at, value, 2); }
  CFormatBytes& U32(std::size_t at, std::uint32_t value) { return Put(at, value, 4); }
  CFormatBytes& U64(std::size_t at, std::uint64_t value) { return Put(at, value, 8); }
  // Four characters in memory order, as a FOURCC is stored.
  CFormatBytes& Chars(std::size_t at, const std::string& chars) {
    for (std::size_t i = 0; i < chars.size(); ++i) U8(at + i, static_cast<std::uint8_t>(chars[i]));
    return *this;
  }
  CFormatBytes& Guid(std::size_t at, const MediaGuid& guid) {
    U32(at, guid.data1).U16(at + 4, guid.data2).U16(at + 6, guid.data3);
    for (int i = 0; i < 8; ++i) U8(at + 8 + i, guid.data4[i]);
    return *this;
  }

  // Cuts the block (or extends it with zeros) to `size` bytes.
  CFormatBytes& Resize(std::size_t size) {
    bytes_.resize(size);
    return *this;
  }

  const std::vector<std::uint8_t>& Bytes() const { return bytes_; }

  // A record of these types with this block, cbFormat its length.
  MediaTypeRecord Record(const MediaGuid& major, const MediaGuid& subtype,
                         const MediaGuid& format) const {
    MediaTypeRecord record;
    record.majortype = major;
    record.subtype = subtype;
    record.formattype = format;
    record.formatSize = static_cast<std::uint32_t>(bytes_.size());
    record.format = bytes_.empty() ? nullptr : bytes_.data();
    return record;
  }

 private:
  CFormatBytes& Put(std::size_t at, std::uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) U8(at + i, static_cast<std::uint8_t>(value >> (8 * i)));
    return *this;
  }

  std::vector<std::uint8_t> bytes_;
};

}  // namespace zorvi::describe::test
