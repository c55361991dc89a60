// The bitmap header and the picture size and aspect ratio of video types.
#include "describe/video_format.h"

#include "describe/format_block.h"
#include "describe/media_guids.h"
#include "describe/media_type_describer.h"

namespace zorvi::describe {
namespace {

// The count follows the bitmap header and a four-byte time code: 48 + 40 + 4 = 92 for MPEG-1 and
// 72 + 40 + 4 = 116 for MPEG-2. MPEG-1 header bytes come right after the count; MPEG-2 has three
// more four-byte fields in between, hence 132.
constexpr std::size_t kMpeg1SequenceHeaderCount = 92;
constexpr std::size_t kMpeg1SequenceHeader = 96;
constexpr std::size_t kMpeg2SequenceHeaderCount = 116;
constexpr std::size_t kMpeg2SequenceHeader = 132;

// ISO/IEC 11172-2 pel_aspect_ratio, codes 0 to 15 (0 forbidden, 15 reserved).
constexpr float kPelAspectRatios[16] = {1.0f,    1.0f,    0.6735f, 0.7031f, 0.7615f, 0.8055f,
                                        0.8437f, 0.8935f, 0.9157f, 0.9815f, 1.0255f, 1.0695f,
                                        1.0950f, 1.1575f, 1.2015f, 1.0f};

// The first bytes of an MPEG sequence header in the block: its count at
// `countOffset`, its bytes from `headerOffset`. Null unless the count claims
// at least 8 bytes, the block holds them and they start with a start code.
const std::uint8_t* SequenceHeader(const CFormatBlock& block, std::size_t countOffset,
                                   std::size_t headerOffset) {
  // The coverage test must stay first, as it lets the count be read at all. Eight bytes are what
  // the callers use: the start code, three bytes of size and the aspect byte.
  if (!block.Covers(countOffset + 4) || block.U32(countOffset) < 8) return nullptr;
  const std::uint8_t* header = block.Bytes(headerOffset, 8);
  if (header == nullptr) return nullptr;
  if (header[0] != 0 || header[1] != 0 || header[2] != 1 || header[3] != 0xB3) return nullptr;
  return header;
}

// Width and height are 12 bits each, packed into three bytes that share the middle one. The bytes
// 0x16 0x01 0x20 give 22 * 16 + 0 = 352 and 1 * 256 + 32 = 288.
void ReadPictureSize(const std::uint8_t* header, VideoDimensions& d) {
  d.width = header[4] * 16u + (header[5] >> 4);
  d.height = (header[5] & 0x0Fu) * 256u + header[6];
}

// The table holds pixel height over width, so dividing the width by it gives the width in square
// pixels. Code 8 at 352x288: 352 / 0.9157 rounds to 384, and 384:288 later reduces to 4:3. The
// unusable codes hold 1.0, so the divisor is never zero.
void ApplyMpeg1Aspect(const std::uint8_t* header, VideoDimensions& d) {
  ReadPictureSize(header, d);
  const float ratio = kPelAspectRatios[header[7] >> 4];
  d.aspectY = d.height;
  d.aspectX = static_cast<std::uint32_t>(static_cast<float>(d.width) / ratio + 0.5);
}

// Unlike MPEG-1, the code here states the shape of the whole picture, not of one pixel. A code
// outside 2 to 4 falls back to the coded size, which means square pixels.
void ApplyMpeg2Aspect(const std::uint8_t* header, VideoDimensions& d) {
  ReadPictureSize(header, d);
  switch (header[7] >> 4) {
    case 2:
      d.aspectX = 4, d.aspectY = 3;
      break;
    case 3:
      d.aspectX = 16, d.aspectY = 9;
      break;
    case 4:
      d.aspectX = 221, d.aspectY = 100;
      break;
    default:
      d.aspectX = d.width, d.aspectY = d.height;
  }
}

// Euclid's method: 384 and 288 go to 288 and 96, then 96 and 0, giving 96. The result is zero only
// when both inputs are zero, which the caller must check before dividing.
std::uint32_t GreatestCommonDivisor(std::uint32_t a, std::uint32_t b) {
  while (b != 0) {
    const std::uint32_t rest = a % b;
    a = b;
    b = rest;
  }
  return a;
}

}  // namespace

std::size_t BitmapInfoHeaderOffset(const MediaGuid& formattype) {
  if (formattype == kFormatVideoInfo || formattype == kFormatMpegVideo)
    return kVideoInfoBitmapOffset;
  if (formattype == kFormatVideoInfo2 || formattype == kFormatMpeg2Video ||
      formattype == kFormatDiracVideo)
    return kVideoInfo2BitmapOffset;
  return 0;
}

// Returns false and leaves `header` untouched when the format type has no bitmap header or the
// block is too short to hold all 40 bytes of it.
bool GetBitmapInfoHeader(const MediaTypeRecord& type, BitmapInfoHeader& header) {
  const std::size_t at = BitmapInfoHeaderOffset(type.formattype);
  const CFormatBlock block(type.format, type.formatSize);
  if (at == 0 || !block.Covers(at + kBitmapInfoHeaderSize)) return false;
  header.size = block.U32(at);
  header.width = block.I32(at + 4);
  header.height = block.I32(at + 8);
  header.planes = block.U16(at + 12);
  header.bitCount = block.U16(at + 14);
  header.compression = block.U32(at + 16);
  header.sizeImage = block.U32(at + 20);
  header.xPelsPerMeter = block.I32(at + 24);
  header.yPelsPerMeter = block.I32(at + 28);
  header.clrUsed = block.U32(at + 32);
  header.clrImportant = block.U32(at + 36);
  return true;
}

bool GetVideoDimensions(const MediaTypeRecord& type, VideoDimensions& dimensions) {
  // Reset first, so that a caller ignoring a false result does not see an earlier type's numbers.
  dimensions = VideoDimensions{};
  BitmapInfoHeader bitmap;
  if (!GetBitmapInfoHeader(type, bitmap)) return false;
  const CFormatBlock block(type.format, type.formatSize);
  VideoDimensions d;
  d.width = static_cast<std::uint32_t>(bitmap.width);
  // A negative height marks rows stored top-down; only its magnitude matters here. Negating as
  // unsigned also works for the most negative value, which has no positive signed counterpart.
  d.height = bitmap.height < 0 ? 0u - static_cast<std::uint32_t>(bitmap.height)
                               : static_cast<std::uint32_t>(bitmap.height);
  if (BitmapInfoHeaderOffset(type.formattype) == kVideoInfoBitmapOffset) {
    // More pixels per metre across means narrower pixels, so the resolutions are applied
    // crosswise. 720x480 with 9 across and 8 down gives 5760:4320, reduced below to 4:3.
    d.aspectX = static_cast<std::uint32_t>(bitmap.yPelsPerMeter) * d.width;
    d.aspectY = static_cast<std::uint32_t>(bitmap.xPelsPerMeter) * d.height;
  } else {
    // Both reads lie before the bitmap header at 72, which GetBitmapInfoHeader has already found
    // to be covered.
    d.aspectX = block.U32(56);  // dwPictAspectRatioX
    d.aspectY = block.U32(60);  // dwPictAspectRatioY
  }
  if (d.aspectX == 0 || d.aspectY == 0) d.aspectX = d.width, d.aspectY = d.height;
  // A sequence header overrides both the size and the aspect taken from the block; without a
  // usable one those values stand.
  if (type.formattype == kFormatMpegVideo) {
    if (const std::uint8_t* header =
            SequenceHeader(block, kMpeg1SequenceHeaderCount, kMpeg1SequenceHeader))
      ApplyMpeg1Aspect(header, d);
  } else if (type.formattype == kFormatMpeg2Video) {
    if (const std::uint8_t* header =
            SequenceHeader(block, kMpeg2SequenceHeaderCount, kMpeg2SequenceHeader))
      ApplyMpeg2Aspect(header, d);
  }
  const std::uint32_t divisor = GreatestCommonDivisor(d.aspectX, d.aspectY);
  if (divisor != 0) d.aspectX /= divisor, d.aspectY /= divisor;
  dimensions = d;
  return true;
}

}  // namespace zorvi::describe
