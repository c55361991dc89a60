/*
 * Finds the width and height in the first structures of a picture file. ReadClaimedPictureSize
 * chooses a reader by signature, and the reader walks its format through a CHeaderBytes into a
 * local size, which reaches the caller only when both sides are nonzero. The limits are applied
 * separately by IsPictureSizeAccepted, so a size that is too large can still be reported.
 */
#include "tools/preview/picture_header.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace zorvi {

namespace {

// Reads fixed-size numbers at offsets, each checked against the end.
class CHeaderBytes {
 public:
  CHeaderBytes(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

  bool Has(std::size_t offset, std::size_t count) const {
    // Written as a subtraction so that nothing wraps: offset + count could overflow for a huge
    // offset, while size_ - offset is computed only once offset <= size_ holds.
    return offset <= size_ && count <= size_ - offset;
  }
  bool Matches(std::size_t offset, const char* text, std::size_t length) const {
    return Has(offset, length) && std::memcmp(data_ + offset, text, length) == 0;
  }
  bool Starts(const char* signature, std::size_t length) const {
    return Matches(0, signature, length);
  }
  // This and the number readers below index without a check, so a Has call must already have
  // covered the bytes.
  std::uint8_t At(std::size_t offset) const { return data_[offset]; }
  std::uint32_t Be16(std::size_t at) const { return std::uint32_t{data_[at]} << 8 | data_[at + 1]; }
  std::uint32_t Le16(std::size_t at) const { return std::uint32_t{data_[at + 1]} << 8 | data_[at]; }
  std::uint32_t Be32(std::size_t at) const { return Be16(at) << 16 | Be16(at + 2); }
  std::uint32_t Le32(std::size_t at) const { return Le16(at + 2) << 16 | Le16(at); }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
};

bool ReadPng(const CHeaderBytes& bytes, PictureSize& claimed) {
  // The 8-byte signature and the chunk's length and type fill 16 bytes; width and height follow,
  // big-endian, up to byte 24.
  if (!bytes.Has(0, 24) || !bytes.Matches(12, "IHDR", 4)) return false;
  claimed = {bytes.Be32(16), bytes.Be32(20)};
  return true;
}

// The core header of OS/2 has 16-bit sides; every later header signed 32-bit
// ones, a negative height meaning rows top first.
bool ReadBmp(const CHeaderBytes& bytes, PictureSize& claimed) {
  // The file header takes 14 bytes, and the header after it begins with its own size.
  if (!bytes.Has(14, 4)) return false;
  const std::uint32_t headerSize = bytes.Le32(14);
  if (headerSize == 12) {
    if (!bytes.Has(18, 4)) return false;
    claimed = {bytes.Le16(18), bytes.Le16(20)};
    return true;
  }
  if (headerSize < 16 || !bytes.Has(18, 8)) return false;
  const auto width = static_cast<std::int32_t>(bytes.Le32(18));
  // Widened to 64 bits before std::abs, because the absolute value of -2147483648 does not fit in
  // 32. A height of -480 becomes 480.
  const auto height = static_cast<std::int64_t>(static_cast<std::int32_t>(bytes.Le32(22)));
  if (width < 0) return false;
  claimed = {static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(std::abs(height))};
  return true;
}

// The logical screen, widened to the first frame where that reaches beyond it.
bool ReadGif(const CHeaderBytes& bytes, PictureSize& claimed) {
  if (!bytes.Has(0, 13)) return false;
  claimed = {bytes.Le16(6), bytes.Le16(8)};
  const std::uint8_t flags = bytes.At(10);
  // With bit 7 set a colour table follows, 3 bytes for each of 2^(n+1) colours, n being the low
  // three bits. For n = 7 that is 3 << 8 = 768 bytes, so the blocks begin at 781.
  std::size_t at = 13 + ((flags & 0x80) ? std::size_t{3} << ((flags & 7) + 1) : 0);
  while (bytes.Has(at, 1)) {
    const std::uint8_t block = bytes.At(at);
    if (block == 0x2C) {
      // A frame descriptor cut short is not an error: the screen size read above stands.
      if (!bytes.Has(at, 9)) break;
      // Left edge plus width: a frame 700 wide at 10 on a screen of 640 gives 710.
      claimed.width = std::max(claimed.width, bytes.Le16(at + 1) + bytes.Le16(at + 5));
      claimed.height = std::max(claimed.height, bytes.Le16(at + 3) + bytes.Le16(at + 7));
      break;
    }
    if (block != 0x21) break;  // the trailer, or no GIF block at all
    at += 2;                   // introducer and label, then sub-blocks up to an empty one
    while (bytes.Has(at, 1) && bytes.At(at) != 0) at += 1 + bytes.At(at);
    ++at;
  }
  return true;
}

bool IsStartOfFrame(std::uint8_t marker) {
  // C4, C8 and CC lie in the range but are not frame headers: Huffman tables, a reserved code and
  // arithmetic coding settings.
  return marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
}

// Walks the segments up to the first start of frame; the scan data comes after
// it, so a file without one before its scan claims nothing.
bool ReadJpeg(const CHeaderBytes& bytes, PictureSize& claimed) {
  std::size_t at = 2;
  while (bytes.Has(at, 2)) {
    if (bytes.At(at) != 0xFF) return false;
    while (bytes.Has(at, 2) && bytes.At(at + 1) == 0xFF) ++at;  // fill bytes
    if (!bytes.Has(at, 2)) return false;
    const std::uint8_t marker = bytes.At(at + 1);
    at += 2;
    if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD8)) continue;  // no length
    if (marker == 0xD9 || marker == 0xDA || !bytes.Has(at, 2)) return false;
    const std::uint32_t length = bytes.Be16(at);
    // The length counts its own two bytes, so less than 2 is malformed. A length of 16 moves `at`
    // over those two and 14 bytes of payload to the next marker.
    if (length < 2) return false;
    if (IsStartOfFrame(marker)) {
      if (!bytes.Has(at, 7)) return false;
      // One byte of sample precision follows the length, then the height at +3 and only then the
      // width at +5.
      claimed = {bytes.Be16(at + 5), bytes.Be16(at + 3)};
      return true;
    }
    at += length;
  }
  return false;
}

