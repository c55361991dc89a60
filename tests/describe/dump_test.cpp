// Whole dumps of media types as the pin information page shows them: the
// summary, the record, each known format structure and the byte dump with its
// marker and padding, compared line by line with the text expected. Bytes
// above 0x7F show as code page 1252 has them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "describe/media_guids.h"
#include "describe/media_type_describer.h"
#include "platform/platform.h"
#include "tests/describe/format_bytes.h"
#include "tests/support/test_files.h"

#if defined(_WIN32)
#include <windows.h>
#endif

namespace zorvi::describe {
namespace {

using test::CFormatBytes;
using test::Fourcc;
using zorvi::test::Utf8;
using Lines = std::vector<std::string>;

// Fixture for the dump tests. The code page is settled once for the suite, because the text column
// of the byte dump turns bytes above 0x7F into characters through it. Dump then runs the
// describer, and Record builds the expected lines that do not depend on the contents of the format
// block.
class DumpTest : public ::testing::Test {
 protected:
  // Runs once, before the first test of the suite. Under code page 1252 the byte 0x80 becomes the
  // euro sign and 0xBB a closing guillemet, which the expected strings spell out in UTF-8; under
  // another code page those lines would differ.
  static void SetUpTestSuite() {
#if defined(_WIN32)
    // On Windows the active code page comes with the process, so it is checked here and not set.
    ASSERT_EQ(GetACP(), 1252u) << "run with LC_ALL=en_US.UTF-8";
#else
    // Elsewhere the platform layer takes the charset by name, so it is set to the one the expected
    // strings assume.
    platform::SetLegacyCharset("CP1252");
#endif
  }

  // Returns the describer's own lines in UTF-8. The vector starts out with one line in it, to show
  // that DescribeMediaType appends behind what is already there and leaves it alone. The result
  // drops that line, so index 0 is the summary, 1 to 9 are the record and a format section, if
  // there is one, starts at 10. Tests that pick single lines by index rely on this.
  static Lines Dump(const MediaTypeRecord& type) {
    std::vector<Text> lines{ZT("kept")};
    const std::size_t added = DescribeMediaType(type, lines);
    // The return value counts the lines added, not the size of the vector, so the line put in
    // beforehand is taken off.
    EXPECT_EQ(added, lines.size() - 1);
    EXPECT_EQ(Utf8(lines.front()), "kept");
    Lines utf8;
    // Starts at 1 to leave out the line put in beforehand.
    for (std::size_t i = 1; i < lines.size(); ++i) utf8.push_back(Utf8(lines[i]));
    return utf8;
  }

