// The size a background picture claims, read from its header before any
// decoder sees it, and the limits a claim must keep.
#include "tools/preview/picture_header.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>

#include "tests/support/test_files.h"

namespace zorvi {
namespace {

// The casts keep the low eight bits, so anything above 16 bits is dropped: 0x12345 gives 23 45.
// The braces make a list of characters, which keeps zero bytes in the string.
std::string Be16(std::uint32_t v) { return {char(v >> 8), char(v)}; }
std::string Le16(std::uint32_t v) { return {char(v), char(v >> 8)}; }
std::string Be32(std::uint32_t v) { return Be16(v >> 16) + Be16(v & 0xFFFF); }
std::string Le32(std::uint32_t v) { return Le16(v & 0xFFFF) + Le16(v >> 16); }

// Signature, chunk length, chunk name and two sides make 24 bytes; the width starts at offset 16
// and the height at 20. Cut to 23 bytes, the height lacks its last one. Neither checksum nor image
// data follows, so the claim has to be read without them.
std::string Png(std::uint32_t w, std::uint32_t h) {
  return std::string("\x89PNG\r\n\x1A\n", 8) + Be32(13) + "IHDR" + Be32(w) + Be32(h) +
         std::string("\x08\x06\0\0\0", 5);
}

// File header and a header of `headerSize` bytes, as the 54-byte one that took 3.5 GB.
std::string Bmp(std::int32_t w, std::int32_t h, std::uint32_t headerSize = 40) {
  // The file header takes 14 bytes, so the header size stands at offset 14 and the sides at 18.
  // The 12-byte header has 16-bit sides, the others 32-bit ones in which a negative height means
  // rows stored top first.
  std::string bytes = "BM" + Le32(54) + Le32(0) + Le32(54) + Le32(headerSize);
  if (headerSize == 12) return bytes + Le16(w) + Le16(h) + Le16(1) + Le16(24);
  return bytes + Le32(w) + Le32(h) + Le16(1) + Le16(32) + std::string(24, '\0');
}

// The screen header is 13 bytes long. Its flags byte is zero here, so no colour table stands
// between it and `afterScreen`.
std::string Gif(std::uint32_t w, std::uint32_t h, const std::string& afterScreen = "") {
  return "GIF89a" + Le16(w) + Le16(h) + std::string("\0\0\0", 3) + afterScreen;
}

// A frame may reach past the screen, and the claim must cover both: at (100, 7) with sides of
// 65535 it ends at 65635 x 65542, more than 16 bits can hold.
std::string GifFrame(std::uint32_t left, std::uint32_t top, std::uint32_t w, std::uint32_t h) {
  return "\x2C" + Le16(left) + Le16(top) + Le16(w) + Le16(h) + std::string(1, '\0');
}

// A comment extension with two sub-blocks.
const std::string kGifComment = std::string(
    "\x21\xFE\x03"
    "abc"
    "\x02"
    "de"
    "\x00",
    10);

// The length field counts its own two bytes but not the marker, so a body of 65 bytes is written
// as 67. A length below 2 is therefore impossible, and zero would not even step over the field.
std::string JpegSegment(std::uint8_t marker, const std::string& body) {
  return std::string{char(0xFF), char(marker)} + Be16(body.size() + 2) + body;
}

// The frame segment holds the precision, then the height before the width. The segments ahead of
// it have to be skipped by their lengths to reach it.
std::string Jpeg(std::uint32_t w, std::uint32_t h, std::uint8_t sof = 0xC0) {
  return std::string("\xFF\xD8", 2) + JpegSegment(0xE0, "JFIF" + std::string(10, '\0')) +
         JpegSegment(0xDB, std::string(65, '\x01')) +
         JpegSegment(sof, std::string(1, 8) + Be16(h) + Be16(w) + std::string(1, 3)) +
         JpegSegment(0xDA, std::string(10, '\0'));
}

// A directory of `entries` (tag, type, value) at offset 8.
struct TiffEntry {
  std::uint32_t tag, type, value;
};
std::string Tiff(bool bigEndian, std::initializer_list<TiffEntry> entries) {
  const auto u16 = bigEndian ? Be16 : Le16;
  const auto u32 = bigEndian ? Be32 : Le32;
  std::string bytes = bigEndian ? std::string("MM\0*", 4) : std::string("II*\0", 4);
  bytes += u32(8) + u16(static_cast<std::uint32_t>(entries.size()));
  // A type 3 value is a 16-bit number at the front of its four-byte field, whatever the byte
  // order. Big-endian 9 is thus 00 09 00 00, which read as 32 bits would be 589824.
  for (const TiffEntry& e : entries)
    bytes +=
        u16(e.tag) + u16(e.type) + u32(1) + (e.type == 3 ? u16(e.value) + u16(0) : u32(e.value));
  return bytes + u32(0);
}

TEST(PictureHeaderTest, ReadsTheClaimOfEachFormat) {
  struct Case {
    const char* label;
    std::string bytes;
    std::uint32_t width, height;
  };
  // The lowest BMP height, -2^31, has no positive counterpart in 32 signed bits, so its size must
  // be formed unsigned. In the colour table case the flags 0x81 mean 2^(1+1) = 4 colours of three
  // bytes; those 12 bytes all equal the frame marker 0x2C and would pass for a frame if not
  // skipped.
  const Case cases[] = {
      {"PNG", Png(320, 180), 320, 180},
      {"PNG, huge", Png(30000, 30000), 30000, 30000},
      {"PNG, beyond 2^31", Png(0x80000000u, 1), 0x80000000u, 1},
      {"BMP", Bmp(30000, 30000), 30000, 30000},
      {"BMP, rows top first", Bmp(640, -360), 640, 360},
      {"BMP, lowest height", Bmp(1, INT32_MIN), 1, 0x80000000u},
      {"BMP, version 5 header", Bmp(64, 32, 124), 64, 32},
      {"BMP, OS/2 core header", Bmp(65535, 2, 12), 65535, 2},
      {"GIF", Gif(320, 180), 320, 180},
      {"GIF, frame past the screen", Gif(1, 1, kGifComment + GifFrame(100, 7, 65535, 65535)), 65635,
       65542},
      {"GIF, frame within it", Gif(320, 180, GifFrame(0, 0, 10, 10)), 320, 180},
      {"GIF, colour table skipped",
       "GIF87a" + Le16(8) + Le16(8) + std::string("\x81\0\0", 3) + std::string(12, '\x2C') +
           GifFrame(0, 0, 4000, 3000),
       4000, 3000},
      {"JPEG", Jpeg(1920, 1080), 1920, 1080},
      {"JPEG, progressive", Jpeg(65535, 65535, 0xC2), 65535, 65535},
      {"JPEG, fill bytes", std::string("\xFF\xD8\xFF\xFF", 4) + Jpeg(8, 4).substr(3), 8, 4},
      {"TIFF, little-endian", Tiff(false, {{256, 4, 30000}, {257, 3, 20000}}), 30000, 20000},
      {"TIFF, big-endian", Tiff(true, {{257, 4, 7}, {259, 3, 1}, {256, 3, 9}}), 9, 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    PictureSize claimed;
    ASSERT_TRUE(ReadClaimedPictureSize(reinterpret_cast<const std::uint8_t*>(c.bytes.data()),
                                       c.bytes.size(), claimed));
    EXPECT_EQ(claimed.width, c.width);
    EXPECT_EQ(claimed.height, c.height);
  }
}

TEST(PictureHeaderTest, ClaimsNothingWithoutAWholeHeader) {
  struct Case {
    const char* label;
    std::string bytes;
  };
  const Case cases[] = {
      {"empty", ""},
      {"subtitle text", "1\n00:00:01,000 --> 00:00:02,000\nhello\n"},
      {"PNG cut off", Png(320, 180).substr(0, 23)},
      {"PNG without IHDR first",
       std::string("\x89PNG\r\n\x1A\n", 8) + Be32(13) + "gAMA" + Be32(1) + Be32(1)},
      {"PNG of zero width", Png(0, 180)},
      {"BMP cut off", Bmp(30000, 30000).substr(0, 25)},
      {"BMP, negative width", Bmp(-5, 5)},
      {"BMP, unknown header size", Bmp(5, 5, 8)},
      {"BMP of zero height", Bmp(5, 0)},
      {"GIF cut off", Gif(320, 180).substr(0, 12)},
      {"GIF of zero width", Gif(0, 180)},
      {"JPEG cut off in its frame", Jpeg(1920, 1080).substr(0, 2 + 16 + 69 + 6)},
      {"JPEG scan before any frame", std::string("\xFF\xD8", 2) + JpegSegment(0xDA, "x")},
      {"JPEG with a zero length", std::string("\xFF\xD8\xFF\xE0\0\0", 6)},
      {"JPEG, garbage between segments", std::string("\xFF\xD8", 2) + "x" + Jpeg(8, 8)},
      {"JPEG of zero height", Jpeg(1920, 0)},
      {"TIFF without height", Tiff(false, {{256, 4, 10}})},
      {"TIFF, directory past the end", std::string("II*\0", 4) + Le32(1000)},
      {"TIFF, sides of another type", Tiff(false, {{256, 5, 10}, {257, 5, 10}})},
      {"BigTIFF", std::string("II+\0", 4) + std::string(12, '\0')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // A start value other than zero also shows a reader that clears the size before it fails.
    PictureSize claimed{7, 7};
    EXPECT_FALSE(ReadClaimedPictureSize(reinterpret_cast<const std::uint8_t*>(c.bytes.data()),
                                        c.bytes.size(), claimed));
    EXPECT_EQ(claimed.width, 7u);  // untouched
  }
}

TEST(PictureHeaderTest, TheBundledBackgroundClaimsItsOwnSize) {
  // Binary mode matters on Windows, where text mode would alter the CR LF and stop at the 0x1A of
  // the PNG signature. A file that cannot be opened gives no bytes, and the ASSERT below fails.
  std::ifstream file(test::Utf8(test::DataPath("preview/night_street.png")), std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(file)), {});
  PictureSize claimed;
  ASSERT_TRUE(ReadClaimedPictureSize(reinterpret_cast<const std::uint8_t*>(bytes.data()),
                                     bytes.size(), claimed));
  EXPECT_EQ(claimed.width, 320u);
  EXPECT_EQ(claimed.height, 180u);
}

TEST(PictureHeaderTest, LimitsASideAndThePixelCount) {
  struct Case {
    std::uint32_t width, height;
    bool accepted;
  };
  // A side may reach 16384 and the product 8192 * 8192 = 67108864, which 16384 x 4096 meets
  // exactly. One more row or column there is refused although both sides are within their limit.
  const Case cases[] = {
      {1, 1, true},        {1920, 1080, true},    {7680, 4320, true},   {8192, 8192, true},
      {8193, 8192, false}, {16384, 4096, true},   {16384, 4097, false}, {16385, 1, false},
      {1, 16385, false},   {30000, 30000, false}, {0, 5, false},        {0xFFFFFFFFu, 1, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(IsPictureSizeAccepted({c.width, c.height}), c.accepted)
        << c.width << " x " << c.height;
}

}  // namespace
}  // namespace zorvi
