// The largest file the reader accepts, 1 GiB less one byte, beside a film:
// it loads, or in a 32-bit player is refused, and the player runs on; so does
// a smaller one that a 32-bit player can map but not decode. The
// files are sparse, one entry whose one line of zeros runs to the end, so they
// cost nothing to make; reading one takes a few seconds.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "subtitle/subtitle_list.h"
#include "subtitle/text_decoding.h"
#include "tests/support/test_files.h"

#if defined(_WIN32)
#include <windows.h>
#include <psapi.h>
#else
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>
#endif

namespace zorvi {
namespace {

using test::CTempDirectory;
using test::T;
using test::Utf8;

constexpr std::uint64_t kLargestFile = kMaxSubtitleFileBytes - 1;

// `head`, then zeros up to `size` bytes, without writing the zeros.
void MakeSparseFile(const Text& path, const std::string& head, std::uint64_t size) {
#if defined(_WIN32)
  HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  DWORD written = 0;
  WriteFile(file, head.data(), static_cast<DWORD>(head.size()), &written, nullptr);
  LARGE_INTEGER end;
  end.QuadPart = static_cast<LONGLONG>(size);
  EXPECT_TRUE(SetFilePointerEx(file, end, nullptr, FILE_BEGIN));
  EXPECT_TRUE(SetEndOfFile(file));
  CloseHandle(file);
#else
  const int fd = open(Utf8(path).c_str(), O_CREAT | O_TRUNC | O_WRONLY, 0644);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(write(fd, head.data(), head.size()), static_cast<ssize_t>(head.size()));
  EXPECT_EQ(ftruncate(fd, static_cast<off_t>(size)), 0);
  close(fd);
#endif
}

// The high-water mark of the process's resident memory (its working set),
// reset where the system allows it so that each load shows its own.
std::uint64_t PeakResidentBytes() {
#if defined(_WIN32)
  PROCESS_MEMORY_COUNTERS counters{};
  counters.cb = sizeof counters;
  GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters);
  return counters.PeakWorkingSetSize;
#else
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<std::uint64_t>(usage.ru_maxrss) * 1024u;
#endif
}

std::uint64_t ResidentBytes() {
#if defined(_WIN32)
  PROCESS_MEMORY_COUNTERS counters{};
  counters.cb = sizeof counters;
  GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters);
  return counters.WorkingSetSize;
#else
  long pages = 0, resident = 0;
  if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(statm, "%ld %ld", &pages, &resident) != 2) resident = 0;
    std::fclose(statm);
  }
  return static_cast<std::uint64_t>(resident) * static_cast<std::uint64_t>(sysconf(_SC_PAGESIZE));
#endif
}

// True when the high-water mark now stands at the current figure.
bool ResetPeakResident() {
#if defined(_WIN32)
  return false;
#else
  FILE* clear = std::fopen("/proc/self/clear_refs", "w");
  if (clear == nullptr) return false;
  const bool reset = std::fputs("5", clear) >= 0;
  return std::fclose(clear) == 0 && reset;
#endif
}

struct LargeFileCase {
  const char* name;
  std::string head;  // the file's first bytes; zeros follow
  std::uint64_t size;
};

class LargestFileTest : public ::testing::TestWithParam<LargeFileCase> {};

TEST_P(LargestFileTest, LoadsOrIsRefusedCleanly) {
  CTempDirectory dir;
  const Text path = dir.PathOf("large.srt");
  const std::uint64_t size = GetParam().size;
  MakeSparseFile(path, GetParam().head, size);
  SubtitleList list;
  const bool peakReset = ResetPeakResident();
  const std::uint64_t before = ResidentBytes();
  const int count = list.LoadFile(path);
  const std::uint64_t peak = PeakResidentBytes() - before;
  std::printf("%s: %d entries, peak resident %.2f bytes per file byte%s\n", GetParam().name, count,
              static_cast<double>(peak) / static_cast<double>(size),
              peakReset ? "" : " (since the process started)");
  if (count == 0) {
    EXPECT_EQ(list.Count(), 0);
    // A 64-bit process has the room; only a 32-bit one may refuse.
    EXPECT_EQ(sizeof(void*), 4u) << "refused with room to load";
    return;
  }
  ASSERT_EQ(count, 1);
  EXPECT_EQ(list.Entry(0).start, 1000u);
  // The zeros after it are one giant line of control characters, no text.
  EXPECT_EQ(list.Entry(0).text, T("Text"));
  // The file's pages, the text decoded from them and little else.
  if (peakReset) {
    EXPECT_LE(peak, 4 * size);
  }
}

std::string Utf16Le(const std::string& ascii) {
  std::string bytes = "\xFF\xFE";
  for (const char c : ascii) bytes += std::string{c, '\0'};
  return bytes;
}

constexpr const char* kEntryHead = "1\r\n00:00:01,000 --> 00:00:02,000\r\nText\r\n";

INSTANTIATE_TEST_SUITE_P(
    Encodings, LargestFileTest,
    ::testing::Values(
        LargeFileCase{"Utf8", kEntryHead, kLargestFile},
        LargeFileCase{"Utf16WithMark", Utf16Le(kEntryHead), kLargestFile},
        // 0xFF is no UTF-8: the whole file goes through the code page.
        LargeFileCase{"LegacyCodePage", "\xFF\r\n" + std::string(kEntryHead), kLargestFile},
        // A 32-bit player maps this one, then finds no room for its text.
        LargeFileCase{"Utf8MappedButTooLargeFor32Bits", kEntryHead, std::uint64_t{400} << 20}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace zorvi
