// A subtitle file that another program cuts short, again and again, while the
// player loads it (a program truncating it, a share or drive going away): each
// load reads some or all of the file or fails cleanly, and the player runs on.
// A mapped view of the file would fault in the pages that went away.
//
// The shrinking runs on the Unix side: natively a thread; under Wine a shell
// that Wine's Unix spawn starts, since on Windows no program may cut a file
// that the loader holds open with read sharing only.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>

#include "subtitle/subtitle_list.h"
#include "tests/support/test_files.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace zorvi {
namespace {

using test::CTempDirectory;
using test::Utf8;

constexpr int kEntries = 60000;        // about 3 MiB
constexpr std::uint64_t kRounds = 60;  // of writing and cutting the file
constexpr std::size_t kCutBytes = 4096;

std::string ManyEntries() {
  std::string srt;
  for (int i = 0; i < kEntries; ++i) {
    const int s = i % 3600;
    char line[96];
    std::snprintf(line, sizeof line, "%d\n00:%02d:%02d,000 --> 00:%02d:%02d,500\nLine %d\n\n",
                  i + 1, s / 60, s % 60, s / 60, s % 60, i);
    srt += line;
  }
  return srt;
}

#if defined(_WIN32)
// Wine's own entry points for the Unix side; absent on Windows.
using UnixSpawn = long (*)(char* const argv[], int wait);
using UnixFileName = char* (*)(const wchar_t* path);

template <typename Function>
Function WineExport(const wchar_t* module, const char* name) {
  return reinterpret_cast<Function>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(module), name)));
}

std::string UnixPath(const Text& path) {
  const auto toUnix = WineExport<UnixFileName>(L"kernel32.dll", "wine_get_unix_file_name");
  char* name = toUnix(path.c_str());
  std::string unixPath = name != nullptr ? name : "";
  HeapFree(GetProcessHeap(), 0, name);
  return unixPath;
}

bool CanShrink() {
  return WineExport<UnixSpawn>(L"ntdll.dll", "__wine_unix_spawnvp") != nullptr &&
         WineExport<UnixFileName>(L"kernel32.dll", "wine_get_unix_file_name") != nullptr;
}

bool Exists(const Text& path) {
  return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}
std::uint64_t SizeOf(const Text& path) {
  WIN32_FILE_ATTRIBUTE_DATA data{};
  if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) return 0;
  return (std::uint64_t{data.nFileSizeHigh} << 32) | data.nFileSizeLow;
}
void Remove(const Text& path) { DeleteFileW(path.c_str()); }
void Pause() { Sleep(10); }
#else
bool CanShrink() { return true; }
bool Exists(const Text& path) { return access(Utf8(path).c_str(), F_OK) == 0; }
std::uint64_t SizeOf(const Text& path) {
  struct stat info {};
  return stat(Utf8(path).c_str(), &info) == 0 ? static_cast<std::uint64_t>(info.st_size) : 0;
}
void Remove(const Text& path) { unlink(Utf8(path).c_str()); }
void Pause() { std::this_thread::sleep_for(std::chrono::milliseconds(10)); }
#endif

// Writes the whole file, then, a load's time later, cuts it to its first few
// kilobytes, over and over, until destroyed.
class CFileShrinker {
 public:
  CFileShrinker(const CTempDirectory& dir, const Text& target, const std::string& bytes)
      : running_(dir.Write("running", "")),
        rounds_(dir.Write("rounds", "")),
        done_(dir.PathOf("done")) {
#if defined(_WIN32)
    const Text source = dir.Write("source.srt", bytes);
    const std::string script = "while [ -e '" + UnixPath(running_) + "' ]; do cp '" +
                               UnixPath(source) + "' '" + UnixPath(target) +
                               "'; sleep 0.02; truncate -s " + std::to_string(kCutBytes) + " '" +
                               UnixPath(target) + "'; sleep 0.005; printf x >> '" +
                               UnixPath(rounds_) + "'; done; touch '" + UnixPath(done_) + "'";
    std::string shell = "/bin/sh", option = "-c", command = script;
    char* argv[] = {shell.data(), option.data(), command.data(), nullptr};
    started_ = WineExport<UnixSpawn>(L"ntdll.dll", "__wine_unix_spawnvp")(argv, 0) == 0;
#else
    thread_ = std::thread([this, target, bytes] {
      const std::string path = Utf8(target);
      while (Exists(running_)) {
        std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        if (truncate(path.c_str(), static_cast<off_t>(kCutBytes)) != 0) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        std::ofstream(Utf8(rounds_), std::ios::app) << 'x';
      }
      std::ofstream(Utf8(done_)) << "";
    });
    started_ = true;
#endif
  }

  ~CFileShrinker() {
    Remove(running_);
#if !defined(_WIN32)
    if (thread_.joinable()) thread_.join();
#endif
    for (int i = 0; started_ && i < 1000 && !Exists(done_); ++i) Pause();
  }

  bool Started() const { return started_; }
  // Rounds of writing and cutting done so far.
  std::uint64_t Rounds() const { return SizeOf(rounds_); }
  // Waits until the file has been written and cut at least once.
  bool WaitForFirstRound(const Text& target) const {
    for (int i = 0; i < 1000; ++i) {
      if (Exists(target)) return true;
      Pause();
    }
    return false;
  }

 private:
  Text running_;
  Text rounds_;
  Text done_;
  bool started_ = false;
#if !defined(_WIN32)
  std::thread thread_;
#endif
};

TEST(ShrinkingFileTest, EveryLoadReadsWhatItCanOrFailsWithoutAFault) {
  if (!CanShrink()) GTEST_SKIP() << "no Unix side to shrink the file from";
  CTempDirectory dir;
  const Text target = dir.PathOf("film.chs.srt");
  CFileShrinker shrinker(dir, target, ManyEntries());
  ASSERT_TRUE(shrinker.Started());
  ASSERT_TRUE(shrinker.WaitForFirstRound(target));

  int whole = 0, partOrNone = 0;
  while (shrinker.Rounds() < kRounds) {
    SubtitleList list;
    const int count = list.LoadFile(target);
    ASSERT_GE(count, 0);
    ASSERT_LE(count, kEntries);
    ++(count == kEntries ? whole : partOrNone);
  }
  // Not asserted: how the loads and the cuts interleave is the scheduler's.
  std::printf("%d whole loads, %d cut short or failed\n", whole, partOrNone);
}

}  // namespace
}  // namespace zorvi
