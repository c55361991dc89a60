// The full dump of a media type: the summary, the record's fields, the known
// format structure's fields and the format block's bytes.
#include <array>

#include "describe/format_block.h"
#include "describe/guid_names.h"
#include "describe/media_guids.h"
#include "describe/media_type_describer.h"
#include "describe/video_format.h"
#include "describe/wide_format.h"
#include "platform/platform.h"

namespace zorvi::describe {
namespace {

using Lines = std::vector<Text>;

// "name: value"
Text Field(const char* name, const Text& value) { return Widen(name) + ZT(": ") + value; }
// "%d" of a signed or unsigned field of up to 32 bits, as a signed 32-bit number.
Text Signed(std::uint32_t value) { return Decimal(static_cast<std::int32_t>(value)); }
// For flags and masks, where the single bits matter more than the number's value.
Text Hex8(std::uint32_t value) { return ZT("0x") + Hex(value, 8); }

// Gives both the SDK name and the registry form, so a GUID the name table lacks can still be
// identified.
void AppendGuidLine(const char* name, const MediaGuid& guid, Lines& lines) {
  lines.push_back(Field(name, Widen(GetGuidName(guid)) + ZT(' ') + FormatGuid(guid)));
}

// Prints the record as it was given. cbFormat is the stated size even when the format pointer is
// null, and as a signed number, so 0xFFFFFFFF reads -1.
void AppendRecord(const MediaTypeRecord& type, Lines& lines) {
  lines.push_back(ZT("AM_MEDIA_TYPE: "));
  AppendGuidLine("majortype", type.majortype, lines);
  AppendGuidLine("subtype", type.subtype, lines);
  AppendGuidLine("formattype", type.formattype, lines);
  lines.push_back(Field("bFixedSizeSamples", Decimal(type.fixedSizeSamples ? 1 : 0)));
  lines.push_back(Field("bTemporalCompression", Decimal(type.temporalCompression ? 1 : 0)));
  lines.push_back(Field("lSampleSize", Signed(type.sampleSize)));
  lines.push_back(Field("cbFormat", Signed(type.formatSize)));
  // An empty element ends each section and shows as a blank line between it and the next.
  lines.push_back(Text());
}

// A RECT of four 32-bit values (left, top, right, bottom) from offset `at`, printed like
// "(0,0)-(1920,1080)". The values are signed, so negative edges show as such.
Text Rectangle(const CFormatBlock& block, std::size_t at) {
  return ZT('(') + Signed(block.U32(at)) + ZT(',') + Signed(block.U32(at + 4)) + ZT(")-(") +
         Signed(block.U32(at + 8)) + ZT(',') + Signed(block.U32(at + 12)) + ZT(')');
}

// The first 48 bytes, which all four video info formats share; the layouts differ only after them.
// The caller has checked the block's length. AvgTimePerFrame counts units of 100 ns, so 400000
// means 25 frames per second.
void AppendVideoInfoHeader(const CFormatBlock& block, Lines& lines) {
  lines.push_back(ZT("VIDEOINFOHEADER:"));
  lines.push_back(Field("rcSource", Rectangle(block, 0)));
  lines.push_back(Field("rcTarget", Rectangle(block, 16)));
  lines.push_back(Field("dwBitRate", Signed(block.U32(32))));
  lines.push_back(Field("dwBitErrorRate", Signed(block.U32(36))));
  lines.push_back(Field("AvgTimePerFrame", Decimal(block.I64(40))));
  lines.push_back(Text());
}

// The fields that the second version inserts at offsets 48 to 71. They push its bitmap header to
// offset 72, where the first version has it at 48.
void AppendVideoInfoHeader2(const CFormatBlock& block, Lines& lines) {
  lines.push_back(ZT("VIDEOINFOHEADER2:"));
  lines.push_back(Field("dwInterlaceFlags", Hex8(block.U32(48))));
  lines.push_back(Field("dwCopyProtectFlags", Hex8(block.U32(52))));
  lines.push_back(Field("dwPictAspectRatioX", Signed(block.U32(56))));
  lines.push_back(Field("dwPictAspectRatioY", Signed(block.U32(60))));
  lines.push_back(Field("dwControlFlags", Hex8(block.U32(64))));
  lines.push_back(Field("dwReserved2", Hex8(block.U32(68))));
  lines.push_back(Text());
}

// These fields follow the bitmap header of the first layout: 48 + 40 = 88. The sequence header's
// own bytes start at 96 and appear only in the byte dump.
void AppendMpeg1VideoInfo(const CFormatBlock& block, Lines& lines) {
  lines.push_back(ZT("MPEG1VIDEOINFO:"));
  lines.push_back(Field("dwStartTimeCode", Signed(block.U32(88))));
  lines.push_back(Field("cbSequenceHeader", Signed(block.U32(92))));
  lines.push_back(Text());
}

// These fields follow the bitmap header of the second layout: 72 + 40 = 112. Five 32-bit fields
// take the structure to 132, where the sequence header starts.
void AppendMpeg2VideoInfo(const CFormatBlock& block, Lines& lines) {
  lines.push_back(ZT("MPEG2VIDEOINFO:"));
  lines.push_back(Field("dwStartTimeCode", Signed(block.U32(112))));
  lines.push_back(Field("cbSequenceHeader", Signed(block.U32(116))));
  lines.push_back(Field("dwProfile", Hex8(block.U32(120))));
  lines.push_back(Field("dwLevel", Hex8(block.U32(124))));
  lines.push_back(Field("dwFlags", Hex8(block.U32(128))));
  lines.push_back(Text());
}

// Takes the decoded header instead of the block, since its offset depends on the format type and
// GetBitmapInfoHeader has already dealt with that.
void AppendBitmapInfoHeader(const BitmapInfoHeader& bitmap, Lines& lines) {
  lines.push_back(ZT("BITMAPINFOHEADER:"));
  lines.push_back(Field("biSize", Signed(bitmap.size)));
  lines.push_back(Field("biWidth", Decimal(bitmap.width)));
  // Signed on purpose: a negative height marks a top-down picture.
  lines.push_back(Field("biHeight", Decimal(bitmap.height)));
  lines.push_back(Field("biPlanes", Decimal(bitmap.planes)));
  lines.push_back(Field("biBitCount", Decimal(bitmap.bitCount)));
  // The same limit as in GetVideoCodecName: codes below 256 are numbers, the others four
  // characters.
  if (bitmap.compression < 256) {
    lines.push_back(Field("biCompression", Signed(bitmap.compression)));
  } else {
    // Lowest byte first, which is the order the characters have in memory. They are passed on
    // without the upper-casing that the codec lookup does, so the dump keeps the code's own case.
    const std::uint8_t code[4] = {static_cast<std::uint8_t>(bitmap.compression),
                                  static_cast<std::uint8_t>(bitmap.compression >> 8),
                                  static_cast<std::uint8_t>(bitmap.compression >> 16),
                                  static_cast<std::uint8_t>(bitmap.compression >> 24)};
    lines.push_back(Field("biCompression", FourBytes(code)));
  }
  lines.push_back(Field("biSizeImage", Signed(bitmap.sizeImage)));
  lines.push_back(Field("biXPelsPerMeter", Decimal(bitmap.xPelsPerMeter)));
  lines.push_back(Field("biYPelsPerMeter", Decimal(bitmap.yPelsPerMeter)));
  lines.push_back(Field("biClrUsed", Signed(bitmap.clrUsed)));
  lines.push_back(Field("biClrImportant", Signed(bitmap.clrImportant)));
  lines.push_back(Text());
}

// The four video info format types; returns the marker, 0 when the block is
// too short for the structure.
std::size_t AppendVideoSection(const MediaTypeRecord& type, const CFormatBlock& block,
                               Lines& lines) {
  const MediaGuid& format = type.formattype;
  // The size of each structure without its variable tail: 48 + 40 = 88, 72 + 40 = 112, 88 + 8 = 96
  // and 112 + 20 = 132. It stays 0 for any other format type.
  std::size_t fixedPart = 0;
  if (format == kFormatVideoInfo) fixedPart = 88;
  if (format == kFormatVideoInfo2) fixedPart = 112;
  if (format == kFormatMpegVideo) fixedPart = 96;
  if (format == kFormatMpeg2Video) fixedPart = 132;
  BitmapInfoHeader bitmap;
  // All checks come before the first line is appended, so a short block leaves no half-printed
  // section. Past this point the fixed offsets read by the helpers lie within the block.
  if (fixedPart == 0 || !block.Covers(fixedPart) || !GetBitmapInfoHeader(type, bitmap)) return 0;
  AppendVideoInfoHeader(block, lines);
  // MPEG-2 builds on the second header version and MPEG-1 on the first, hence the pairing of the
  // conditions.
  if (format == kFormatVideoInfo2 || format == kFormatMpeg2Video)
    AppendVideoInfoHeader2(block, lines);
  if (format == kFormatMpegVideo) AppendMpeg1VideoInfo(block, lines);
  if (format == kFormatMpeg2Video) AppendMpeg2VideoInfo(block, lines);
  AppendBitmapInfoHeader(bitmap, lines);
  // The first byte after the fixed structure, where a sequence header or the codec's extra data
  // begins.
  return fixedPart;
}

// The extension after WAVEFORMATEX, when the tag and cbSize name one the block
// holds; returns the marker, 0 without one.
std::size_t AppendWaveExtension(const CFormatBlock& block, Lines& lines) {
  // AppendWaveSection has already made sure of 18 bytes, so the tag and cbSize are real values,
  // not the 0 of a read beyond the block.
  const std::uint16_t tag = block.U16(0);
  const std::uint16_t extraBytes = block.U16(16);
  // For PCM, cbSize is disregarded, whatever it holds.
  if (tag == 1 || extraBytes == 0) return 0;
  // The extension must have its exact size and be there in full: 18 + 22 = 40 bytes.
  if (tag == 0xFFFE && extraBytes == 22 && block.Covers(40)) {
    lines.push_back(ZT("WAVEFORMATEXTENSIBLE:"));
    // Both names stand for the same two bytes at offset 18, a union; a non-zero wBitsPerSample
    // (offset 14) selects the first meaning.
    const char* sampleField = block.U16(14) != 0 ? "wValidBitsPerSample" : "wSamplesPerBlock";
    lines.push_back(Field(sampleField, Decimal(block.U16(18))));
    lines.push_back(Field("dwChannelMask", Hex8(block.U32(20))));
    lines.push_back(Field("SubFormat", FormatGuid(block.Guid(24))));
    lines.push_back(Text());
    return 40;
  }
  // Here the extension is five single bytes, so the structure ends at 18 + 5 = 23.
  if (tag == 0x2000 && extraBytes == 5 && block.Covers(23)) {
    lines.push_back(ZT("DOLBYAC3WAVEFORMAT:"));
    lines.push_back(Field("bBigEndian", Decimal(block.U8(18))));
    lines.push_back(Field("bsid", Decimal(block.U8(19))));
    lines.push_back(Field("lfeon", Decimal(block.U8(20))));
    lines.push_back(Field("copyrightb", Decimal(block.U8(21))));
    lines.push_back(Field("nAuxBitsCode", Decimal(block.U8(22))));
    lines.push_back(Text());
    return 23;
  }
  return 0;
}

std::size_t AppendWaveSection(const CFormatBlock& block, Lines& lines) {
  if (!block.Covers(18)) return 0;
  lines.push_back(ZT("WAVEFORMATEX:"));
  lines.push_back(Field("wFormatTag", ZT("0x") + Hex(block.U16(0), 4)));
  lines.push_back(Field("nChannels", Decimal(block.U16(2))));
  lines.push_back(Field("nSamplesPerSec", Signed(block.U32(4))));
  lines.push_back(Field("nAvgBytesPerSec", Signed(block.U32(8))));
  lines.push_back(Field("nBlockAlign", Decimal(block.U16(12))));
  lines.push_back(Field("wBitsPerSample", Decimal(block.U16(14))));
  lines.push_back(Field("cbSize", Decimal(block.U16(16)) + ZT(" (extra bytes)")));
  lines.push_back(Text());
  const std::size_t extension = AppendWaveExtension(block, lines);
  // Without a known extension the marker falls right after cbSize, so a codec's private bytes
  // start at the bar. A tag 0x00FF with cbSize 2 gives 18.
  return extension != 0 ? extension : 18;
}

// The channel count is 16 bits wide, and the next field starts at offset 4; bytes 2 and 3 are
// padding and show only in the byte dump.
std::size_t AppendVorbisSection(const CFormatBlock& block, Lines& lines) {
  if (!block.Covers(24)) return 0;
  lines.push_back(ZT("VORBISFORMAT:"));
  lines.push_back(Field("nChannels", Decimal(block.U16(0))));
  lines.push_back(Field("nSamplesPerSec", Signed(block.U32(4))));
  lines.push_back(Field("nMinBitsPerSec", Signed(block.U32(8))));
  lines.push_back(Field("nAvgBitsPerSec", Signed(block.U32(12))));
  lines.push_back(Field("nMaxBitsPerSec", Signed(block.U32(16))));
  lines.push_back(Field("fQuality", Fixed3(block.F32(20))));
  lines.push_back(Text());
  return 24;
}

// The three header sizes describe the Vorbis headers stored after the structure, so the marker 24
// is where the first of them begins.
std::size_t AppendVorbis2Section(const CFormatBlock& block, Lines& lines) {
  if (!block.Covers(24)) return 0;
  lines.push_back(ZT("VORBISFORMAT:"));
  lines.push_back(Field("Channels", Signed(block.U32(0))));
  lines.push_back(Field("SamplesPerSec", Signed(block.U32(4))));
  lines.push_back(Field("BitsPerSample", Signed(block.U32(8))));
  lines.push_back(Field("HeaderSize", ZT('{') + Signed(block.U32(12)) + ZT(", ") +
                                          Signed(block.U32(16)) + ZT(", ") + Signed(block.U32(20)) +
                                          ZT('}')));
  lines.push_back(Text());
  return 24;
}

std::size_t AppendSubtitleInfoSection(const CFormatBlock& block, Lines& lines) {
  constexpr std::size_t kTrackNameUnits = 256;
  // Requires the whole structure, 8 + 512 = 520 bytes, even if the track name is short. It also
  // guarantees that Bytes(4, 4) below is not null.
  if (!block.Covers(8 + 2 * kTrackNameUnits)) return 0;
  lines.push_back(ZT("SUBTITLEINFO:"));
  lines.push_back(Field("dwOffset", Signed(block.U32(0))));
  const std::uint8_t* isoLang = block.Bytes(4, 4);
  // A language code may fill all four bytes without a terminator, so the count stops at four.
  std::size_t langLength = 0;
  while (langLength < 4 && isoLang[langLength] != 0) ++langLength;
  lines.push_back(
      Field("IsoLang", platform::ConvertCodePage(platform::kLegacyCodePage, isoLang, langLength)));
  Text trackName;
  // Ends at the first zero unit or after 256 units, as a full-length name has no terminator. U16
  // puts each unit together from bytes, so the block needs no alignment.
  for (std::size_t i = 0; i < kTrackNameUnits; ++i) {
    const std::uint16_t unit = block.U16(8 + 2 * i);
    if (unit == 0) break;
    trackName += static_cast<TextUnit>(unit);
  }
  lines.push_back(Field("TrackName", trackName));
  lines.push_back(Text());
  return 8 + 2 * kTrackNameUnits;
}

// The format type's section; returns its marker for the byte dump.
std::size_t AppendFormatSection(const MediaTypeRecord& type, Lines& lines) {
  // A null format pointer makes the block empty whatever formatSize says; each section then fails
  // its length check and the marker is 0.
  const CFormatBlock block(type.format, type.formatSize);
  const MediaGuid& format = type.formattype;
  if (format == kFormatWaveFormatEx) return AppendWaveSection(block, lines);
  if (format == kFormatVorbisFormat) return AppendVorbisSection(block, lines);
  if (format == kFormatVorbisFormat2) return AppendVorbis2Section(block, lines);
  if (format == kFormatSubtitleInfo) return AppendSubtitleInfoSection(block, lines);
  // Unknown format types end up here too and get marker 0 without any lines.
  return AppendVideoSection(type, block, lines);
}

// Each byte's character in the user's legacy code page, converted once per
// dump and byte value.
class CByteCharacters {
 public:
  // Converts on first use and then answers from the table, so a large block costs at most one
  // conversion per byte value. The reference stays valid as long as this object lives.
  const Text& Of(std::uint8_t byte) {
    Text& character = characters_[byte];
    if (!known_[byte]) {
      // Control characters would break up the line (a line feed, for instance), so a dot stands in
      // for them.
      if (byte < 0x20) {
        character = ZT(".");
      } else if (byte < 0x80) {
        character = Text(1, static_cast<TextUnit>(byte));  // ASCII in every code page
      } else {
        // Each byte is converted on its own, so a two-byte character is not joined up. When
        // nothing comes back, the question mark still fills the byte's place.
        character = platform::ConvertCodePage(platform::kLegacyCodePage, &byte, 1);
        if (character.empty()) character = ZT("?");
      }
      known_[byte] = true;
    }
    return character;
  }

