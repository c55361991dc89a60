// GUIDs in registry form and by their SDK names.
#include <gtest/gtest.h>

#include "describe/guid_names.h"
#include "describe/media_guids.h"
#include "tests/support/test_files.h"

namespace zorvi::describe {
namespace {

using zorvi::test::Utf8;

// Each group keeps its leading zeros. The eight bytes of data4 print in memory order, two before
// the last dash and six behind it.
TEST(GuidNamesTest, RegistryFormUpperCaseWithBraces) {
  EXPECT_EQ(Utf8(FormatGuid(kFormatWaveFormatEx)), "{05589F81-C356-11CE-BF01-00AA0055595A}");
  EXPECT_EQ(Utf8(FormatGuid(kNullGuid)), "{00000000-0000-0000-0000-000000000000}");
  const MediaGuid allOnes = {0xFFFFFFFF, 0xFFFF, 0xFFFF, {255, 255, 255, 255, 255, 255, 255, 255}};
  EXPECT_EQ(Utf8(FormatGuid(allOnes)), "{FFFFFFFF-FFFF-FFFF-FFFF-FFFFFFFFFFFF}");
}

// Names are matched by GUID value. A code passed to FourccGuid has its first character in the low
// byte, so 0x32595559 is 59 55 59 32 in memory, "YUY2".
TEST(GuidNamesTest, SdkNamesNullAndUnknown) {
  struct {
    MediaGuid guid;
    const char* name;
  } const cases[] = {
      {kNullGuid, "GUID_NULL"},
      {kMajorTypeVideo, "MEDIATYPE_Video"},
      {kMajorTypeText, "MEDIATYPE_Text"},
      {kFormatVideoInfo2, "FORMAT_VideoInfo2"},  // not its alias FORMAT_VIDEOINFO2
      {kFormatMpeg2Video, "FORMAT_MPEG2Video"},  // nor FORMAT_MPEG2_VIDEO
      {kSubtypeDts, "MEDIASUBTYPE_DTS"},
      {kSubtypeDvdSubpicture, "MEDIASUBTYPE_DVD_SUBPICTURE"},
      {FourccGuid(0x32595559), "MEDIASUBTYPE_YUY2"},
      {FourccGuid(0x34363248), "MEDIASUBTYPE_H264"},
      {FourccGuid(0x00000001), "MEDIASUBTYPE_PCM"},
      {kSubtypeVorbis2, "Unknown GUID Name"},  // not an SDK GUID
      {kSubtitleMajorType, "Unknown GUID Name"},
  };
  // Compares the characters, not the pointers. A failure also prints the GUID, since several rows
  // expect the same name.
  for (const auto& c : cases) EXPECT_STREQ(GetGuidName(c.guid), c.name) << Utf8(FormatGuid(c.guid));
}

}  // namespace
}  // namespace zorvi::describe
