// A media type as a foreign filter might hand it to the pin information page:
// any major type, subtype and format type (mostly ones the describer knows,
// so that its format readers are reached), and a format block of any length
// with any contents, counts inside it included. The block lives in a heap
// allocation of exactly its length, so a read past it is caught.
//
// Input: byte 0 the major type, byte 1 the subtype, byte 2 the format type
// (each a choice of the known ones, or the next 16 bytes as a GUID), byte 3
// flags (bit 0 fixed-size samples, bit 1 temporal compression, bit 2 a null
// block with a non-zero length), bytes 4-5 the block's length as a share of
// the bytes left (0xFFFF all of them, so that the block can be cut anywhere),
// then the block.
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "describe/media_guids.h"
#include "describe/media_type_describer.h"
#include "platform/platform.h"

using namespace zorvi;
using namespace zorvi::describe;

namespace {

class CInput {
 public:
  CInput(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  std::uint8_t Byte() { return position_ < size_ ? data_[position_++] : 0; }
  MediaGuid Guid() {
    MediaGuid guid{};
    std::uint8_t bytes[sizeof guid] = {};
    for (std::uint8_t& byte : bytes) byte = Byte();
    std::memcpy(&guid, bytes, sizeof guid);
    return guid;
  }
  std::size_t Left() const { return size_ - std::min(position_, size_); }
  const std::uint8_t* Rest() const { return data_ + std::min(position_, size_); }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t position_ = 0;
};

// A known GUID chosen by `choice`, or one read from the input past the list.
MediaGuid ChooseGuid(std::uint8_t choice, const MediaGuid* const* known, std::size_t count,
                     CInput& input) {
  return choice < count ? *known[choice] : input.Guid();
}

const MediaGuid kH264 = FourccGuid(0x34363248);
const MediaGuid kPcm = FourccGuid(0x00000001);

const MediaGuid* const kMajorTypes[] = {&kMajorTypeVideo, &kMajorTypeAudio, &kMajorTypeText,
                                        &kSubtitleMajorType, &kNullGuid};
const MediaGuid* const kSubtypes[] = {&kSubtypeDts,
                                      &kSubtypeDolbyAc3,
                                      &kSubtypeDvdSubpicture,
                                      &kSubtypeVorbis,
                                      &kSubtypeVorbis2,
                                      &kSubtypeMp4a,
                                      &kSubtypeFlacFramed,
                                      &kSubtypeDiracVideo,
                                      &kUtf8Subtype,
                                      &kSsaSubtype,
                                      &kAssSubtype,
                                      &kAss2Subtype,
                                      &kSsfSubtype,
                                      &kSubtypeUsf,
                                      &kSubtypeVobSub,
                                      &kH264,
                                      &kPcm,
                                      &kNullGuid};
const MediaGuid* const kFormatTypes[] = {&kFormatVideoInfo,    &kFormatVideoInfo2,
                                         &kFormatMpegVideo,    &kFormatMpeg2Video,
                                         &kFormatDiracVideo,   &kFormatWaveFormatEx,
                                         &kFormatVorbisFormat, &kFormatVorbisFormat2,
                                         &kFormatSubtitleInfo, &kNullGuid};

// Lines a dump can have at most: summary, record, the longest section (the
// MPEG-2 one), the byte dump.
std::size_t MostLines(std::size_t blockSize) { return 1 + 9 + 44 + 2 + (blockSize + 15) / 16; }

// The byte dump closes the lines: one line per 16 bytes, each with its 16
// columns of separator and two digits (or padding) before the text, at most
// one marker in all.
void CheckByteDump(const std::vector<Text>& lines, std::size_t blockSize) {
  const std::size_t byteLines = (blockSize + 15) / 16;
  if (lines.size() < byteLines + 2 || !lines.back().empty()) std::abort();
  const std::size_t first = lines.size() - 1 - byteLines;
  if (lines[first - 1] != ZT("pbFormat:")) std::abort();
  int markers = 0;
  for (std::size_t k = 0; k < byteLines; ++k) {
    const Text& line = lines[first + k];
    const std::size_t bytes = std::min<std::size_t>(16, blockSize - 16 * k);
    if (line.size() < 54 + bytes || line[4] != ZT(':') || line[53] != ZT(' ')) std::abort();
    for (std::size_t i = 0; i < 16; ++i) {
      const TextUnit separator = line[5 + 3 * i];
      if (separator == ZT('|')) ++markers;
      if (separator != ZT(' ') && separator != ZT('|')) std::abort();
      if (i >= bytes && (separator != ZT(' ') || line[6 + 3 * i] != ZT(' '))) std::abort();
    }
  }
  if (markers > 1) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // A double-byte code page: a lone lead byte in the dump's text part too.
  platform::SetLegacyCharset("GBK");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  CInput input(data, size);
  MediaTypeRecord type;
  const std::uint8_t majorChoice = input.Byte() % 8;
  const std::uint8_t subtypeChoice = input.Byte() % 24;
  const std::uint8_t formatChoice = input.Byte() % 14;
  const std::uint8_t flags = input.Byte();
  const std::uint16_t share = static_cast<std::uint16_t>(input.Byte() | input.Byte() << 8);
  type.majortype = ChooseGuid(majorChoice, kMajorTypes, std::size(kMajorTypes), input);
  type.subtype = ChooseGuid(subtypeChoice, kSubtypes, std::size(kSubtypes), input);
  type.formattype = ChooseGuid(formatChoice, kFormatTypes, std::size(kFormatTypes), input);
  type.fixedSizeSamples = (flags & 1) != 0;
  type.temporalCompression = (flags & 2) != 0;
  type.sampleSize = static_cast<std::uint32_t>(size);

  const std::size_t length = share == 0xFFFF ? input.Left() : input.Left() * share / 0xFFFF;
  std::unique_ptr<std::uint8_t[]> block;
  if ((flags & 4) != 0) {
    type.formatSize = static_cast<std::uint32_t>(length) + 1;  // promised, but no block
  } else if (length != 0) {
    block = std::make_unique<std::uint8_t[]>(length);
    std::memcpy(block.get(), input.Rest(), length);
    type.format = block.get();
    type.formatSize = static_cast<std::uint32_t>(length);
  }

  std::vector<Text> lines;
  const std::size_t added = DescribeMediaType(type, lines);
  if (added != lines.size() || added < 10) std::abort();
  if (added > MostLines(type.format != nullptr ? length : 0)) std::abort();
  if (lines[0] != GetMediaTypeSummary(type) + ZT('\n')) std::abort();
  if (type.formatSize != 0) CheckByteDump(lines, type.format != nullptr ? length : 0);

  VideoDimensions dimensions;
  BitmapInfoHeader header;
  const bool hasHeader = GetBitmapInfoHeader(type, header);
  const bool hasDimensions = GetVideoDimensions(type, dimensions);
  if (hasDimensions != hasHeader) std::abort();
  if (!hasDimensions && (dimensions.width != 0 || dimensions.aspectX != 0)) std::abort();
  return 0;
}