  // The record's lines for these three types' names and GUIDs.
  static Lines Record(const std::string& major, const std::string& subtype,
                      const std::string& format, int fixed, int temporal, int sampleSize,
                      int formatSize) {
    // The empty string at the end is the blank line that closes a section; the format sections and
    // the byte dump end the same way. The two flags print as 0 or 1, which is why they come in as
    // int.
    return {"AM_MEDIA_TYPE: ",
            "majortype: " + major,
            "subtype: " + subtype,
            "formattype: " + format,
            "bFixedSizeSamples: " + std::to_string(fixed),
            "bTemporalCompression: " + std::to_string(temporal),
            "lSampleSize: " + std::to_string(sampleSize),
            "cbFormat: " + std::to_string(formatSize),
            ""};
  }
};

// Line by line, so that a failure names the line that differs.
void ExpectLines(const Lines& actual, const Lines& expected) {
  // Walks only the part both lists have, so neither is read past its end. EXPECT lets the loop go
  // on after a mismatch, and one run reports each line that differs.
  for (std::size_t i = 0; i < std::min(actual.size(), expected.size()); ++i)
    EXPECT_EQ(actual[i], expected[i]) << "line " << i;
  // Catches missing or surplus lines at the end, which the loop above does not see.
  EXPECT_EQ(actual.size(), expected.size());
}

// Puts the sections one behind the other, so a test can list them in the order the dump prints
// them.
Lines Join(std::initializer_list<Lines> parts) {
  Lines all;
  for (const Lines& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

// The first group holds four characters, low byte first: 73647561 is 61 75 64 73 in memory,
// "auds".
const std::string kAudio = "MEDIATYPE_Audio {73647561-0000-0010-8000-00AA00389B71}";
// By the same reading 73646976 is "vids".
const std::string kVideo = "MEDIATYPE_Video {73646976-0000-0010-8000-00AA00389B71}";
// For audio subtypes the first group holds the wave format tag instead, here 1 for PCM.
const std::string kPcm = "MEDIASUBTYPE_PCM {00000001-0000-0010-8000-00AA00389B71}";
const std::string kWaveFormat = "FORMAT_WaveFormatEx {05589F81-C356-11CE-BF01-00AA0055595A}";

// WAVEFORMATEX takes 18 bytes and cbSize announces 2 more. The bar in the byte dump replaces the
// space in front of the first byte behind the known structure: offset 18 is 0x12, the third byte
// of row 0010.
TEST_F(DumpTest, WaveFormatOfTwentyBytesMarksTheFirstExtraByte) {
  CFormatBytes block(20);
  // The summary turns bytes per second into kilobits and cuts the fraction: 22050 * 8 = 176400, so
  // 176Kbps. In the dump 22050 is 0x5622 and reads 22 56.
  block.U16(0, 1).U16(2, 1).U32(4, 22050).U32(8, 22050).U16(12, 1).U16(14, 8).U16(16, 2);
  block.Chars(18, "AB");
  MediaTypeRecord type = block.Record(kMajorTypeAudio, FourccGuid(1), kFormatWaveFormatEx);
  // These two are not part of the format block and are set on the record itself; they come back in
  // the bFixedSizeSamples and lSampleSize lines.
  type.fixedSizeSamples = true;
  type.sampleSize = 1;
  // The summary ends in a line feed when it is part of a dump; GetMediaTypeSummary returns it
  // without one.
  const Lines expected = Join({
      {"Audio: PCM 22050Hz mono 176Kbps\n"},
      Record(kAudio, kPcm, kWaveFormat, 1, 0, 1, 20),
      {"WAVEFORMATEX:", "wFormatTag: 0x0001", "nChannels: 1", "nSamplesPerSec: 22050",
       "nAvgBytesPerSec: 22050", "nBlockAlign: 1", "wBitsPerSample: 8", "cbSize: 2 (extra bytes)",
       ""},
      {"pbFormat:", "0000: 01 00 01 00 22 56 00 00 22 56 00 00 01 00 08 00 ....\"V..\"V......",
       "0010: 02 00|41 42                                     ..AB", ""},
  });
  ExpectLines(Dump(type), expected);
}

// VIDEOINFOHEADER2 takes 72 bytes and the bitmap header 40, so the extra bytes begin at 112, or
// 0x70. That is the start of a row, and the bar then stands directly behind the colon of the
// offset.
TEST_F(DumpTest, VideoInfo2WithExtraBytes) {
  CFormatBytes block(116);
  // Offsets 8 and 12 are the right and bottom of rcSource, 24 and 28 those of rcTarget. The frame
  // time at 40 gives 10,000,000 / 333667 = 29.97 frames per second.
  block.U32(8, 1024).U32(12, 576).U32(24, 1024).U32(28, 576).U64(40, 333667);
  // The aspect ratio 16:9 at 56 and 60 is the shape of 1024x576 itself, so the summary does not
  // mention it.
  block.U32(48, 0x21).U32(56, 16).U32(60, 9);
  block.U32(72, 40).U32(76, 1024).U32(80, 576).U16(84, 1).U16(86, 24).Chars(88, "H264");
  // Bytes without a printable character show as a dot: 01 64 00 28 becomes ".d.(".
  block.U8(112, 0x01).U8(113, 0x64).U8(114, 0x00).U8(115, 0x28);
  MediaTypeRecord type =
      block.Record(kMajorTypeVideo, FourccGuid(Fourcc("H264")), kFormatVideoInfo2);
  type.temporalCompression = true;
  const Lines expected = Join({
      {"Video: H264 1024x576 29.97 fps\n"},
      Record(kVideo, "MEDIASUBTYPE_H264 {34363248-0000-0010-8000-00AA00389B71}",
             "FORMAT_VideoInfo2 {F72A76A0-EB0A-11D0-ACE4-0000C0CC16BA}", 0, 1, 0, 116),
      {"VIDEOINFOHEADER:", "rcSource: (0,0)-(1024,576)", "rcTarget: (0,0)-(1024,576)",
       "dwBitRate: 0", "dwBitErrorRate: 0", "AvgTimePerFrame: 333667", ""},
      {"VIDEOINFOHEADER2:", "dwInterlaceFlags: 0x00000021", "dwCopyProtectFlags: 0x00000000",
       "dwPictAspectRatioX: 16", "dwPictAspectRatioY: 9", "dwControlFlags: 0x00000000",
       "dwReserved2: 0x00000000", ""},
      {"BITMAPINFOHEADER:", "biSize: 40", "biWidth: 1024", "biHeight: 576", "biPlanes: 1",
       "biBitCount: 24", "biCompression: H264", "biSizeImage: 0", "biXPelsPerMeter: 0",
       "biYPelsPerMeter: 0", "biClrUsed: 0", "biClrImportant: 0", ""},
      {"pbFormat:", "0000: 00 00 00 00 00 00 00 00 00 04 00 00 40 02 00 00 ............@...",
       "0010: 00 00 00 00 00 00 00 00 00 04 00 00 40 02 00 00 ............@...",
       "0020: 00 00 00 00 00 00 00 00 63 17 05 00 00 00 00 00 ........c.......",
       "0030: 21 00 00 00 00 00 00 00 10 00 00 00 09 00 00 00 !...............",
       "0040: 00 00 00 00 00 00 00 00 28 00 00 00 00 04 00 00 ........(.......",
       "0050: 40 02 00 00 01 00 18 00 48 32 36 34 00 00 00 00 @.......H264....",
       "0060: 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 ................",
       "0070:|01 64 00 28                                     .d.(", ""},
  });
  ExpectLines(Dump(type), expected);
}

// The bitmap header says 768x576 and the ratio fields say 4:3, while the sequence header says
// 720x576 and 16:9. The summary follows the sequence header, and the sections below it still print
// the fields as stored.
TEST_F(DumpTest, Mpeg2VideoWithSequenceHeader) {
  CFormatBytes block(140);
  block.U32(56, 4).U32(60, 3).U32(72, 40).U32(76, 768).U32(80, 576).U16(84, 1);
  // cbSequenceHeader at 116 announces the 8 bytes that start at 132, followed here by profile and
  // level. The bar therefore stands in front of byte 132, or 0x84.
  block.U32(116, 8).U32(120, 4).U32(124, 8);
  // After the start code 00 00 01 B3 come 12 bits of width and 12 of height: 2D 02 40 splits into
  // 0x2D0 = 720 and 0x240 = 576. The high half of 0x33 is aspect code 3, which is 16:9.
  block.U8(134, 0x01).U8(135, 0xB3).U8(136, 0x2D).U8(137, 0x02).U8(138, 0x40).U8(139, 0x33);
  const MediaGuid mpeg2Video = {
      0xe06d8026, 0xdb46, 0x11cf, {0xb4, 0xd1, 0x00, 0x80, 0x5f, 0x6c, 0xbb, 0xea}};
  // The MPEG2VIDEOINFO section is printed before the bitmap header, although its own fields lie
  // behind that header in the block. A compression code of zero prints as the number 0, and the
  // codec name in the summary does not need it.
  const Lines expected = Join({
      {"Video: MPEG2 Video 720x576 (16:9)\n"},
      Record(kVideo, "MEDIASUBTYPE_MPEG2_VIDEO {E06D8026-DB46-11CF-B4D1-00805F6CBBEA}",
             "FORMAT_MPEG2Video {E06D80E3-DB46-11CF-B4D1-00805F6CBBEA}", 0, 0, 0, 140),
      {"VIDEOINFOHEADER:", "rcSource: (0,0)-(0,0)", "rcTarget: (0,0)-(0,0)", "dwBitRate: 0",
       "dwBitErrorRate: 0", "AvgTimePerFrame: 0", ""},
      {"VIDEOINFOHEADER2:", "dwInterlaceFlags: 0x00000000", "dwCopyProtectFlags: 0x00000000",
       "dwPictAspectRatioX: 4", "dwPictAspectRatioY: 3", "dwControlFlags: 0x00000000",
       "dwReserved2: 0x00000000", ""},
      {"MPEG2VIDEOINFO:", "dwStartTimeCode: 0", "cbSequenceHeader: 8", "dwProfile: 0x00000004",
       "dwLevel: 0x00000008", "dwFlags: 0x00000000", ""},
      {"BITMAPINFOHEADER:", "biSize: 40", "biWidth: 768", "biHeight: 576", "biPlanes: 1",
       "biBitCount: 0", "biCompression: 0", "biSizeImage: 0", "biXPelsPerMeter: 0",
       "biYPelsPerMeter: 0", "biClrUsed: 0", "biClrImportant: 0", ""},
      {"pbFormat:", "0000: 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 ................",
       "0010: 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 ................",
       "0020: 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 ................",
       "0030: 00 00 00 00 00 00 00 00 04 00 00 00 03 00 00 00 ................",
       "0040: 00 00 00 00 00 00 00 00 28 00 00 00 00 03 00 00 ........(.......",
       "0050: 40 02 00 00 01 00 00 00 00 00 00 00 00 00 00 00 @...............",
       "0060: 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 ................",
       "0070: 00 00 00 00 08 00 00 00 04 00 00 00 08 00 00 00 ................",
       "0080: 00 00 00 00|00 00 01 b3 2d 02 40 33             .......\xc2\xb3-.@3", ""},
  });
  ExpectLines(Dump(block.Record(kMajorTypeVideo, mpeg2Video, kFormatMpeg2Video)), expected);
}

// The 18 bytes of WAVEFORMATEX and an extension of 22 fill the block exactly, so no byte is left
// over and no bar appears. The codec name comes from the tag 0xFFFE even though the subtype is
// PCM.
TEST_F(DumpTest, WaveFormatExtensible) {
  CFormatBytes block(40);
  // 576000 bytes per second * 8 = 4608000 bits, shown as 4608Kbps.
  block.U16(0, 0xFFFE).U16(2, 6).U32(4, 48000).U32(8, 576000).U16(12, 12).U16(14, 16);
  block.U16(16, 22).U16(18, 16).U32(20, 0x3F).Guid(24, FourccGuid(1));
  const Lines expected = Join({
      {"Audio: WAVE_FORMAT_EXTENSIBLE 48000Hz 6ch 4608Kbps\n"},
      Record(kAudio, kPcm, kWaveFormat, 0, 0, 0, 40),
      {"WAVEFORMATEX:", "wFormatTag: 0xfffe", "nChannels: 6", "nSamplesPerSec: 48000",
       "nAvgBytesPerSec: 576000", "nBlockAlign: 12", "wBitsPerSample: 16",
       "cbSize: 22 (extra bytes)", ""},
      {"WAVEFORMATEXTENSIBLE:", "wValidBitsPerSample: 16", "dwChannelMask: 0x0000003f",
       "SubFormat: {00000001-0000-0010-8000-00AA00389B71}", ""},
      {"pbFormat:",
       "0000: fe ff 06 00 80 bb 00 00 00 ca 08 00 0c 00 10 00 "
       "\xc3\xbe\xc3\xbf..\xe2\x82\xac\xc2\xbb...\xc3\x8a......",
       "0010: 16 00 10 00 3f 00 00 00 01 00 00 00 00 00 10 00 ....?...........",
       "0020: 80 00 00 aa 00 38 9b 71                         "
       "\xe2\x82\xac..\xc2\xaa.8\xe2\x80\xbaq",
       ""},
  });
  ExpectLines(Dump(block.Record(kMajorTypeAudio, FourccGuid(1), kFormatWaveFormatEx)), expected);
}

// With 5 extra bytes the known part ends at 18 + 5 = 23, and one byte of the 24 remains. The bar
// goes in front of it, at 0x17.
TEST_F(DumpTest, DolbyAc3MarksTheByteAfterIt) {
  CFormatBytes block(24);
  block.U16(0, 0x2000).U16(2, 2).U32(4, 48000).U32(8, 24000).U16(12, 1).U16(16, 5);
  // The extension is five single bytes from offset 18 on; bsid is at 19 and lfeon at 20. The
  // letter at 23 belongs to no field.
  block.U8(19, 8).U8(20, 1).U8(23, 'z');
  const Lines expected = Join({
      {"Audio: Dolby AC3 48000Hz stereo 192Kbps\n"},
      Record(kAudio, "MEDIASUBTYPE_DOLBY_AC3 {E06D802C-DB46-11CF-B4D1-00805F6CBBEA}", kWaveFormat,
             0, 0, 0, 24),
      {"WAVEFORMATEX:", "wFormatTag: 0x2000", "nChannels: 2", "nSamplesPerSec: 48000",
       "nAvgBytesPerSec: 24000", "nBlockAlign: 1", "wBitsPerSample: 0", "cbSize: 5 (extra bytes)",
       ""},
      {"DOLBYAC3WAVEFORMAT:", "bBigEndian: 0", "bsid: 8", "lfeon: 1", "copyrightb: 0",
       "nAuxBitsCode: 0", ""},
      {"pbFormat:",
       "0000: 00 20 02 00 80 bb 00 00 c0 5d 00 00 01 00 00 00 "
       ". ..\xe2\x82\xac\xc2\xbb..\xc3\x80]......",
       "0010: 05 00 00 08 01 00 00|7a                         .......z", ""},
  });
  ExpectLines(Dump(block.Record(kMajorTypeAudio, kSubtypeDolbyAc3, kFormatWaveFormatEx)), expected);
}

// The SDK name table does not know these two GUIDs, yet the summary names the codec and the
// structure gets its section. The rate is stored in bits here, so 128000 gives 128Kbps without the
// factor of 8 that the wave formats need.
TEST_F(DumpTest, VorbisFormat) {
  CFormatBytes block(24);
  block.U16(0, 2).U32(4, 44100).U32(12, 128000).U32(20, 0x3ECCCCCD);  // fQuality 0.4f
  const Lines expected = Join({
      {"Audio: Vorbis (deprecated) 44100Hz stereo 128Kbps\n"},
      Record(kAudio, "Unknown GUID Name {CDDCA2D5-6D75-4F98-840E-737BEDD5C63B}",
             "Unknown GUID Name {6BDDFA7E-9F22-46A9-AB5E-884EFF294D9F}", 0, 0, 0, 24),
      {"VORBISFORMAT:", "nChannels: 2", "nSamplesPerSec: 44100", "nMinBitsPerSec: 0",
       "nAvgBitsPerSec: 128000", "nMaxBitsPerSec: 0", "fQuality: 0.400", ""},
      {"pbFormat:",
       "0000: 02 00 00 00 44 ac 00 00 00 00 00 00 00 f4 01 00 ....D\xc2\xac.......\xc3\xb4..",
       "0010: 00 00 00 00 cd cc cc 3e                         ....\xc3\x8d\xc3\x8c\xc3\x8c>", ""},
  });
  ExpectLines(Dump(block.Record(kMajorTypeAudio, kSubtypeVorbis, kFormatVorbisFormat)), expected);
}

// This layout has no bit rate, so the summary ends after the channels. The section title is the
// same as for the older layout, and only the field names tell them apart.
TEST_F(DumpTest, VorbisFormat2) {
  CFormatBytes block(24);
  // The last three numbers are the HeaderSize values, printed together on one line.
  block.U32(0, 2).U32(4, 48000).U32(8, 16).U32(12, 30).U32(16, 4000).U32(20, 3000);
  const Lines expected = Join({
      {"Audio: Vorbis 48000Hz stereo\n"},
      Record(kAudio, "Unknown GUID Name {8D2FD10B-5841-4A6B-8905-588FEC1ADED9}",
             "Unknown GUID Name {B36E107F-A938-4387-93C7-55E966757473}", 0, 0, 0, 24),
      {"VORBISFORMAT:", "Channels: 2", "SamplesPerSec: 48000", "BitsPerSample: 16",
       "HeaderSize: {30, 4000, 3000}", ""},
      {"pbFormat:",
       "0000: 02 00 00 00 80 bb 00 00 10 00 00 00 1e 00 00 00 ....\xe2\x82\xac\xc2\xbb..........",
       "0010: a0 0f 00 00 b8 0b 00 00                         \xc2\xa0...\xc2\xb8...", ""},
  });
  ExpectLines(Dump(block.Record(kMajorTypeAudio, kSubtypeVorbis2, kFormatVorbisFormat2)), expected);
}

// The 520 bytes are an offset of 4, a language code of 4 and a track name of 256 UTF-16 units. The
// name 0x4E2D 0x6587 appears in the section as two Chinese characters, but in the byte dump as 2d
// 4e 87 65, low byte first.
TEST_F(DumpTest, SubtitleInfo) {
  CFormatBytes block(520);
  block.U32(0, 520).Chars(4, "chi").U16(8, 0x4E2D).U16(10, 0x6587);
  // The text column is split into two literals because a hex escape takes in every hex digit that
  // follows; in one literal the letter e would become part of \xa1.
  Lines bytes = {"pbFormat:",
                 "0000: 08 02 00 00 63 68 69 00 2d 4e 87 65 00 00 00 00 ....chi.-N\xe2\x80\xa1"
                 "e...."};
  // The rows from 0x10 to 0x1f0 hold only zeros: 31 rows, which with the first one cover 512
  // bytes.
  const char* const kZeroLine = " 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 ................";
  const char* const kOffsets[] = {"0010", "0020", "0030", "0040", "0050", "0060", "0070", "0080",
                                  "0090", "00a0", "00b0", "00c0", "00d0", "00e0", "00f0", "0100",
                                  "0110", "0120", "0130", "0140", "0150", "0160", "0170", "0180",
                                  "0190", "01a0", "01b0", "01c0", "01d0", "01e0", "01f0"};
  for (const char* offset : kOffsets) bytes.push_back(std::string(offset) + ":" + kZeroLine);
  // The last 8 bytes make half a row. The hex column is filled up with blanks so that the text
  // column stays in line.
  bytes.push_back("0200: 00 00 00 00 00 00 00 00                         ........");
  bytes.push_back("");
  const Lines expected = Join({
      {"Subtitle: UTF-8\n"},
      Record("Unknown GUID Name {E487EB08-6B26-4BE9-9DD3-993434D313FD}",
             "Unknown GUID Name {87C0B230-03A8-4FDF-8010-B27A5848200D}",
             "Unknown GUID Name {A33D2F7D-96BC-4337-B23B-A8B9FBC295E9}", 0, 0, 0, 520),
      {"SUBTITLEINFO:", "dwOffset: 520", "IsoLang: chi", "TrackName: \xe4\xb8\xad\xe6\x96\x87", ""},
      bytes,
  });
  ExpectLines(Dump(block.Record(kSubtitleMajorType, kUtf8Subtype, kFormatSubtitleInfo)), expected);
}

// Shorter than its format type promises: no section, no picture size, no
// marker; the rate, whose fields the block holds, stays.
TEST_F(DumpTest, ShortBlockGetsOnlyTheByteDump) {
  // The 50 bytes end inside VIDEOINFOHEADER2, which takes 72. The frame time occupies bytes 40 to
  // 47 and can still be read: 10,000,000 / 400000 = 25.00.
  CFormatBytes block(50);
  block.U64(40, 400000);
  const Lines expected = Join({
      {"Video: 25.00 fps\n"},
      Record(kVideo, "MEDIASUBTYPE_H264 {34363248-0000-0010-8000-00AA00389B71}",
             "FORMAT_VideoInfo2 {F72A76A0-EB0A-11D0-ACE4-0000C0CC16BA}", 0, 0, 0, 50),
      {"pbFormat:", "0000: 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 ................",
       "0010: 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 ................",
       "0020: 00 00 00 00 00 00 00 00 80 1a 06 00 00 00 00 00 ........\xe2\x82\xac.......",
       "0030: 00 00                                           ..", ""},
  });
  ExpectLines(Dump(block.Record(kMajorTypeVideo, FourccGuid(Fourcc("H264")), kFormatVideoInfo2)),
              expected);
}

// Counts inside the block that promise more than it holds: the extension
// needs its whole structure, a short one gets none and the marker stays at
// the end of WAVEFORMATEX.
TEST_F(DumpTest, WaveExtensionLongerThanTheBlockIsSkipped) {
  // Behind the 18 bytes of WAVEFORMATEX only 12 are left, while the extension takes 22.
  CFormatBytes block(30);
  block.U16(0, 0xFFFE).U16(2, 2).U32(4, 8000).U16(16, 22);
  const Lines dump = Dump(block.Record(kMajorTypeAudio, FourccGuid(1), kFormatWaveFormatEx));
  // Summary 1, record 9, WAVEFORMATEX 9 and byte dump 4 make 23 lines; a section for the extension
  // would raise the count. A wrong count ends the test here, before the fixed indexes below are
  // used.
  ASSERT_EQ(dump.size(), 23u);
  EXPECT_EQ(dump[17], "cbSize: 22 (extra bytes)");
  EXPECT_EQ(dump[18], "");
  EXPECT_EQ(dump[19], "pbFormat:");
  // The bar still marks offset 18, and the two missing bytes are filled with blanks.
  EXPECT_EQ(dump[21], "0010: 16 00|00 00 00 00 00 00 00 00 00 00 00 00       ..............");
}

// With cbFormat zero and no block, the dump ends after the record and has no pbFormat heading.
TEST_F(DumpTest, NoFormatBlockNoDump) {
  const CFormatBytes none(0);
  const Lines expected = Join({
      {"Text\n"},
      Record("MEDIATYPE_Text {73747874-0000-0010-8000-00AA00389B71}",
             "GUID_NULL "
             "{00000000-0000-0000-0000-000000000000}",
             "GUID_NULL {00000000-0000-0000-0000-000000000000}", 0, 0, 0, 0),
  });
  ExpectLines(Dump(none.Record(kMajorTypeText, kNullGuid, kNullGuid)), expected);
}

// Fields printed with "%d" show as signed 32-bit numbers; a bitmap code whose
// characters stop at a zero byte is right-aligned in four columns.
TEST_F(DumpTest, SignedFieldsAndShortCompressionCode) {
  CFormatBytes block(88);
  // The same bits are read in two ways: the dump prints the bit rate as -1, while the summary
  // takes it as unsigned, 4294967295 / 1000 = 4294967Kbps. A frame time of -1 is divided as it
  // stands and gives -10000000.00 fps.
  block.U32(32, 0xFFFFFFFF).U64(40, static_cast<std::uint64_t>(-1));
  // A negative height means a top-down bitmap. The summary shows it without the sign, the biHeight
  // line with it.
  block.U32(48, 40).U32(52, 16).U32(56, static_cast<std::uint32_t>(-16)).Chars(64, "12");
  MediaTypeRecord type = block.Record(kMajorTypeVideo, kNullGuid, kFormatVideoInfo);
  type.sampleSize = 0x80000000;
  const Lines dump = Dump(type);
  // Ends the test if the dump is too short, so that the indexes below stay inside it.
  ASSERT_GE(dump.size(), 31u);
  EXPECT_EQ(dump[0], "Video: 12 16x16 -10000000.00 fps 4294967Kbps\n");
  EXPECT_EQ(dump[7], "lSampleSize: -2147483648");
  EXPECT_EQ(dump[13], "dwBitRate: -1");
  EXPECT_EQ(dump[15], "AvgTimePerFrame: -1");
  EXPECT_EQ(dump[20], "biHeight: -16");
  EXPECT_EQ(dump[23], "biCompression:   12");
}

}  // namespace
}  // namespace zorvi::describe
