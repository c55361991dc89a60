// "Subtitle Output" on its own: the frame format it derives from the
// renderer's video type and the types it offers and accepts.
#include <windows.h>

#include <gtest/gtest.h>
#include <dxva.h>
#include <vfwmsgs.h>

#include <climits>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "filter/subtitle_output_pin.h"
#include "render/win32/settings_store.h"
#include "tests/filter/output_pin_host.h"
#include "tests/filter/output_pin_test_util.h"
#include "tools/graph_support/graph_util.h"

namespace zorvi::test {
namespace {

// MAKEFOURCC puts the first letter in the lowest byte, giving 0x56555941, the form in which
// biCompression holds it.
constexpr DWORD kFourccAyuv = MAKEFOURCC('A', 'Y', 'U', 'V');

// Gives each test a new pin inside its own host filter. The member order matters: COM and the
// settings key are set up before the host is created, because a new pin reads the stored settings.
// On the way out the destructor body releases the host first, while both are still in place.
class OutputPinFormatTest : public ::testing::Test {
 protected:
  OutputPinFormatTest() : host_(CPinHostFilter::Create()) {}
  ~OutputPinFormatTest() override { host_->Release(); }

  CSubtitleOutputPin& Pin() { return host_->Pin(); }

  CComScope com_;
  CScopedSettingsKey key_{L"OutputPinFormat"};
  CPinHostFilter* host_;
};

// Until SetupMediaType succeeds the pin reports 720x480, and GetMediaType fails without touching
// the caller's type, which is why `type` is still invalid afterwards.
TEST_F(OutputPinFormatTest, StartsWithTheDefaultPictureAndNothingToOffer) {
  EXPECT_EQ(Pin().VideoWidth(), 720);
  EXPECT_EQ(Pin().VideoHeight(), 480);
  CMediaType type;
  EXPECT_EQ(Pin().GetMediaType(0, &type), VFW_E_INVALID_MEDIA_TYPE);
  EXPECT_FALSE(type.IsValid());
  PIN_INFO info{};
  ASSERT_EQ(Pin().QueryPinInfo(&info), S_OK);
  EXPECT_STREQ(info.achName, L"Subtitle Output");
  EXPECT_EQ(info.dir, PINDIR_OUTPUT);
  // QueryPinInfo hands out a counted reference to the owning filter; without this Release the host
  // would outlive the test.
  if (info.pFilter != nullptr) info.pFilter->Release();
}

// The pin is the one that saves the settings, and the one that reads them for
// its renderer: a new pin draws with what was stored.
TEST_F(OutputPinFormatTest, NewPinDrawsWithTheStoredSettings) {
  SubtitleSettings stored;
  Pin().GetSettings(stored);
  stored.Margin = 123;
  stored.TextStyle = kTextStyleShadow;
  SaveSettings(stored);
  // A second host is needed, since the fixture's own pin was created before the settings were
  // saved.
  CPinHostFilter* fresh = CPinHostFilter::Create();
  ASSERT_NE(fresh, nullptr);
  SubtitleSettings live;
  fresh->Pin().GetSettings(live);
  fresh->Release();
  EXPECT_EQ(live.Margin, 123);
  EXPECT_EQ(live.TextStyle, kTextStyleShadow);
}

// The registry is written before the render lock is taken: the worker thread
// takes that lock every frame and must never wait on a registry write.
TEST_F(OutputPinFormatTest, AppliedSettingsAreSavedWithoutTheRenderLock) {
  SubtitleSettings settings;
  Pin().GetSettings(settings);
  settings.Margin = 77;
  // Holding the lock here blocks ApplySettings at the point where it needs it. If the save came
  // after that point, the new margin could not show up in the store and the loop below would run
  // to its deadline.
  std::unique_lock<std::mutex> renderLock(Pin().Presenter().Lock());
  std::thread apply([this, settings] { Pin().ApplySettings(settings); });
  const DWORD deadline = GetTickCount() + 10000;
  // The signed difference keeps working when the tick count wraps: with a deadline of 5 and a tick
  // count of 0xFFFFFFFF it is -6, so the wait goes on.
  while (StoredSettings().Margin != 77 && static_cast<LONG>(GetTickCount() - deadline) < 0)
    Sleep(1);
  // EXPECT rather than ASSERT, because the unlock and join below must run even on failure:
  // destroying a thread that is still joinable ends the process.
  EXPECT_EQ(StoredSettings().Margin, 77) << "saved only once the render lock was free";
  renderLock.unlock();
  apply.join();
  SubtitleSettings live;
  Pin().GetSettings(live);
  EXPECT_EQ(live.Margin, 77);
}

// The input has a negative height, which shows the two uses of it: biHeight keeps the sign, while
// the rectangles, the image size and VideoHeight take the absolute value. Fields that
// VIDEOINFOHEADER lacks, such as aspect ratio and interlace flags, must come out as zero.
TEST_F(OutputPinFormatTest, VideoInfoBecomesAZeroedVideoInfo2WithTheFrameFormat) {
  ASSERT_EQ(Pin().SetupMediaType(VideoInfoType(640, -360)), S_OK);
  const CMediaType& format = Pin().FormatTemplate();
  EXPECT_EQ(format.formattype, FORMAT_VideoInfo2);
  ASSERT_EQ(format.cbFormat, sizeof(VIDEOINFOHEADER2));
  const VIDEOINFOHEADER2& info = VideoInfo2Of(format);
  EXPECT_EQ(info.AvgTimePerFrame, kFrameDuration);
  EXPECT_EQ(info.dwBitRate, 0u);  // not carried over
  EXPECT_EQ(info.dwPictAspectRatioX, 0u);
  EXPECT_EQ(info.dwInterlaceFlags, 0u);
  EXPECT_EQ(info.rcSource.left, 0);
  EXPECT_EQ(info.rcSource.right, 640);
  EXPECT_EQ(info.rcSource.bottom, 360);
  EXPECT_EQ(info.rcTarget.top, 0);
  EXPECT_EQ(info.rcTarget.right, 640);
  EXPECT_EQ(info.rcTarget.bottom, 360);
  EXPECT_EQ(info.bmiHeader.biWidth, 640);
  EXPECT_EQ(info.bmiHeader.biHeight, -360);  // sign kept
  EXPECT_EQ(info.bmiHeader.biBitCount, 32);
  EXPECT_EQ(info.bmiHeader.biSize, sizeof(BITMAPINFOHEADER));
  EXPECT_EQ(info.bmiHeader.biPlanes, 1);
  EXPECT_EQ(info.bmiHeader.biXPelsPerMeter, 77);  // the rest of the header is copied
  // 640 * 360 * 4 = 921600 bytes, at four bytes a pixel.
  EXPECT_EQ(info.bmiHeader.biSizeImage, 640u * 360 * 4);
  EXPECT_EQ(format.lSampleSize, 640u * 360 * 4);
  EXPECT_TRUE(format.IsFixedSize());
  EXPECT_EQ(Pin().VideoWidth(), 640);
  EXPECT_EQ(Pin().VideoHeight(), 360);
}

// Unlike the older header, a VIDEOINFOHEADER2 has its aspect ratio and control flags carried over.
// Bit count, planes, interlace flags and sample size must still describe the 32-bit overlay frame.
TEST_F(OutputPinFormatTest, VideoInfo2KeepsWhatTheRendererSet) {
  ASSERT_EQ(Pin().SetupMediaType(VideoInfo2Type(1920, 1080)), S_OK);
  const CMediaType& format = Pin().FormatTemplate();
  const VIDEOINFOHEADER2& info = VideoInfo2Of(format);
  EXPECT_EQ(info.dwPictAspectRatioX, 16u);
  EXPECT_EQ(info.dwPictAspectRatioY, 9u);
  EXPECT_EQ(info.dwControlFlags, static_cast<DWORD>(AMCONTROL_USED | AMCONTROL_COLORINFO_PRESENT));
  EXPECT_EQ(info.dwInterlaceFlags, 0u);  // frames are progressive
  EXPECT_EQ(info.AvgTimePerFrame, kFrameDuration);
  EXPECT_EQ(info.bmiHeader.biBitCount, 32);
  EXPECT_EQ(info.bmiHeader.biPlanes, 1);
  EXPECT_EQ(info.rcTarget.right, 1920);
  EXPECT_EQ(info.rcTarget.bottom, 1080);
  EXPECT_EQ(format.lSampleSize, 1920u * 1080 * 4);
  EXPECT_EQ(Pin().VideoWidth(), 1920);
  EXPECT_EQ(Pin().VideoHeight(), 1080);
}

// A refused type is kept as a function, so it is built only when its case runs.
struct RefusedCase {
  const char* name;
  std::function<CMediaType()> make;
};

TEST_F(OutputPinFormatTest, RefusesFormatsItCannotReadSafely) {
  // The last two cases are about arithmetic. LONG_MIN has no positive counterpart in a LONG, so
  // its sign cannot simply be dropped, and 65536 * 65536 * 4 is 2^34, which does not fit a 32-bit
  // sample size.
  const std::vector<RefusedCase> cases = {
      {"wave format",
       [] {
         CMediaType type(&MEDIATYPE_Audio);
         type.formattype = FORMAT_WaveFormatEx;
         type.AllocFormatBuffer(18);
         return type;
       }},
      {"no format", [] { return CMediaType(&MEDIATYPE_Video); }},
      {"short VIDEOINFOHEADER",
       [] {
         CMediaType type = VideoInfoType(640, 480);
         // Only the stated size shrinks; the block behind it stays whole, so the refusal has to
         // come from comparing cbFormat.
         type.cbFormat = sizeof(VIDEOINFOHEADER) - 1;
         return type;
       }},
      {"VIDEOINFOHEADER under VideoInfo2",
       [] {
         CMediaType type = VideoInfoType(640, 480);
         // The label now promises the larger VIDEOINFOHEADER2, while the block holds only the
         // smaller header.
         type.formattype = FORMAT_VideoInfo2;
         return type;
       }},
      {"VideoInfo2 without block",
       [] {
         CMediaType type = VideoInfo2Type(640, 480);
         type.ResetFormatBuffer();
         type.cbFormat = sizeof(VIDEOINFOHEADER2);  // a size, but no block behind it
         return type;
       }},
      {"zero width", [] { return VideoInfo2Type(0, 480); }},
      {"zero height", [] { return VideoInfoType(640, 0); }},
      {"huge width", [] { return VideoInfo2Type(kMaxFrameSide + 1, 480); }},
      {"most negative height", [] { return VideoInfoType(640, LONG_MIN); }},
      {"overflowing size", [] { return VideoInfo2Type(65536, 65536); }},
  };
  for (const RefusedCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A host for each case, so that the 720x480 below proves this refusal left the defaults alone,
    // whatever earlier cases did.
    CPinHostFilter* host = CPinHostFilter::Create();
    CSubtitleOutputPin& pin = host->Pin();
    CMediaType type = c.make();
    EXPECT_EQ(pin.SetupMediaType(type), VFW_E_INVALID_MEDIA_TYPE);
    EXPECT_EQ(pin.VideoWidth(), 720);
    EXPECT_EQ(pin.VideoHeight(), 480);
    // Nothing is offered from a template that was refused.
    CMediaType offered;
    EXPECT_EQ(pin.GetMediaType(0, &offered), VFW_E_INVALID_MEDIA_TYPE);
    host->Release();
  }
}

TEST_F(OutputPinFormatTest, LargestSideIsAccepted) {
  // Counterpart of the "huge width" case above, with the limit itself on both sides and a negative
  // height. The expected product fits a ULONG only while the side is below 32768.
  ASSERT_EQ(Pin().SetupMediaType(VideoInfo2Type(kMaxFrameSide, -kMaxFrameSide)), S_OK);
  EXPECT_EQ(Pin().FormatTemplate().lSampleSize,
            static_cast<ULONG>(kMaxFrameSide) * kMaxFrameSide * 4);
}

TEST_F(OutputPinFormatTest, OffersAyuvThenArgb32FromTheTemplate) {
  ASSERT_EQ(Pin().SetupMediaType(VideoInfo2Type(320, 240)), S_OK);
  // The colour information says what the frame holds: sRGB text, made into
  // AYUV by the full-range BT.601 matrix (DXVA_ExtendedFormat fields above
  // the control flags: range 0-255, matrix, BT.709 primaries, sRGB curve).
  struct Case {
    int position;
    HRESULT result;
    GUID subtype;
    DWORD compression;
    DWORD nominalRange;
    DWORD matrix;
  };
  // Position 0 is AYUV and 1 is ARGB32; past the end and below zero both give VFW_S_NO_MORE_ITEMS.
  // ARGB32 names no matrix, as its pixels are never converted to YUV.
  const Case cases[] = {
      {0, S_OK, MEDIASUBTYPE_AYUV, kFourccAyuv, DXVA_NominalRange_0_255,
       DXVA_VideoTransferMatrix_BT601},
      {1, S_OK, MEDIASUBTYPE_ARGB32, BI_RGB, DXVA_NominalRange_0_255,
       DXVA_VideoTransferMatrix_Unknown},
      {2, VFW_S_NO_MORE_ITEMS, GUID_NULL, 0, 0, 0},
      {-1, VFW_S_NO_MORE_ITEMS, GUID_NULL, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.position);
    CMediaType type;
    ASSERT_EQ(Pin().GetMediaType(c.position, &type), c.result);
    // VFW_S_NO_MORE_ITEMS is a success code, so SUCCEEDED would not tell it from a filled type.
    if (c.result != S_OK) continue;
    EXPECT_EQ(type.majortype, MEDIATYPE_Video);
    EXPECT_EQ(type.subtype, c.subtype);
    EXPECT_EQ(type.formattype, FORMAT_VideoInfo2);
    ASSERT_GE(type.cbFormat, sizeof(VIDEOINFOHEADER2));
    const VIDEOINFOHEADER2& info = VideoInfo2Of(type);
    EXPECT_EQ(info.bmiHeader.biCompression, c.compression);
    EXPECT_EQ(info.bmiHeader.biBitCount, 32);
    EXPECT_EQ(info.dwPictAspectRatioX, 16u);
    EXPECT_EQ(type.lSampleSize, 320u * 240 * 4);
    // The low eight bits hold the AMCONTROL flags and the colour fields sit above them. For AYUV,
    // range 1 at bit 12 and matrix 2 at bit 15 add up to 0x11000. The lighting field, bits 18 to
    // 21, is not checked.
    const DWORD flags = info.dwControlFlags;
    EXPECT_EQ(flags & (AMCONTROL_USED | AMCONTROL_COLORINFO_PRESENT),
              static_cast<DWORD>(AMCONTROL_USED | AMCONTROL_COLORINFO_PRESENT));
    EXPECT_EQ((flags >> 8) & 0xF, 0u) << "no chroma subsampling to tell of";
    EXPECT_EQ((flags >> 12) & 0x7, c.nominalRange);
    EXPECT_EQ((flags >> 15) & 0x7, c.matrix);
    EXPECT_EQ((flags >> 22) & 0x1F, static_cast<DWORD>(DXVA_VideoPrimaries_BT709));
    EXPECT_EQ((flags >> 27) & 0x1F, static_cast<DWORD>(DXVA_VideoTransFunc_22_8bit_sRGB));
    // What the pin offers it must also accept, or a connection with its own type would fail.
    EXPECT_EQ(Pin().CheckMediaType(&type), S_OK);
  }
  // Asked with a template in place, so the error can only come from the null pointer.
  EXPECT_EQ(Pin().GetMediaType(0, nullptr), E_POINTER);
  // The template itself is left as it was.
  EXPECT_EQ(VideoInfo2Of(Pin().FormatTemplate()).bmiHeader.biCompression,
            static_cast<DWORD>(MAKEFOURCC('N', 'V', '1', '2')));
}

// No template is set here, so the answer depends on the major type and subtype alone. A 7-byte
// format block or none at all makes no difference, while RGB32 is refused even with a full-sized
// block.
TEST_F(OutputPinFormatTest, AcceptsVideoAyuvAndArgb32WhateverTheFormat) {
  struct Case {
    const char* name;
    GUID major;
    GUID subtype;
    ULONG formatSize;
    HRESULT result;
  };
  const Case cases[] = {
      {"AYUV", MEDIATYPE_Video, MEDIASUBTYPE_AYUV, sizeof(VIDEOINFOHEADER2), S_OK},
      {"ARGB32, odd format", MEDIATYPE_Video, MEDIASUBTYPE_ARGB32, 7, S_OK},
      {"ARGB32, no format", MEDIATYPE_Video, MEDIASUBTYPE_ARGB32, 0, S_OK},
      {"RGB32", MEDIATYPE_Video, MEDIASUBTYPE_RGB32, sizeof(VIDEOINFOHEADER2),
       VFW_E_INVALID_MEDIA_TYPE},
      {"audio AYUV", MEDIATYPE_Audio, MEDIASUBTYPE_AYUV, 0, VFW_E_INVALID_MEDIA_TYPE},
      {"no subtype", MEDIATYPE_Video, GUID_NULL, 0, VFW_E_INVALID_MEDIA_TYPE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CMediaType type(&c.major);
    type.subtype = c.subtype;
    // A size of 0 leaves the type without a format block.
    if (c.formatSize > 0) {
      type.formattype = FORMAT_VideoInfo2;
      type.AllocFormatBuffer(c.formatSize);
    }
    EXPECT_EQ(Pin().CheckMediaType(&type), c.result);
  }
  EXPECT_EQ(Pin().CheckMediaType(nullptr), E_POINTER);
}

// The layout of a frame in a surface of the renderer's type.
TEST(OverlayLayoutTest, FollowsStrideOrientationAndTarget) {
  // The picture is 32x16 throughout. rowBytes is biWidth * 4, so 32 gives 128 and 64 gives 256,
  // and surfaceRows is the height without its sign. A positive height means bottom-up for ARGB32
  // only; AYUV is top-down either way.
  struct Case {
    const char* name;
    GUID subtype;
    LONG biWidth;
    LONG biHeight;
    WORD bitCount;
    RECT target;
    bool valid;
    FrameLayout layout;  // rowBytes, surfaceRows, left, top, bottomUp
  };
  // An empty target puts the picture at the origin. Otherwise it must measure exactly 32x16 and
  // lie inside the surface: {8, 2, 40, 18} does and gives left 8, top 2, while {40, 0, 72, 16} has
  // the right size but ends at 72 in a surface 64 wide.
  const Case cases[] = {
      {"AYUV packed", MEDIASUBTYPE_AYUV, 32, 16, 32, {}, true, {128, 16, 0, 0, false}},
      {"AYUV, negative height", MEDIASUBTYPE_AYUV, 32, -16, 32, {}, true, {128, 16, 0, 0, false}},
      {"ARGB32, positive height: bottom-up",
       MEDIASUBTYPE_ARGB32,
       32,
       16,
       32,
       {},
       true,
       {128, 16, 0, 0, true}},
      {"ARGB32, negative height: top-down",
       MEDIASUBTYPE_ARGB32,
       32,
       -16,
       32,
       {},
       true,
       {128, 16, 0, 0, false}},
      {"wider surface",
       MEDIASUBTYPE_ARGB32,
       64,
       20,
       32,
       {0, 0, 32, 16},
       true,
       {256, 20, 0, 0, true}},
      {"picture at the target",
       MEDIASUBTYPE_AYUV,
       64,
       20,
       32,
       {8, 2, 40, 18},
       true,
       {256, 20, 8, 2, false}},
      {"target of another size", MEDIASUBTYPE_AYUV, 64, 20, 32, {0, 0, 40, 18}, false, {}},
      {"target beyond the surface", MEDIASUBTYPE_AYUV, 64, 20, 32, {40, 0, 72, 16}, false, {}},
      {"narrower than the picture", MEDIASUBTYPE_AYUV, 31, 16, 32, {}, false, {}},
      {"fewer rows", MEDIASUBTYPE_AYUV, 32, 15, 32, {}, false, {}},
      {"24 bits", MEDIASUBTYPE_ARGB32, 32, 16, 24, {}, false, {}},
      {"RGB32", MEDIASUBTYPE_RGB32, 32, 16, 32, {}, false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CMediaType type = VideoInfo2Type(c.biWidth, c.biHeight, c.subtype);
    auto* info = reinterpret_cast<VIDEOINFOHEADER2*>(type.pbFormat);
    info->bmiHeader.biBitCount = c.bitCount;
    // Replaces whatever target the helper put in, so the table alone decides the position.
    info->rcTarget = c.target;
    FrameLayout layout;
    EXPECT_EQ(OverlayLayoutOf(type, 32, 16, layout), c.valid);
    // After a refusal the layout has no agreed content, so it is not compared.
    if (c.valid) {
      EXPECT_EQ(layout, c.layout);
    }
  }
}

TEST_F(OutputPinFormatTest, BufferSizeNeedsAConnection) {
  // With a valid template set, the E_UNEXPECTED below can only be due to the missing connection.
  ASSERT_EQ(Pin().SetupMediaType(VideoInfo2Type(320, 240)), S_OK);
  ALLOCATOR_PROPERTIES request{};
  IMemAllocator* allocator = nullptr;
  ASSERT_EQ(CoCreateInstance(CLSID_MemoryAllocator, nullptr, CLSCTX_INPROC_SERVER,
                             IID_IMemAllocator, reinterpret_cast<void**>(&allocator)),
            S_OK);
  EXPECT_EQ(Pin().DecideBufferSize(allocator, &request), E_UNEXPECTED);
  allocator->Release();
}

TEST_F(OutputPinFormatTest, InactiveAndActiveWithoutConnectionDoNothing) {
  // Active succeeds without a connection but must not start the worker thread, and Inactive must
  // cope with there being none to stop.
  EXPECT_EQ(Pin().Active(), S_OK);
  EXPECT_FALSE(Pin().ThreadExists());
  EXPECT_EQ(Pin().Inactive(), S_OK);
}

}  // namespace
}  // namespace zorvi::test
