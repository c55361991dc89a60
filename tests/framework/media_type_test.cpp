/*
 * Checks that media type records own what they point to: a copy gets its own format block and its
 * own reference on pUnk, and freeing a record gives both back. Several tests build a PCM type
 * through AudioType, copy it by constructor, assignment or the task-memory functions, and compare
 * the copy with its source. The partial-type tests instead match that audio type against patterns
 * in which GUID_NULL stands for anything.
 */
#include "framework/media_type.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include <uuids.h>

#include "framework/unknown.h"

namespace zorvi {
namespace {

// An IUnknown that counts its references, to see pUnk handled.
class CCountedUnknown : public IUnknown {
 public:
  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    if (riid != IID_IUnknown) return E_NOINTERFACE;
    *ppv = this;
    AddRef();
    return S_OK;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return ++count; }
  // Never deletes the object, since the test keeps it on the stack; the count alone shows whether
  // references balance.
  STDMETHODIMP_(ULONG) Release() override { return --count; }
  ULONG count = 1;
};

CMediaType AudioType(const std::vector<BYTE>& format) {
  CMediaType type(&MEDIATYPE_Audio);
  type.SetSubtype(&MEDIASUBTYPE_PCM);
  type.SetFormatType(&FORMAT_WaveFormatEx);
  // EXPECT rather than ASSERT, because a fatal assertion needs a function that returns void.
  EXPECT_TRUE(type.SetFormat(format.data(), static_cast<ULONG>(format.size())));
  return type;
}

TEST(MediaTypeTest, CopyOwnsItsFormatBlock) {
  const std::vector<BYTE> format = {1, 2, 3, 4, 5};
  CMediaType original = AudioType(format);
  CMediaType copy(original);
  ASSERT_NE(copy.Format(), original.Format());
  ASSERT_EQ(copy.FormatLength(), format.size());
  EXPECT_EQ(std::memcmp(copy.Format(), format.data(), format.size()), 0);
  EXPECT_TRUE(copy == original);

  // Changing one leaves the other alone.
  copy.Format()[0] = 9;
  EXPECT_EQ(original.Format()[0], 1);
  EXPECT_FALSE(copy == original);

  CMediaType assigned;
  assigned = original;
  EXPECT_TRUE(assigned == original);
  assigned = assigned;  // self-assignment keeps the block
  EXPECT_TRUE(assigned == original);
}

TEST(MediaTypeTest, HandsOutTaskMemoryCopiesThatReceiversFree) {
  const std::vector<BYTE> format = {7, 7, 7};
  CMediaType original = AudioType(format);
  AM_MEDIA_TYPE* handed = CreateMediaType(&original);
  ASSERT_NE(handed, nullptr);
  EXPECT_EQ(handed->majortype, MEDIATYPE_Audio);
  ASSERT_EQ(handed->cbFormat, 3u);
  EXPECT_NE(handed->pbFormat, original.pbFormat);
  DeleteMediaType(handed);
  DeleteMediaType(nullptr);

  AM_MEDIA_TYPE plain = {};
  ASSERT_EQ(CopyMediaType(&plain, &original), S_OK);
  EXPECT_EQ(plain.cbFormat, 3u);
  // Frees the block but not the record, which is on the stack here; DeleteMediaType above frees
  // the record as well.
  FreeMediaType(plain);
  EXPECT_EQ(plain.pbFormat, nullptr);
  EXPECT_EQ(plain.cbFormat, 0u);
}

// The count starts at 1 for the test, and the reference added by hand for type makes 2. The copy
// makes 3 and the handed record 4; deleting that record gives 3, and leaving the scope destroys
// copy and type, back to 1.
TEST(MediaTypeTest, CopiesHoldAReferenceOnPUnk) {
  CCountedUnknown unknown;
  {
    CMediaType type(&MEDIATYPE_Video);
    type.pUnk = &unknown;
    unknown.AddRef();  // the reference the record owns
    CMediaType copy(type);
    EXPECT_EQ(unknown.count, 3u);
    AM_MEDIA_TYPE* handed = CreateMediaType(&type);
    EXPECT_EQ(unknown.count, 4u);
    DeleteMediaType(handed);
    EXPECT_EQ(unknown.count, 3u);
  }
  EXPECT_EQ(unknown.count, 1u);
}

TEST(MediaTypeTest, FormatLengthWithoutBlockCopiesAsNoFormat) {
  AM_MEDIA_TYPE broken = {};
  broken.majortype = MEDIATYPE_Audio;
  // A length of 16 with no block must not be carried over: the copy has length 0, so nobody reads
  // 16 bytes through a null pointer.
  broken.cbFormat = 16;
  broken.pbFormat = nullptr;
  CMediaType copy(broken);
  EXPECT_TRUE(copy.IsValid());
  EXPECT_EQ(copy.FormatLength(), 0u);
  EXPECT_EQ(copy.Format(), nullptr);
}

TEST(MediaTypeTest, FormatBufferOperations) {
  CMediaType type(&MEDIATYPE_Video);
  BYTE* block = type.AllocFormatBuffer(8);
  ASSERT_NE(block, nullptr);
  for (int i = 0; i < 8; ++i) EXPECT_EQ(block[i], 0);
  block[0] = 42;
  EXPECT_EQ(type.AllocFormatBuffer(8), block) << "same size keeps the block";
  // Growing from 8 to 16 bytes keeps the old content, here the 42, and the last added byte reads
  // as zero.
  BYTE* grown = type.ReallocFormatBuffer(16);
  ASSERT_NE(grown, nullptr);
  EXPECT_EQ(grown[0], 42);
  EXPECT_EQ(grown[15], 0);
  EXPECT_EQ(type.FormatLength(), 16u);
  type.ResetFormatBuffer();
  EXPECT_EQ(type.Format(), nullptr);
  EXPECT_EQ(type.FormatLength(), 0u);

  type.SetSampleSize(0);
  EXPECT_FALSE(type.IsFixedSize());
  type.SetSampleSize(4);
  EXPECT_TRUE(type.IsFixedSize());
  EXPECT_EQ(type.GetSampleSize(), 4u);

  // Back to a blank record: no longer valid, and the sample size goes from 4 to 1, which still
  // counts as fixed.
  type.InitMediaType();
  EXPECT_FALSE(type.IsValid());
  EXPECT_TRUE(type.IsFixedSize());
  EXPECT_EQ(type.GetSampleSize(), 1u);
}

struct PartialCase {
  const char* name;
  GUID major;
  GUID sub;
  GUID format;
  bool partial;
  bool matches;  // does an audio PCM WAVEFORMATEX type match it
};

class MatchesPartialTest : public ::testing::TestWithParam<PartialCase> {};

// The pattern gets three GUIDs but no format block, so the bytes {1, 2} of the audio type play no
// part and "Full" matches on GUIDs alone. "WrongSubtype" is partial through its null format type,
// yet fails on the subtype it does name.
TEST_P(MatchesPartialTest, WildcardsMatchAnything) {
  const PartialCase& c = GetParam();
  CMediaType pattern;
  pattern.majortype = c.major;
  pattern.subtype = c.sub;
  pattern.formattype = c.format;
  EXPECT_EQ(pattern.IsPartiallySpecified(), c.partial);
  CMediaType audio = AudioType({1, 2});
  EXPECT_EQ(audio.MatchesPartial(&pattern), c.matches);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MatchesPartialTest,
    ::testing::Values(PartialCase{"AllWild", GUID_NULL, GUID_NULL, GUID_NULL, true, true},
                      PartialCase{"MajorOnly", MEDIATYPE_Audio, GUID_NULL, GUID_NULL, true, true},
                      PartialCase{"WrongMajor", MEDIATYPE_Video, GUID_NULL, GUID_NULL, true, false},
                      PartialCase{"WrongSubtype", MEDIATYPE_Audio, MEDIASUBTYPE_IEEE_FLOAT,
                                  GUID_NULL, true, false},
                      PartialCase{"Full", MEDIATYPE_Audio, MEDIASUBTYPE_PCM, FORMAT_WaveFormatEx,
                                  false, true},
                      PartialCase{"WrongFormatType", MEDIATYPE_Audio, MEDIASUBTYPE_PCM,
                                  FORMAT_VideoInfo, false, false}),
    [](const ::testing::TestParamInfo<PartialCase>& info) { return info.param.name; });

TEST(MediaTypeTest, PartialWithFormatBlockMatchesOnlyThatBlock) {
  CMediaType pattern = AudioType({1, 2});
  // Once the pattern has a block, content and length both count: {1, 3} differs in a byte, and {1,
  // 2, 3} only starts the same.
  EXPECT_TRUE(AudioType({1, 2}).MatchesPartial(&pattern));
  EXPECT_FALSE(AudioType({1, 3}).MatchesPartial(&pattern));
  EXPECT_FALSE(AudioType({1, 2, 3}).MatchesPartial(&pattern));
}

}  // namespace
}  // namespace zorvi
