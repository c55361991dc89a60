/*
 * Takes the allocator through its cycle of SetProperties, Commit, GetBuffer, sample Release and
 * Decommit, and checks the state a sample carries. GetBuffer works only between Commit and
 * Decommit. A released sample goes back to the pool, where it can wake a blocked GetBuffer, and a
 * sample still out keeps both its memory and the allocator alive. The fixture gives each test one
 * allocator, while the parameterized tests create their own for every case.
 */
#include "framework/mem_allocator.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

#include <uuids.h>
#include <vfwmsgs.h>

namespace zorvi {
namespace {

// One allocator of ours, released at the end of the test.
class MemAllocatorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_allocator = CMemAllocator::Create();
    ASSERT_NE(m_allocator, nullptr);
  }
  void TearDown() override { m_allocator->Release(); }

  HRESULT Configure(long buffers, long size, long align = 1, long prefix = 0) {
    ALLOCATOR_PROPERTIES request = {buffers, size, align, prefix};
    ALLOCATOR_PROPERTIES actual = {};
    return m_allocator->SetProperties(&request, &actual);
  }

  CMemAllocator* m_allocator = nullptr;
};

// commitResult is read only when setResult is a success, so the S_OK in the refused rows is never
// compared.
struct PropertiesCase {
  const char* name;
  ALLOCATOR_PROPERTIES request;
  HRESULT setResult;
  HRESULT commitResult;
};

class AllocatorPropertiesTest : public ::testing::TestWithParam<PropertiesCase> {};

TEST_P(AllocatorPropertiesTest, ValidatesRequest) {
  const PropertiesCase& c = GetParam();
  CMemAllocator* allocator = CMemAllocator::Create();
  ALLOCATOR_PROPERTIES request = c.request;
  ALLOCATOR_PROPERTIES actual = {};
  EXPECT_EQ(allocator->SetProperties(&request, &actual), c.setResult);
  if (SUCCEEDED(c.setResult)) {
    EXPECT_EQ(actual.cBuffers, c.request.cBuffers);
    EXPECT_EQ(actual.cbBuffer, c.request.cbBuffer);
    EXPECT_EQ(allocator->Commit(), c.commitResult);
  }
  allocator->Release();
}

// A buffer count or size of zero passes SetProperties and is refused only by Commit, while a bad
// alignment or a negative size fails at once. Alignments 0 and 3 are refused, 1 and 64 taken.
INSTANTIATE_TEST_SUITE_P(
    Cases, AllocatorPropertiesTest,
    ::testing::Values(PropertiesCase{"Plain", {2, 4096, 1, 0}, S_OK, S_OK},
                      PropertiesCase{"Aligned", {3, 1000, 64, 8}, S_OK, S_OK},
                      PropertiesCase{"ZeroAlign", {1, 16, 0, 0}, VFW_E_BADALIGN, S_OK},
                      PropertiesCase{"OddAlign", {1, 16, 3, 0}, VFW_E_BADALIGN, S_OK},
                      PropertiesCase{"NegativeSize", {1, -1, 1, 0}, E_INVALIDARG, S_OK},
                      PropertiesCase{"NoBuffers", {0, 16, 1, 0}, S_OK, VFW_E_SIZENOTSET},
                      PropertiesCase{"EmptyBuffers", {2, 0, 1, 0}, S_OK, VFW_E_SIZENOTSET}),
    [](const ::testing::TestParamInfo<PropertiesCase>& info) { return info.param.name; });

