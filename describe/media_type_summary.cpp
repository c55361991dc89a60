// The one-line summary of a media type: category, codec, size and rate.
#include "describe/format_block.h"
#include "describe/media_guids.h"
#include "describe/media_type_describer.h"
#include "describe/video_format.h"
#include "describe/wide_format.h"

namespace zorvi::describe {
namespace {

// The pieces of the line, filled by DescribeVideo or DescribeAudio and joined by
// GetMediaTypeSummary. An empty part means the type did not give that fact, and the joining skips
// it.
struct SummaryParts {
  Text category;
  Text codec;
  Text size;
  Text rate;
};

bool IsSpaceUnit(TextUnit unit) { return unit == ZT(' ') || (unit >= 0x09 && unit <= 0x0D); }

// Only the two ends are stripped; separators inside the text stay. When every unit is a separator,
// begin meets end and the result is empty, which GetMediaTypeSummary needs to leave out the colon.
Text Trim(const Text& text, bool commasToo) {
  const auto trimmed = [commasToo](TextUnit unit) {
    return IsSpaceUnit(unit) || (commasToo && unit == ZT(','));
  };
  std::size_t begin = 0, end = text.size();
  while (begin < end && trimmed(text[begin])) ++begin;
  while (end > begin && trimmed(text[end - 1])) --end;
  return text.substr(begin, end - begin);
}

// "%dx%d", with " (%d:%d)" when the picture's own shape is not its aspect.
Text PictureSize(const VideoDimensions& d) {
  Text size = Decimal(static_cast<std::int32_t>(d.width)) + ZT('x') +
              Decimal(static_cast<std::int32_t>(d.height));
  // Cross-multiplying compares the two shapes without division: 720x576 at 16:9 gives 6480 against
  // 9216 and shows "720x576 (16:9)", while 1920x1080 at 16:9 gives 17280 twice and shows the size
  // alone.
  if (d.width * d.aspectY != d.height * d.aspectX)
    size += ZT(" (") + Decimal(static_cast<std::int32_t>(d.aspectX)) + ZT(':') +
            Decimal(static_cast<std::int32_t>(d.aspectY)) + ZT(')');
  return size;
}

// Frame rate and bit rate of the video info header at the block's start.
Text VideoRate(const CFormatBlock& block) {
  if (!block.Covers(48)) return Text();  // dwBitRate at 32, AvgTimePerFrame at 40
  Text rate;
  // Counted in units of 100 ns; zero states no rate and must not reach the divisions. 333667 gives
  // 29 and 2997 % 100, hence "29.97 fps"; the width of 2 makes 400000 read "25.00" rather than
  // "25.0".
  const std::int64_t timePerFrame = block.I64(40);
  if (timePerFrame != 0)
    rate = Decimal(10000000 / timePerFrame) + ZT('.') +
           Decimal((1000000000 / timePerFrame) % 100, 2) + ZT(" fps ");
  const std::uint32_t bitRate = block.U32(32);
  if (bitRate != 0) rate += Decimal(bitRate / 1000) + ZT("Kbps");
  // Drops the space that ends the frame rate when no bit rate follows it.
  return Trim(rate, false);
}

void DescribeVideo(const MediaTypeRecord& type, SummaryParts& parts) {
  parts.category = ZT("Video");
  BitmapInfoHeader bitmap;
  // Compression 0 is BI_RGB, which names no codec, so such a type keeps an empty codec unless its
  // format type supplies one below.
  if (GetBitmapInfoHeader(type, bitmap) && bitmap.compression != 0)
    parts.codec = GetVideoCodecName(type.subtype, bitmap.compression);
  if (parts.codec.empty()) {
    if (type.formattype == kFormatMpegVideo) parts.codec = ZT("MPEG1 Video");
    if (type.formattype == kFormatMpeg2Video) parts.codec = ZT("MPEG2 Video");
    if (type.formattype == kFormatDiracVideo) parts.codec = ZT("Dirac Video");
  }
  VideoDimensions dimensions;
  if (GetVideoDimensions(type, dimensions)) parts.size = PictureSize(dimensions);
  if (BitmapInfoHeaderOffset(type.formattype) != 0)
    parts.rate = VideoRate(CFormatBlock(type.format, type.formatSize));
  // Has to come last, since it replaces the category and codec set above; the size and rate
  // already read are kept.
  if (type.subtype == kSubtypeDvdSubpicture) {
    parts.category = ZT("Subtitle");
    parts.codec = ZT("DVD Subpicture");
  }
}

// "%dHz" and the channels: " mono", " stereo" or " %dch".
Text SampleFormat(std::uint32_t samplesPerSec, std::uint32_t channels) {
  Text size = Decimal(static_cast<std::int32_t>(samplesPerSec)) + ZT("Hz");
  if (channels == 1) return size + ZT(" mono");
  if (channels == 2) return size + ZT(" stereo");
  return size + ZT(' ') + Decimal(static_cast<std::int32_t>(channels)) + ZT("ch");
}

void DescribeAudio(const MediaTypeRecord& type, SummaryParts& parts) {
  parts.category = ZT("Audio");
  const CFormatBlock block(type.format, type.formatSize);
  if (type.formattype == kFormatWaveFormatEx && block.Covers(12)) {
    const std::uint16_t tag = block.U16(0);
    // With neither a tag nor a subtype there is nothing to identify the audio by, so the summary
    // stays at plain "Audio".
    if (tag == 0 && type.subtype == kNullGuid) return;
    parts.codec = GetAudioCodecName(type.subtype, tag);
    parts.size = SampleFormat(block.U32(4), block.U16(2));
    const std::uint32_t bytesPerSec = block.U32(8);
    // This field counts bytes, so 16000 becomes 128Kbps; the Vorbis field further down already
    // counts bits and is only divided.
    if (bytesPerSec != 0) parts.rate = Decimal(bytesPerSec * 8u / 1000u) + ZT("Kbps");
  } else if (type.formattype == kFormatVorbisFormat && block.Covers(16)) {
    parts.codec = GetAudioCodecName(type.subtype, 0);
    parts.size = SampleFormat(block.U32(4), block.U16(0));
    const std::uint32_t avgBitsPerSec = block.U32(12);
    if (avgBitsPerSec != 0) parts.rate = Decimal(avgBitsPerSec / 1000u) + ZT("Kbps");
  } else if (type.formattype == kFormatVorbisFormat2 && block.Covers(8)) {
    parts.codec = GetAudioCodecName(type.subtype, 0);
    // The channel count is 32 bits wide in this format, against 16 in the one above, and no bit
    // rate is read, so the rate stays empty.
    parts.size = SampleFormat(block.U32(4), block.U32(0));
  }
}

}  // namespace

Text GetMediaTypeSummary(const MediaTypeRecord& type) {
  SummaryParts parts;
  if (type.majortype == kMajorTypeVideo) {
    DescribeVideo(type, parts);
  } else if (type.majortype == kMajorTypeAudio) {
    DescribeAudio(type, parts);
  } else if (type.majortype == kMajorTypeText) {
    parts.category = ZT("Text");
  } else if (type.majortype == kSubtitleMajorType) {
    parts.category = ZT("Subtitle");
    parts.codec = GetSubtitleFormatName(type.subtype);
  } else {
    parts.category = ZT("Unknown");
  }
  Text joined;
  // Fixes the order of the line. Each part brings a trailing space that Trim then removes: with no
  // codec, "720x576" and "25.00 fps" give "Video: 720x576 25.00 fps".
  for (const Text* part : {&parts.codec, &parts.size, &parts.rate})
    if (!part->empty()) joined += *part + ZT(' ');
  joined = Trim(joined, true);
  return joined.empty() ? parts.category : parts.category + ZT(": ") + joined;
}

}  // namespace zorvi::describe
