// The one-line summary and the codec names behind it, on the cases users meet:
// common video and audio types, the table's odd spellings, unknown codes and
// tags, and blocks too short for their format type.
#include <gtest/gtest.h>

#include "describe/media_guids.h"
#include "describe/media_type_describer.h"
#include "tests/describe/format_bytes.h"
#include "tests/support/test_files.h"

namespace zorvi::describe {
namespace {

using test::CFormatBytes;
using test::Fourcc;
using zorvi::test::Utf8;

// The summary cuts the rate to two decimals: 10,000,000 / 417083 = 23.976 reads 23.97, not 23.98.
constexpr std::int64_t kFilm = 417083;  // 100 ns units per frame at 23.976 fps

// VIDEOINFOHEADER2 with its bitmap header.
CFormatBytes VideoInfo2(std::int32_t width, std::int32_t height, std::uint32_t aspectX,
                        std::uint32_t aspectY, std::int64_t timePerFrame, std::uint32_t code,
                        std::uint32_t bitRate = 0) {
  // 72 bytes of VIDEOINFOHEADER2 and 40 of bitmap header, the least a block of this type needs.
  // The bit rate is at 32, the frame time at 40 and the aspect ratio at 56 and 60.
  CFormatBytes block(112);
  block.U32(32, bitRate).U64(40, static_cast<std::uint64_t>(timePerFrame));
  block.U32(56, aspectX).U32(60, aspectY);
  // The bitmap header starts at 72 with its own size, 40. The casts keep the bits of a negative
  // width or height, which is how a top-down picture is passed.
  block.U32(72, 40).U32(76, static_cast<std::uint32_t>(width));
  block.U32(80, static_cast<std::uint32_t>(height)).U16(84, 1).U16(86, 24).U32(88, code);
  return block;
}

// VIDEOINFOHEADER with its bitmap header, square pels unless told.
CFormatBytes VideoInfo(std::int32_t width, std::int32_t height, std::uint32_t code,
                       std::int32_t xPels = 0, std::int32_t yPels = 0) {
  // 48 bytes of VIDEOINFOHEADER and 40 of bitmap header. Frame time and bit rate stay zero, so
  // these cases show neither fps nor Kbps.
  CFormatBytes block(88);
  block.U32(48, 40).U32(52, static_cast<std::uint32_t>(width));
  block.U32(56, static_cast<std::uint32_t>(height)).U16(60, 1).U16(62, 24).U32(64, code);
  block.U32(72, static_cast<std::uint32_t>(xPels)).U32(76, static_cast<std::uint32_t>(yPels));
  return block;
}

// Writes a whole WAVEFORMATEX of 16-bit samples first and then cuts it to the size asked for. The
// fields go through checked offsets, so writing them into a block that is already short would
// throw.
CFormatBytes Wave(std::uint16_t tag, std::uint32_t samplesPerSec, std::uint16_t channels,
                  std::uint32_t bytesPerSec, std::size_t size = 18) {
  CFormatBytes block(18);
  block.U16(0, tag).U16(2, channels).U32(4, samplesPerSec).U32(8, bytesPerSec);
  block.U16(12, static_cast<std::uint16_t>(channels * 2)).U16(14, 16);
  return block.Resize(size);
}

// An MPEG-2 video info block whose sequence header codes `size` pels and
// aspect information `aspect`.
CFormatBytes Mpeg2Video(std::uint32_t width, std::uint32_t height, std::uint8_t aspect) {
  // The sequence header starts at 132 and has 12 bytes, the count stored at 116. The bitmap header
  // says 16x16 on purpose, so a size read from the wrong place shows at once.
  CFormatBytes block(144);
  block.U32(72, 40).U32(76, 16).U32(80, 16).U32(116, 12);
  block.U8(132, 0).U8(133, 0).U8(134, 1).U8(135, 0xB3);
  // Width and height are 12 bits each, packed into three bytes: 720 = 0x2D0 and 576 = 0x240 become
  // 2D 02 40. The aspect code goes into the high half of the fourth.
  block.U8(136, static_cast<std::uint8_t>(width >> 4));
  block.U8(137, static_cast<std::uint8_t>((width & 0xF) << 4 | height >> 8));
  block.U8(138, static_cast<std::uint8_t>(height)).U8(139, static_cast<std::uint8_t>(aspect << 4));
  return block;
}

// The same for MPEG-1, with pel aspect code `aspect`.
CFormatBytes Mpeg1Video(std::uint32_t width, std::uint32_t height, std::uint8_t aspect) {
  // Laid out like the MPEG-2 block, but behind the shorter VIDEOINFOHEADER: the count is at 92 and
  // the sequence header at 96. The 16x16 in the bitmap header serves the same purpose.
  CFormatBytes block(108);
  block.U32(48, 40).U32(52, 16).U32(56, 16).U32(92, 12);
  block.U8(96, 0).U8(97, 0).U8(98, 1).U8(99, 0xB3);
  block.U8(100, static_cast<std::uint8_t>(width >> 4));
  block.U8(101, static_cast<std::uint8_t>((width & 0xF) << 4 | height >> 8));
  block.U8(102, static_cast<std::uint8_t>(height)).U8(103, static_cast<std::uint8_t>(aspect << 4));
  return block;
}

// One row of the summary table. The name becomes part of the test's name, so it must be unique.
// The block is held by value because the record made from it only points to its bytes.
struct SummaryCase {
  const char* name;
  MediaGuid major;
  MediaGuid subtype;
  MediaGuid format;
  CFormatBytes block;
  const char* expected;
};

const MediaGuid kSubtypeH264 = FourccGuid(Fourcc("H264"));
const MediaGuid kSubtypeAac = FourccGuid(0x00FF);
const MediaGuid kSubtypePcm = FourccGuid(0x0001);
// Matches none of the names the describer knows, so a codec name in the result must come from the
// block or the format type.
const MediaGuid kOtherGuid = {0x12345678, 0x9abc, 0xdef0, {1, 2, 3, 4, 5, 6, 7, 8}};

// The ratio is shown only where it differs from the picture's own shape: 16:9 is left out for
// 1920x1080 and shown for 720x576. It is reduced first, 1440:1080 to 4:3. A bit rate is left out
// when the field is zero, not when the kilobits are, so 999 gives 0Kbps.
std::vector<SummaryCase> VideoCases() {
  // Pels per metre weigh the opposite sides: 720 * 16 to 576 * 15 is 11520:8640, or 4:3. The block
  // of 111 bytes is one short of its structure and loses size and codec, but keeps the rate. The
  // MPEG names come from the format type and survive even a block of 40 bytes.
  const MediaGuid video = kMajorTypeVideo;
  return {
      {"H264FullHdSquareShape", video, kSubtypeH264, kFormatVideoInfo2,
       VideoInfo2(1920, 1080, 16, 9, kFilm, Fourcc("H264")), "Video: H264 1920x1080 23.97 fps"},
      {"H264FullHdOtherShape", video, kSubtypeH264, kFormatVideoInfo2,
       VideoInfo2(1920, 1080, 4, 3, kFilm, Fourcc("H264")),
       "Video: H264 1920x1080 (4:3) 23.97 fps"},
      {"H264PalWide", video, kSubtypeH264, kFormatVideoInfo2,
       VideoInfo2(720, 576, 16, 9, 400000, Fourcc("H264")), "Video: H264 720x576 (16:9) 25.00 fps"},
      {"AspectReducedTopDownBitRate", video, kSubtypeH264, kFormatVideoInfo2,
       VideoInfo2(720, -480, 1440, 1080, 0, Fourcc("avc1"), 2500000),
       "Video: AVC1 720x480 (4:3) 2500Kbps"},
      {"FrameRateAndBitRate", video, kSubtypeH264, kFormatVideoInfo2,
       VideoInfo2(1280, 720, 0, 0, 333667, Fourcc("H264"), 999),
       "Video: H264 1280x720 29.97 fps 0Kbps"},
      {"XvidKeepsItsSpace", video, kOtherGuid, kFormatVideoInfo,
       VideoInfo(640, 480, Fourcc("xvid")), "Video: Xvid  640x480"},
      {"UnknownCodeUpperCased", video, kOtherGuid, kFormatVideoInfo,
       VideoInfo(640, 480, Fourcc("abcd")), "Video: ABCD 640x480"},
      {"SmallCodeAsNumber", video, kOtherGuid, kFormatVideoInfo, VideoInfo(640, 480, 3),
       "Video: 3 640x480"},
      {"PelsPerMeterGiveAspect", video, kOtherGuid, kFormatVideoInfo,
       VideoInfo(720, 576, 0, 15, 16), "Video: 720x576 (4:3)"},
      {"DvdSubpicture", video, kSubtypeDvdSubpicture, kFormatVideoInfo2,
       VideoInfo2(720, 480, 4, 3, 0, 0), "Subtitle: DVD Subpicture 720x480 (4:3)"},
      {"DiracWithoutCode", video, kSubtypeDiracVideo, kFormatDiracVideo,
       VideoInfo2(352, 288, 0, 0, 400000, 0), "Video: Dirac Video 352x288 25.00 fps"},
      {"Mpeg2SequenceHeaderWide", video, kOtherGuid, kFormatMpeg2Video, Mpeg2Video(720, 576, 3),
       "Video: MPEG2 Video 720x576 (16:9)"},
      {"Mpeg2SequenceHeaderSquare", video, kOtherGuid, kFormatMpeg2Video, Mpeg2Video(704, 480, 1),
       "Video: MPEG2 Video 704x480"},
      {"Mpeg1PelAspect", video, kOtherGuid, kFormatMpegVideo, Mpeg1Video(352, 288, 3),
       "Video: MPEG1 Video 352x288 (167:96)"},
      {"ShortBlockNoSizeButRate", video, kSubtypeH264, kFormatVideoInfo2,
       CFormatBytes(111).U64(40, 400000).U32(76, 1920).U32(80, 1080).U32(88, Fourcc("H264")),
       "Video: 25.00 fps"},
      {"ShortMpegBlockNoCodecName", video, kOtherGuid, kFormatMpeg2Video, CFormatBytes(40),
       "Video: MPEG2 Video"},
      {"UnknownMajorType", kOtherGuid, kSubtypeH264, kFormatVideoInfo2,
       VideoInfo2(1920, 1080, 16, 9, kFilm, Fourcc("H264")), "Unknown"},
  };
}

// Rates are bytes per second for wave formats, 176400 * 8 = 1411Kbps, and bits for Vorbis, 160000
// = 160Kbps; zero leaves the rate out. A wave block of 16 bytes, without cbSize, is still read,
// and one of 11 is not. With tag 0 and a null subtype, or a format type that is not a wave format,
// only the major type remains.
std::vector<SummaryCase> OtherCases() {
  const MediaGuid audio = kMajorTypeAudio;
  return {
      {"AacStereo", audio, kSubtypeAac, kFormatWaveFormatEx, Wave(0x00FF, 48000, 2, 16000),
       "Audio: AAC 48000Hz stereo 128Kbps"},
      {"PcmWithDtsSubtype", audio, kSubtypeDts, kFormatWaveFormatEx, Wave(1, 48000, 2, 0),
       "Audio: PCM (DTS) 48000Hz stereo"},
      {"PcmWithAc3Subtype", audio, kSubtypeDolbyAc3, kFormatWaveFormatEx, Wave(1, 48000, 6, 0),
       "Audio: PCM (AC3) 48000Hz 6ch"},
      {"PcmMono", audio, kSubtypePcm, kFormatWaveFormatEx, Wave(1, 8000, 1, 16000),
       "Audio: PCM 8000Hz mono 128Kbps"},
      {"UnknownTag", audio, kOtherGuid, kFormatWaveFormatEx, Wave(0x1234, 22050, 2, 0),
       "Audio: 0x1234 22050Hz stereo"},
      {"UnknownTagKnownSubtype", audio, kSubtypeMp4a, kFormatWaveFormatEx,
       Wave(0x1234, 44100, 2, 0), "Audio: MPEG4 Audio 44100Hz stereo"},
      {"TagZeroNullSubtype", audio, kNullGuid, kFormatWaveFormatEx, Wave(0, 44100, 2, 176400),
       "Audio"},
      {"WaveFormatOf16Bytes", audio, kSubtypePcm, kFormatWaveFormatEx,
       Wave(1, 44100, 2, 176400, 16), "Audio: PCM 44100Hz stereo 1411Kbps"},
      {"WaveTooShort", audio, kSubtypePcm, kFormatWaveFormatEx, Wave(1, 44100, 2, 176400, 11),
       "Audio"},
      {"AudioOtherFormat", audio, kSubtypePcm, kOtherGuid, Wave(1, 44100, 2, 176400), "Audio"},
      {"VorbisFormat", audio, kSubtypeVorbis, kFormatVorbisFormat,
       CFormatBytes(24).U16(0, 2).U32(4, 44100).U32(12, 160000),
       "Audio: Vorbis (deprecated) 44100Hz stereo 160Kbps"},
      {"VorbisFormat2", audio, kSubtypeVorbis2, kFormatVorbisFormat2,
       CFormatBytes(24).U32(0, 6).U32(4, 48000).U32(8, 16), "Audio: Vorbis 48000Hz 6ch"},
      {"Ass2", kSubtitleMajorType, kAss2Subtype, kNullGuid, CFormatBytes(0),
       "Subtitle: Advanced SubStation Alpha"},
      {"SsfOddSpelling", kSubtitleMajorType, kSsfSubtype, kNullGuid, CFormatBytes(0),
       "Subtitle: Stuctured Subtitle Format"},
      {"UnknownSubtitleSubtype", kSubtitleMajorType, kOtherGuid, kNullGuid, CFormatBytes(0),
       "Subtitle"},
      {"Text", kMajorTypeText, kNullGuid, kNullGuid, CFormatBytes(0), "Text"},
  };
}

// Video cases first, then the others. The tests address this list by index and build it anew each
// time, so every call must give the same order.
std::vector<SummaryCase> SummaryCases() {
  std::vector<SummaryCase> cases = VideoCases();
  // The loop keeps the returned vector alive until it ends, so its elements can be moved from.
  for (SummaryCase& c : OtherCases()) cases.push_back(std::move(c));
  return cases;
}

// The parameter is an index into SummaryCases, not the case itself.
class SummaryTest : public ::testing::TestWithParam<std::size_t> {};

TEST_P(SummaryTest, ReadsAsExpected) {
  // The list has to stay in a local variable: the record passed to the describer points into the
  // block of the chosen case.
  const std::vector<SummaryCase> cases = SummaryCases();
  const SummaryCase& c = cases.at(GetParam());
  EXPECT_EQ(Utf8(GetMediaTypeSummary(c.block.Record(c.major, c.subtype, c.format))), c.expected);
}

// The end of the range is exclusive, so the indexes run to size() - 1, and a new row in either
// table becomes a test without a change here.
INSTANTIATE_TEST_SUITE_P(Cases, SummaryTest,
                         ::testing::Range<std::size_t>(0, SummaryCases().size()),
                         [](const ::testing::TestParamInfo<std::size_t>& info) {
                           // Names the test after its case, not its index. Names may hold only
                           // letters, digits and underscores.
                           return std::string(SummaryCases().at(info.param).name);
                         });

TEST(VideoDimensionsTest, Mpeg1PelAspectAndNothingForShortBlocks) {
  // Code 3, 0.7031: 352 / 0.7031 + 0.5 = 501.1, so 501:288 = 167:96 (rounded,
  // not 500:288).
  const CFormatBytes mpeg1 = Mpeg1Video(352, 288, 3);
  VideoDimensions d;
  ASSERT_TRUE(GetVideoDimensions(mpeg1.Record(kMajorTypeVideo, kOtherGuid, kFormatMpegVideo), d));
  EXPECT_EQ(d.width, 352u);
  EXPECT_EQ(d.height, 288u);
  EXPECT_EQ(d.aspectX, 167u);
  EXPECT_EQ(d.aspectY, 96u);
  // Code 8, 0.9157: 384.9 truncates to 384, 384:288 = 4:3.
  const CFormatBytes mpeg1Pal = Mpeg1Video(352, 288, 8);
  ASSERT_TRUE(
      GetVideoDimensions(mpeg1Pal.Record(kMajorTypeVideo, kOtherGuid, kFormatMpegVideo), d));
  EXPECT_EQ(d.aspectX, 4u);
  EXPECT_EQ(d.aspectY, 3u);
  const CFormatBytes shortBlock = VideoInfo(640, 480, 0);
  const MediaTypeRecord cut = [&] {
    // The buffer still has 88 bytes and only the record claims 87, so this shows that the
    // functions go by formatSize.
    MediaTypeRecord record = shortBlock.Record(kMajorTypeVideo, kOtherGuid, kFormatVideoInfo);
    record.formatSize = 87;
    return record;
  }();
  // A value left from before must not survive a failed call: the 1 has to come back as 0.
  d.width = 1;
  EXPECT_FALSE(GetVideoDimensions(cut, d));
  EXPECT_EQ(d.width, 0u);
  BitmapInfoHeader header;
  EXPECT_FALSE(GetBitmapInfoHeader(cut, header));
}

// A sequence header count that claims more than the block holds reads only
// what is there: the picture size comes from the bitmap header.
TEST(VideoDimensionsTest, LyingSequenceHeaderCountIsNotFollowed) {
  CFormatBytes block = Mpeg2Video(720, 576, 3);
  // The count is 32 bits wide, so adding an offset to this value in 32 bits would wrap round to a
  // small number.
  block.U32(116, 0xFFFFFFFF);
  MediaTypeRecord record = block.Record(kMajorTypeVideo, kOtherGuid, kFormatMpeg2Video);
  // The header starts at 132, so seven of its bytes remain. Width and height would be among them,
  // but the header is used whole or not at all.
  record.formatSize = 139;  // the header's eighth byte is missing
  VideoDimensions d;
  ASSERT_TRUE(GetVideoDimensions(record, d));
  EXPECT_EQ(d.width, 16u);
  EXPECT_EQ(d.height, 16u);
  // Without a sequence header or ratio fields the picture's own shape counts, 16:16 reduced to
  // 1:1.
  EXPECT_EQ(d.aspectX, 1u);
  EXPECT_EQ(d.aspectY, 1u);
}

// The table is searched without regard to case, so "xvid" and "XviD" give the same name, with its
// trailing space. A code the table lacks is shown as its characters in upper case, or as a number
// below 256.
TEST(VideoCodecNameTest, CodesAsTheTableAndTheFallbacksName) {
  struct {
    std::uint32_t code;
    const char* expected;
  } const cases[] = {
      {0, ""},
      {Fourcc("xvid"), "Xvid "},
      {Fourcc("XviD"), "Xvid "},
      {Fourcc("abcd"), "ABCD"},
      {Fourcc("dx50"), "DivX 5"},
      {Fourcc("divx"), "DivX 6"},
      {Fourcc("svq1"), "SVQ1"},
      {3, "3"},
      {97, "97"},  // below 256: the number, not upper-cased
      {255, "255"},
      {Fourcc("ab\0d"), "AB"},                       // a zero byte ends the characters
      {Fourcc("\xe9t\xe9s"), "\xc3\xa9T\xc3\xa9S"},  // only ASCII letters change case
  };
  for (const auto& c : cases)
    EXPECT_EQ(Utf8(GetVideoCodecName(kOtherGuid, c.code)), c.expected) << c.code;
  // The Dirac subtype supplies the name when the code is not one of the table's; a known code such
  // as H264 goes before the subtype.
  EXPECT_EQ(Utf8(GetVideoCodecName(kSubtypeDiracVideo, Fourcc("drac"))), "Dirac Video");
  EXPECT_EQ(Utf8(GetVideoCodecName(kSubtypeDiracVideo, Fourcc("h264"))), "H264");
}

// Tag 1 is a case of its own: DTS and AC3 subtypes are added in brackets, others are ignored, so
// MP4A gives plain PCM. A tag that nothing names prints as four lower-case hex digits.
TEST(AudioCodecNameTest, TagTableThenPcmThenSubtypeTableThenTheTag) {
  struct {
    MediaGuid subtype;
    std::uint16_t tag;
    const char* expected;
  } const cases[] = {
      {kSubtypeDts, 0x2000, "Dolby AC3"},  // the tag wins over the subtype
      {kSubtypeDts, 0, "DTS"},
      {kSubtypeDolbyAc3, 0, "Dolby AC3"},
      {kSubtypeVorbis, 0, "Vorbis (deprecated)"},
      {kSubtypeVorbis2, 0, "Vorbis"},
      {kSubtypeFlacFramed, 0, "FLAC (framed)"},
      {kOtherGuid, 0, "0x0000"},
      {kOtherGuid, 0xFFFE, "WAVE_FORMAT_EXTENSIBLE"},
      {kOtherGuid, 0xF522, "PS2 ADPCM"},
      {kOtherGuid, 0x0163, "WMA10"},
      {kOtherGuid, 0xabcd, "0xabcd"},
      {kSubtypeDts, 1, "PCM (DTS)"},
      {kSubtypeDolbyAc3, 1, "PCM (AC3)"},
      {kSubtypeMp4a, 1, "PCM"},
      {kOtherGuid, 1, "PCM"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(Utf8(GetAudioCodecName(c.subtype, c.tag)), c.expected) << c.tag;
}

// An unknown subtype gives an empty name, and the summary then reads just "Subtitle".
TEST(SubtitleFormatNameTest, KnownSubtypesOnly) {
  EXPECT_EQ(Utf8(GetSubtitleFormatName(kUtf8Subtype)), "UTF-8");
  EXPECT_EQ(Utf8(GetSubtitleFormatName(kSsaSubtype)), "SubStation Alpha");
  EXPECT_EQ(Utf8(GetSubtitleFormatName(kAssSubtype)), "Advanced SubStation Alpha");
  EXPECT_EQ(Utf8(GetSubtitleFormatName(kSubtypeUsf)), "Universal Subtitle Format");
  EXPECT_EQ(Utf8(GetSubtitleFormatName(kSubtypeVobSub)), "VobSub");
  EXPECT_EQ(Utf8(GetSubtitleFormatName(kOtherGuid)), "");
}

}  // namespace
}  // namespace zorvi::describe