// ImageWidth (256) and ImageLength (257) of the first directory, as SHORT or LONG.
bool ReadTiff(const CHeaderBytes& bytes, bool bigEndian, PictureSize& claimed) {
  const auto u16 = [&](std::size_t at) { return bigEndian ? bytes.Be16(at) : bytes.Le16(at); };
  const auto u32 = [&](std::size_t at) { return bigEndian ? bytes.Be32(at) : bytes.Le32(at); };
  if (!bytes.Has(4, 4)) return false;
  const std::size_t directory = u32(4);
  if (!bytes.Has(directory, 2)) return false;
  const std::uint32_t count = u16(directory);
  claimed = {};
  for (std::uint32_t i = 0; i < count; ++i) {
    const std::size_t entry = directory + 2 + std::size_t{12} * i;
    // A directory cut short keeps what was read so far; a side whose tag never came stays 0, and
    // ReadClaimedPictureSize refuses it.
    if (!bytes.Has(entry, 12)) break;
    const std::uint32_t tag = u16(entry);
    const std::uint32_t type = u16(entry + 2);
    if ((tag != 256 && tag != 257) || (type != 3 && type != 4)) continue;
    // A SHORT sits in the first two bytes of the 4-byte value field. Read as 32 bits in a
    // big-endian file, 640 would come out as 640 << 16.
    const std::uint32_t value = type == 3 ? u16(entry + 8) : u32(entry + 8);
    (tag == 256 ? claimed.width : claimed.height) = value;
  }
  return true;
}

}  // namespace

bool ReadClaimedPictureSize(const std::uint8_t* data, std::size_t size, PictureSize& claimed) {
  const CHeaderBytes bytes(data, size);
  PictureSize read;
  bool known = false;
  if (bytes.Starts("\x89PNG\r\n\x1A\n", 8))
    known = ReadPng(bytes, read);
  else if (bytes.Starts("\xFF\xD8", 2))
    known = ReadJpeg(bytes, read);
  else if (bytes.Starts("BM", 2))
    known = ReadBmp(bytes, read);
  else if (bytes.Starts("GIF87a", 6) || bytes.Starts("GIF89a", 6))
    known = ReadGif(bytes, read);
  else if (bytes.Starts("II*\0", 4) || bytes.Starts("MM\0*", 4))
    known = ReadTiff(bytes, bytes.At(0) == 'M', read);
  if (!known || read.width == 0 || read.height == 0) return false;
  claimed = read;
  return true;
}

bool IsPictureSizeAccepted(const PictureSize& claimed) {
  // The side limit alone is not enough: 16384 x 4096 is exactly 67108864 pixels and passes, while
  // 16384 x 16384 keeps to the sides but has four times too many.
  return claimed.width > 0 && claimed.height > 0 && claimed.width <= kMaxPictureSide &&
         claimed.height <= kMaxPictureSide &&
         std::uint64_t{claimed.width} * claimed.height <= kMaxPicturePixels;
}

}  // namespace zorvi