TEST_F(MemAllocatorTest, BuffersAreAlignedAndDistinct) {
  ASSERT_EQ(Configure(3, 1000, 64, 8), S_OK);
  ASSERT_EQ(m_allocator->Commit(), S_OK);
  std::vector<IMediaSample*> samples;
  for (int i = 0; i < 3; ++i) {
    IMediaSample* sample = nullptr;
    ASSERT_EQ(m_allocator->GetBuffer(&sample, nullptr, nullptr, 0), S_OK);
    BYTE* data = nullptr;
    ASSERT_EQ(sample->GetPointer(&data), S_OK);
    // The data pointer itself must be a multiple of 64, although 8 prefix bytes were asked for as
    // well.
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(data) % 64, 0u);
    EXPECT_EQ(sample->GetSize(), 1000);
    EXPECT_EQ(sample->GetActualDataLength(), 1000);
    // Marks both ends of each 1000-byte buffer with its index. If one buffer's end lay inside
    // another's marks, a later write would replace an earlier one, and the next loop would see it.
    data[0] = static_cast<BYTE>(i);
    data[999] = static_cast<BYTE>(i);
    samples.push_back(sample);
  }
  for (size_t i = 0; i < samples.size(); ++i) {
    BYTE* data = nullptr;
    samples[i]->GetPointer(&data);
    EXPECT_EQ(data[0], i) << "buffers overlap";
    EXPECT_EQ(data[999], i);
  }
  IMediaSample* extra = nullptr;
  // All three buffers are out, so a plain request would block this thread for good; AM_GBF_NOWAIT
  // turns the wait into VFW_E_TIMEOUT.
  EXPECT_EQ(m_allocator->GetBuffer(&extra, nullptr, nullptr, AM_GBF_NOWAIT), VFW_E_TIMEOUT);
  EXPECT_EQ(m_allocator->OutstandingCount(), 3);
  for (IMediaSample* sample : samples) sample->Release();
  EXPECT_EQ(m_allocator->OutstandingCount(), 0);
}

TEST_F(MemAllocatorTest, DecommitWakesWaitersAndRefusesNewRequests) {
  ASSERT_EQ(Configure(1, 64), S_OK);
  ASSERT_EQ(m_allocator->Commit(), S_OK);
  IMediaSample* held = nullptr;
  ASSERT_EQ(m_allocator->GetBuffer(&held, nullptr, nullptr, 0), S_OK);

  std::atomic<HRESULT> waited{S_OK};
  std::atomic<bool> started{false};
  // The only buffer is held, so this request blocks. The flag goes up just before the call, and
  // the sleep below gives the thread time to get inside it; a late thread would still get
  // VFW_E_NOT_COMMITTED.
  std::thread waiter([&] {
    started = true;
    IMediaSample* sample = nullptr;
    waited = m_allocator->GetBuffer(&sample, nullptr, nullptr, 0);
    if (sample != nullptr) sample->Release();
  });
  while (!started) Sleep(1);
  Sleep(20);
  EXPECT_EQ(m_allocator->Decommit(), S_OK);
  waiter.join();
  EXPECT_EQ(waited.load(), VFW_E_NOT_COMMITTED);

  IMediaSample* late = nullptr;
  EXPECT_EQ(m_allocator->GetBuffer(&late, nullptr, nullptr, 0), VFW_E_NOT_COMMITTED);
  EXPECT_EQ(late, nullptr);
  // Properties stay fixed while a sample is out.
  EXPECT_EQ(Configure(2, 64), VFW_E_BUFFERS_OUTSTANDING);

  // The sample still out keeps its memory; it comes back on release.
  BYTE* data = nullptr;
  held->GetPointer(&data);
  data[63] = 1;
  held->Release();
  // With the last sample back the decommit is complete, so the request refused above now passes.
  EXPECT_EQ(Configure(2, 64), S_OK);
}