 private:
  // One slot for each value of a byte, so the index needs no check.
  std::array<Text, 256> characters_;
  std::array<bool, 256> known_{};
};

// Lines of 16 bytes: the offset, the hex digits, then the characters. `marker` is the offset at
// which the known structure ends, 0 for no mark.
void AppendByteDump(const CFormatBlock& block, std::size_t marker, Lines& lines) {
  constexpr std::size_t kBytesPerLine = 16;
  lines.push_back(ZT("pbFormat:"));
  CByteCharacters characters;
  // Null for a block without data; the size is 0 then, and the loop does not run.
  const std::uint8_t* bytes = block.Bytes(0, block.Size());
  for (std::size_t k = 0; k < block.Size(); k += kBytesPerLine) {
    const std::size_t end = std::min(block.Size(), k + kBytesPerLine);
    Text line = Hex(k, 4) + ZT(':');
    // A bar replaces the space before the marked byte. With marker 18 it stands in the line
    // "0010:", before the third byte.
    for (std::size_t i = k; i < end; ++i)
      line += (marker != 0 && i == marker ? ZT('|') : ZT(' ')) + Hex(bytes[i], 2);
    // Three spaces stand for each missing byte (a separator and two digits), so the characters of
    // a short last line stay in their column.
    for (std::size_t i = end; i < k + kBytesPerLine; ++i) line += ZT("   ");
    line += ZT(' ');
    for (std::size_t i = k; i < end; ++i) line += characters.Of(bytes[i]);
    lines.push_back(std::move(line));
  }
  lines.push_back(Text());
}

}  // namespace

std::size_t DescribeMediaType(const MediaTypeRecord& type, std::vector<Text>& lines) {
  // The caller's vector may already hold lines; they are kept, and only the new ones are counted.
  const std::size_t before = lines.size();
  // The summary carries its own line break inside the element, where the sections append an empty
  // element instead.
  lines.push_back(GetMediaTypeSummary(type) + ZT('\n'));
  AppendRecord(type, lines);
  // Has to run before the dump, which needs the marker it returns.
  const std::size_t marker = AppendFormatSection(type, lines);
  // Goes by the stated size, so a null pointer with a non-zero size still yields the "pbFormat:"
  // heading, with no bytes under it.
  if (type.formatSize != 0)
    AppendByteDump(CFormatBlock(type.format, type.formatSize), marker, lines);
  return lines.size() - before;
}

}  // namespace zorvi::describe
