// What telling Big5 from GBK costs a load: a legacy Traditional Chinese
// SubRip file of 10 KB, 100 KB and 1 MB loaded from its bytes (decoding
// included, on a Western system, so the choice is made and taken), against
// the choice alone on the same bytes. Prints the share of the load the choice
// takes (target: under a tenth). A figure, not a test.
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "bench/thread_time.h"
#include "subtitle/chinese_code_page.h"
#include "subtitle/subtitle_formats.h"
#include "subtitle/subtitle_list.h"
#include "subtitle/text_decoding.h"

namespace zorvi {
namespace {

constexpr int kRounds = 15;

using bench::ThreadMs;

// Big5 bytes of three lines of dialogue, as entry texts of a SubRip file of about `size` bytes.
std::string Big5Srt(std::size_t size) {
  static const char* const kLines[] = {
      "\xA7\xDA\xAD\xCC\xA4\xB5\xA4\xD1\xB1\xDF\xA4\x57\xA5\x68\xA9\x5D\xA5\xAB\xA6\x59\xA4\x70"
      "\xA6\x59\xA1\x41\xB5\x4D\xAB\xE1\xAA\x75\xB5\xDB\xAA\x65\xC3\xE4\xB4\xB2\xA8\x42\xA6\x5E"
      "\xAE\x61\xA1\x43",
      "\xA7\x41\xAA\xBE\xB9\x44\xA5\x4C\xAC\xB0\xA4\xB0\xBB\xF2\xA8\x53\xA6\xB3\xA8\xD3\xB0\xD1"
      "\xA5\x5B\xB7\x7C\xC4\xB3\xB6\xDC\xA1\x48",
      "\xBD\xD0\xA7\xE2\xB5\xA1\xA4\xE1\xC3\xF6\xA4\x57\xA1\x41\xA5\x7E\xAD\xB1\xA4\x55\xAB\x42"
      "\xA4\x46\xA1\x43",
  };
  std::string srt;
  for (int i = 0; srt.size() < size; ++i) {
    const int second = i * 3;
    char times[64];
    std::snprintf(times, sizeof times, "%d\r\n%02d:%02d:%02d,000 --> %02d:%02d:%02d,500\r\n", i + 1,
                  second / 3600, second / 60 % 60, second % 60, second / 3600, second / 60 % 60,
                  second % 60 + 2);
    srt += times;
    srt += kLines[i % 3];
    srt += "\r\n\r\n";
  }
  return srt;
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

void Measure(std::size_t size) {
  const std::string srt = Big5Srt(size);
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(srt.data());
  std::vector<double> loads;
  std::vector<double> choices;
  unsigned chosen = 0;
  int entries = 0;
  for (int round = 0; round < kRounds; ++round) {
    double start = ThreadMs();
    Text text;
    DecodeSubtitleBytes(bytes, srt.size(), text);
    SubtitleList list;
    entries = list.ParseText(text, SubtitleFileKind::kSrt);
    loads.push_back(ThreadMs() - start);
    start = ThreadMs();
    chosen = ChooseLegacyCodePage(bytes, srt.size(), 1252);
    choices.push_back(ThreadMs() - start);
  }
  const double load = Median(loads);
  const double choice = Median(choices);
  std::printf(
      "%8zu bytes, %6d entries, code page %u: load %8.3f ms, choice %7.3f ms, "
      "share %.3f (target < 0.1)\n",
      srt.size(), entries, chosen, load, choice, choice / load);
}

}  // namespace
}  // namespace zorvi

int main() {
  zorvi::platform::SetLegacyCharset("CP1252");
  for (const std::size_t size : {10000u, 100000u, 1000000u}) zorvi::Measure(size);
  return 0;
}
