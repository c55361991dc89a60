// Random bytes through MultiByteToWideChar as the decoder: the seam's legacy
// conversion with code pages 936, 950, 932 and 1252, and whole files through
// ReadSubtitleText with the process's own code page (the test runs once per
// locale, ZORVI_EXPECTED_ACP naming the code page the locale must give).
// Bounded in rounds and time; the seed is printed first, and
// ZORVI_STRESS_SEED=<seed> runs the same rounds again.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <string>

#include "platform/platform.h"
#include "subtitle/text_decoding.h"
#include "tests/support/stress_seed.h"
#include "tests/support/test_files.h"

namespace zorvi {
namespace {

constexpr int kRounds = 3000;
constexpr auto kTimeBudget = std::chrono::seconds(4);
constexpr unsigned kCodePages[] = {936, 950, 932, 1252};

class CByteSource {
 public:
  explicit CByteSource(std::mt19937& random) : random_(random) {}

  std::size_t Pick(std::size_t n) {
    return std::uniform_int_distribution<std::size_t>(0, n - 1)(random_);
  }
  std::uint8_t Byte(int low = 0, int high = 255) {
    return static_cast<std::uint8_t>(std::uniform_int_distribution<int>(low, high)(random_));
  }

  // Mostly short runs, now and then a long one.
  std::size_t Length() {
    switch (Pick(8)) {
      case 0:
        return 1 + Pick(3);
      case 1:
        return 65536 + Pick(65536);
      default:
        return 1 + Pick(400);
    }
  }

  // Bytes of one of several shapes a file can have.
  std::string Bytes() {
    const std::size_t length = Length();
    std::string bytes;
    switch (Pick(6)) {
      case 0:  // anything
        while (bytes.size() < length) bytes += static_cast<char>(Byte());
        break;
      case 1:  // double-byte characters among ASCII, cut anywhere
        while (bytes.size() < length) {
          if (Pick(3) == 0) {
            bytes += static_cast<char>(Byte(0x20, 0x7E));
          } else {
            bytes += static_cast<char>(Byte(0x81, 0xFE));
            bytes += static_cast<char>(Byte(0x40, 0xFE));
          }
        }
        bytes.resize(length);
        break;
      case 2:  // lead bytes followed by what no table takes: controls, NUL, another lead
        while (bytes.size() < length) {
          bytes += static_cast<char>(Byte(0x81, 0xFE));
          const char follow[] = {'\0',   '\n',   '\x7F',
                                 '\xFF', '\x80', static_cast<char>(Byte(0x81, 0xFE))};
          bytes += follow[Pick(std::size(follow))];
        }
        break;
      case 3:  // valid UTF-8 of any character, or almost
        while (bytes.size() < length) AppendUtf8(bytes, static_cast<char32_t>(Pick(0x110000)));
        if (Pick(2) == 0) bytes[Pick(bytes.size())] = static_cast<char>(Byte(0x80, 0xFF));
        break;
      case 4:  // behind a byte order mark
        bytes = Pick(2) == 0 ? "\xFF\xFE" : "\xEF\xBB\xBF";
        while (bytes.size() < length + 3) bytes += static_cast<char>(Byte());
        break;
      default:  // starting with NUL, or NULs among the rest
        while (bytes.size() < length) bytes += static_cast<char>(Pick(4) == 0 ? 0 : Byte());
        if (Pick(2) == 0) bytes[0] = '\0';
        break;
    }
    return bytes;
  }

 private:
  static void AppendUtf8(std::string& bytes, char32_t cp) {
    if (cp >= 0xD800 && cp <= 0xDFFF) cp = 0xFFFD;
    if (cp < 0x80) {
      bytes += static_cast<char>(cp);
    } else if (cp < 0x800) {
      bytes += static_cast<char>(0xC0 | cp >> 6);
      bytes += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
      bytes += static_cast<char>(0xE0 | cp >> 12);
      bytes += static_cast<char>(0x80 | (cp >> 6 & 0x3F));
      bytes += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
      bytes += static_cast<char>(0xF0 | cp >> 18);
      bytes += static_cast<char>(0x80 | (cp >> 12 & 0x3F));
      bytes += static_cast<char>(0x80 | (cp >> 6 & 0x3F));
      bytes += static_cast<char>(0x80 | (cp & 0x3F));
    }
  }