TEST_F(MemAllocatorTest, ReleasedSampleWakesAWaiter) {
  ASSERT_EQ(Configure(1, 64), S_OK);
  ASSERT_EQ(m_allocator->Commit(), S_OK);
  IMediaSample* held = nullptr;
  ASSERT_EQ(m_allocator->GetBuffer(&held, nullptr, nullptr, 0), S_OK);
  // Starts as a failure, so S_OK can only come from GetBuffer.
  std::atomic<HRESULT> waited{E_FAIL};
  std::thread waiter([&] {
    IMediaSample* sample = nullptr;
    waited = m_allocator->GetBuffer(&sample, nullptr, nullptr, 0);
    if (sample != nullptr) sample->Release();
  });
  // Gives the waiter time to block first. If it comes after the release instead, the buffer is
  // simply free and the result is the same.
  Sleep(20);
  held->Release();
  waiter.join();
  EXPECT_EQ(waited.load(), S_OK);
}

TEST_F(MemAllocatorTest, SamplesOutKeepTheAllocatorAlive) {
  ASSERT_EQ(Configure(1, 64), S_OK);
  ASSERT_EQ(m_allocator->Commit(), S_OK);
  IMediaSample* sample = nullptr;
  ASSERT_EQ(m_allocator->GetBuffer(&sample, nullptr, nullptr, 0), S_OK);
  // AddRef followed by Release leaves the count as it was and returns it: 2 while the sample is
  // out, 1 once it is released.
  m_allocator->AddRef();
  EXPECT_EQ(m_allocator->Release(), 2u) << "our reference and the sample's";
  sample->Release();
  m_allocator->AddRef();
  EXPECT_EQ(m_allocator->Release(), 1u);
}

TEST_F(MemAllocatorTest, ReusedSampleStartsFresh) {
  // A pool of one buffer makes the second GetBuffer reuse what the first one handed out.
  ASSERT_EQ(Configure(1, 64), S_OK);
  ASSERT_EQ(m_allocator->Commit(), S_OK);
  IMediaSample* sample = nullptr;
  ASSERT_EQ(m_allocator->GetBuffer(&sample, nullptr, nullptr, 0), S_OK);
  REFERENCE_TIME start = 10, stop = 20;
  sample->SetTime(&start, &stop);
  sample->SetSyncPoint(TRUE);
  sample->SetDiscontinuity(TRUE);
  sample->SetActualDataLength(5);
  AM_MEDIA_TYPE type = {};
  type.majortype = MEDIATYPE_Audio;
  ASSERT_EQ(sample->SetMediaType(&type), S_OK);
  sample->Release();

  ASSERT_EQ(m_allocator->GetBuffer(&sample, nullptr, nullptr, 0), S_OK);
  EXPECT_EQ(sample->GetTime(&start, &stop), VFW_E_SAMPLE_TIME_NOT_SET);
  EXPECT_EQ(sample->IsSyncPoint(), S_FALSE);
  EXPECT_EQ(sample->IsDiscontinuity(), S_FALSE);
  EXPECT_EQ(sample->GetActualDataLength(), 64);
  // A junk value that is not null, so the test can see GetMediaType clear the pointer when there
  // is no type to report.
  AM_MEDIA_TYPE* changed = reinterpret_cast<AM_MEDIA_TYPE*>(1);
  EXPECT_EQ(sample->GetMediaType(&changed), S_FALSE);
  EXPECT_EQ(changed, nullptr);
  sample->Release();
}

struct TimeCase {
  const char* name;
  bool setStart;
  bool setStop;
  HRESULT expected;
  REFERENCE_TIME expectedStop;
};

class SampleTimeTest : public ::testing::TestWithParam<TimeCase> {};

