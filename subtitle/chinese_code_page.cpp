/*
 * Decides whether bytes of unknown legacy encoding are GBK or Big5 by reading them both ways and
 * comparing the tallies. Each reading walks the bytes with its own trail-byte rule and counts how
 * many characters fall in that script's table of common codes. One reading must be strong in
 * itself and well ahead of the other; otherwise the system's code page stands.
 */
#include "subtitle/chinese_code_page.h"

#include <bitset>

namespace zorvi {
namespace {

#include "subtitle/chinese_common_chars.inc"

// Enough characters to decide; the rest of a large file adds nothing.
constexpr std::size_t kEnoughCharacters = 1024;
// Real text of the script has well over half its characters among the
// common ones; a misread gives a few percent.
constexpr std::size_t kMinCommon = 8;
constexpr std::size_t kMinCommonPercent = 40;

using CodeSet = std::bitset<65536>;

template <std::size_t N>
CodeSet MakeCodeSet(const std::uint16_t (&codes)[N]) {
  CodeSet set;
  for (const std::uint16_t code : codes) set.set(code);
  return set;
}

bool IsLead(std::uint8_t byte) { return byte >= 0x81 && byte <= 0xFE; }
bool IsGbkTrail(std::uint8_t byte) { return byte >= 0x40 && byte <= 0xFE && byte != 0x7F; }
// Trail bytes 0x80 to 0xA0 are valid in GBK but not here, so such pairs count against the Big5
// reading.
bool IsBig5Trail(std::uint8_t byte) {
  return (byte >= 0x40 && byte <= 0x7E) || (byte >= 0xA1 && byte <= 0xFE);
}

template <bool (*IsTrail)(std::uint8_t)>
ChineseReading Read(const std::uint8_t* data, std::size_t size, const CodeSet& common) {
  ChineseReading reading;
  std::size_t i = 0;
  // The cap counts characters, not bytes: ASCII uses none of it, so a purely ASCII file is scanned
  // to its end.
  while (i < size && reading.characters < kEnoughCharacters) {
    const std::uint8_t byte = data[i];
    if (byte < 0x80) {
      ++i;
      continue;
    }
    ++reading.characters;
    // A byte that begins no valid pair still counts as a character, lowering the common share, and
    // only it is skipped, so the next byte may start a pair.
    if (IsLead(byte) && i + 1 < size && IsTrail(data[i + 1])) {
      if (common.test(static_cast<std::size_t>(byte) << 8 | data[i + 1])) ++reading.common;
      i += 2;
    } else {
      ++i;
    }
  }
  return reading;
}

// A few words of the script, where nothing else is: nearly every character
// common, and the other script's reading next to none.
constexpr std::size_t kFewWordsCommon = 2;
constexpr std::size_t kFewWordsPercent = 75;

// With 25 characters, 10 common ones just pass the first test (1000 >= 25 * 40) if the other
// reading has at most 5. With 4 characters, 3 pass the second (300 >= 4 * 75) if the other has at
// most 1.
bool IsClear(const ChineseReading& reading, const ChineseReading& other) {
  const bool much = reading.common >= kMinCommon &&
                    reading.common * 100 >= reading.characters * kMinCommonPercent &&
                    reading.common >= 2 * other.common;
  const bool fewWords = reading.common >= kFewWordsCommon &&
                        reading.common * 100 >= reading.characters * kFewWordsPercent &&
                        reading.common >= 3 * other.common;
  return much || fewWords;
}

bool IsOtherDoubleByteScript(unsigned codePage) {
  return codePage == 932 || codePage == 949 || codePage == 1361;
}

}  // namespace

ChineseReading ReadAsGbk(const std::uint8_t* data, std::size_t size) {
  static const CodeSet common = MakeCodeSet(kCommonGbkCodes);
  return Read<IsGbkTrail>(data, size, common);
}

ChineseReading ReadAsBig5(const std::uint8_t* data, std::size_t size) {
  static const CodeSet common = MakeCodeSet(kCommonBig5Codes);
  return Read<IsBig5Trail>(data, size, common);
}

unsigned ClearChineseCodePage(const std::uint8_t* data, std::size_t size, unsigned systemCodePage) {
  if (IsOtherDoubleByteScript(systemCodePage)) return 0;
  const ChineseReading gbk = ReadAsGbk(data, size);
  const ChineseReading big5 = ReadAsBig5(data, size);
  // Both readings cannot be clear at once, since each would need at least twice the other's
  // nonzero count, so the order of these tests does not matter.
  if (IsClear(gbk, big5)) return kGbkCodePage;
  if (IsClear(big5, gbk)) return kBig5CodePage;
  return 0;
}

unsigned ChooseLegacyCodePage(const std::uint8_t* data, std::size_t size, unsigned systemCodePage) {
  const unsigned chinese = ClearChineseCodePage(data, size, systemCodePage);
  return chinese != 0 ? chinese : systemCodePage;
}

}  // namespace zorvi