  std::mt19937& random_;
};

const std::uint8_t* Data(const std::string& bytes) {
  return reinterpret_cast<const std::uint8_t*>(bytes.data());
}

// What the system itself makes of the whole run.
Text SystemConversion(unsigned codePage, const std::string& bytes) {
  const int length =
      MultiByteToWideChar(codePage, 0, bytes.data(), static_cast<int>(bytes.size()), nullptr, 0);
  Text text(static_cast<std::size_t>(std::max(length, 0)), L'\0');
  MultiByteToWideChar(codePage, 0, bytes.data(), static_cast<int>(bytes.size()), text.data(),
                      length);
  return text;
}

// Every byte makes at most one unit and a pair at most one character; a unit
// 0 comes only from a byte 0; one byte code pages make one unit a byte.
void CheckConversion(unsigned codePage, const std::string& bytes, const Text& text) {
  ASSERT_LE(text.size(), bytes.size());
  const auto zeroBytes = std::count(bytes.begin(), bytes.end(), '\0');
  EXPECT_LE(std::count(text.begin(), text.end(), L'\0'), zeroBytes);
  if (codePage == 1252) {
    EXPECT_EQ(text.size(), bytes.size());
  } else {
    EXPECT_GE(text.size(), (bytes.size() + 1) / 2);
  }
  EXPECT_EQ(text, SystemConversion(codePage, bytes));
}

class CodePageStressTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    const char* expected = std::getenv("ZORVI_EXPECTED_ACP");
    ASSERT_NE(expected, nullptr) << "run with ZORVI_EXPECTED_ACP and the locale that gives it";
    ASSERT_EQ(GetACP(), std::strtoul(expected, nullptr, 10));
  }
};

TEST_F(CodePageStressTest, RandomBytesDecodeWithinTheirBounds) {
  const unsigned seed = test::StressSeed("code page stress");
  SCOPED_TRACE(testing::Message() << "seed " << seed << " (ZORVI_STRESS_SEED=" << seed
                                  << " repeats these rounds), code page " << GetACP());
  std::mt19937 random(seed);
  CByteSource source(random);
  test::CTempDirectory dir;
  const auto begin = std::chrono::steady_clock::now();
  int rounds = 0;
  std::size_t bytesDecoded = 0;
  for (; rounds < kRounds && std::chrono::steady_clock::now() - begin < kTimeBudget; ++rounds) {
    SCOPED_TRACE(testing::Message() << "round " << rounds);
    const std::string bytes = source.Bytes();
    bytesDecoded += bytes.size();
    for (const unsigned codePage : kCodePages) {
      SCOPED_TRACE(testing::Message() << "code page " << codePage);
      const Text text = platform::ConvertCodePage(codePage, Data(bytes), bytes.size());
      CheckConversion(codePage, bytes, text);
    }
    // The legacy code page of the process is its ANSI one.
    const Text legacy = CodePageToText(Data(bytes), bytes.size(), platform::kLegacyCodePage);
    EXPECT_EQ(legacy, bytes[0] == '\0' ? Text() : SystemConversion(GetACP(), bytes));

    // Through a file: the same decision as in memory, within the bounds.
    Text inMemory;
    DecodeSubtitleBytes(Data(bytes), bytes.size(), inMemory);
    Text read;
    ASSERT_TRUE(ReadSubtitleText(dir.Write("case.srt", bytes), read));
    EXPECT_EQ(read, inMemory);
    EXPECT_LE(read.size(), bytes.size());
    if (HasFailure()) break;
  }
  std::printf("%d rounds, %zu bytes, %.1f s\n", rounds, bytesDecoded,
              std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count());
  EXPECT_GT(rounds, 0);
}

}  // namespace
}  // namespace zorvi