TEST_P(SampleTimeTest, GetTimeReportsWhatWasSet) {
  const TimeCase& c = GetParam();
  CMemAllocator* allocator = CMemAllocator::Create();
  ALLOCATOR_PROPERTIES request = {1, 16, 1, 0}, actual;
  allocator->SetProperties(&request, &actual);
  allocator->Commit();
  IMediaSample* sample = nullptr;
  ASSERT_EQ(allocator->GetBuffer(&sample, nullptr, nullptr, 0), S_OK);
  REFERENCE_TIME start = 1000, stop = 2000;
  if (c.setStart) sample->SetTime(&start, c.setStop ? &stop : nullptr);
  REFERENCE_TIME gotStart = -1, gotStop = -1;
  EXPECT_EQ(sample->GetTime(&gotStart, &gotStop), c.expected);
  // VFW_S_NO_STOP_TIME is a success code, so "StartOnly" checks the times too: with a start of
  // 1000 and no stop, the stop comes back as 1001. "None" is a failure, and its expectedStop goes
  // unread.
  if (SUCCEEDED(c.expected)) {
    EXPECT_EQ(gotStart, 1000);
    EXPECT_EQ(gotStop, c.expectedStop);
  }
  sample->Release();
  allocator->Release();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SampleTimeTest,
    ::testing::Values(TimeCase{"Both", true, true, S_OK, 2000},
                      TimeCase{"StartOnly", true, false, VFW_S_NO_STOP_TIME, 1001},
                      TimeCase{"None", false, false, VFW_E_SAMPLE_TIME_NOT_SET, 0}),
    [](const ::testing::TestParamInfo<TimeCase>& info) { return info.param.name; });

TEST_F(MemAllocatorTest, SampleRefusesBadLengthsAndCarriesProperties) {
  ASSERT_EQ(Configure(1, 32), S_OK);
  ASSERT_EQ(m_allocator->Commit(), S_OK);
  IMediaSample* sample = nullptr;
  ASSERT_EQ(m_allocator->GetBuffer(&sample, nullptr, nullptr, 0), S_OK);
  EXPECT_EQ(sample->SetActualDataLength(33), VFW_E_BUFFER_OVERFLOW);
  EXPECT_EQ(sample->SetActualDataLength(-1), E_INVALIDARG);
  EXPECT_EQ(sample->SetActualDataLength(32), S_OK);

  LONGLONG mediaStart = 0, mediaStop = 0;
  EXPECT_EQ(sample->GetMediaTime(&mediaStart, &mediaStop), VFW_E_MEDIA_TIME_NOT_SET);

  IMediaSample2* sample2 = nullptr;
  ASSERT_EQ(sample->QueryInterface(IID_IMediaSample2, reinterpret_cast<void**>(&sample2)), S_OK);
  AM_SAMPLE2_PROPERTIES props = {};
  // Filling the record from the sample first leaves the fields not changed below at the sample's
  // own values when it is written back.
  ASSERT_EQ(sample2->GetProperties(sizeof(props), reinterpret_cast<BYTE*>(&props)), S_OK);
  EXPECT_EQ(props.cbBuffer, 32);
  props.dwTypeSpecificFlags = 0x55;
  // The time flags say that tStart and tStop hold, so GetTime gives 7 and 9 with S_OK; the splice
  // point flag shows up as IsSyncPoint.
  props.dwSampleFlags = AM_SAMPLE_SPLICEPOINT | AM_SAMPLE_TIMEVALID | AM_SAMPLE_STOPVALID;
  props.tStart = 7;
  props.tStop = 9;
  props.lActual = 12;
  ASSERT_EQ(sample2->SetProperties(sizeof(props), reinterpret_cast<const BYTE*>(&props)), S_OK);
  REFERENCE_TIME start = 0, stop = 0;
  EXPECT_EQ(sample->GetTime(&start, &stop), S_OK);
  EXPECT_EQ(start, 7);
  EXPECT_EQ(stop, 9);
  EXPECT_EQ(sample->IsSyncPoint(), S_OK);
  EXPECT_EQ(sample->GetActualDataLength(), 12);
  props.lActual = 99;
  // The same length limit holds here as in SetActualDataLength: 99 bytes do not fit a 32-byte
  // buffer.
  EXPECT_EQ(sample2->SetProperties(sizeof(props), reinterpret_cast<const BYTE*>(&props)),
            VFW_E_BUFFER_OVERFLOW);
  sample2->Release();
  sample->Release();
}

}  // namespace
}  // namespace zorvi
