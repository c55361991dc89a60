// Random values of random types and sizes in the real registry, under a key of
// the test's own: whatever a hand-edited store holds, LoadSettings gives a
// record within every range and takes exactly the values that are usable.
// Bounded in rounds and time; the seed is printed with any failure, and
// ZORVI_STRESS_SEED=<seed> runs the same rounds again.
#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <random>
#include <string>
#include <vector>

#include "render/settings_ranges.h"
#include "render/win32/settings_store.h"
#include "render/subtitle_settings.h"
#include "tests/support/scoped_settings_key.h"

namespace zorvi {
namespace {

constexpr int kRounds = 300;
constexpr auto kTimeBudget = std::chrono::seconds(20);

// What the editors can set, written out here as the options page and the
// tray commands offer it.
struct FieldRange {
  const wchar_t* name;
  std::int32_t SubtitleSettings::*member;
  std::int64_t min, max;
};

std::int32_t& Member(SubtitleSettings& s, const FieldRange& range) { return s.*(range.member); }

const FieldRange kRanges[] = {
    {L"FontStyle", &SubtitleSettings::FontStyle, 0, 3},
    {L"FontHeight", &SubtitleSettings::FontHeight, 5, 500},
    {L"TextStyle", &SubtitleSettings::TextStyle, 0, 2},
    {L"Alpha", &SubtitleSettings::Alpha, 0, 255},
    {L"FadeMode", &SubtitleSettings::FadeMode, 0, 3},
    {L"Position", &SubtitleSettings::Position, 0, 1},
    {L"Margin", &SubtitleSettings::Margin, 0, 500},
};
constexpr std::uint32_t kMaxColour = 0x00FFFFFF;

bool InRange(const FieldRange& range, std::int32_t value) {
  return value >= range.min && value <= range.max;
}

unsigned Seed() {
  const char* given = std::getenv("ZORVI_STRESS_SEED");
  if (given && *given) return static_cast<unsigned>(std::strtoul(given, nullptr, 10));
  return std::random_device{}();
}

class CStressRound {
 public:
  explicit CStressRound(std::mt19937& random) : random_(random) {}

  // A value of random type and size under `name`; what was written is kept.
  struct Written {
    bool present = false;
    DWORD type = 0;
    std::vector<BYTE> bytes;
  };

  Written WriteRandom(HKEY key, const wchar_t* name, std::int64_t min, std::int64_t max) {
    Written written;
    if (Pick(5) == 0) return written;  // absent
    static constexpr DWORD kTypes[] = {REG_NONE,
                                       REG_SZ,
                                       REG_EXPAND_SZ,
                                       REG_BINARY,
                                       REG_DWORD,
                                       REG_DWORD,
                                       REG_DWORD_BIG_ENDIAN,
                                       REG_MULTI_SZ,
                                       REG_QWORD,
                                       0x1234,
                                       REG_SZ,
                                       REG_DWORD};
    written.type = kTypes[Pick(std::size(kTypes))];
    written.bytes = RandomBytes(written.type, min, max);
    // Wine stores one unit more of a string whose last unit is not NUL when the
    // unit after the data is; a guard unit after it keeps what is stored the
    // bytes given.
    std::vector<BYTE> guarded = written.bytes;
    guarded.insert(guarded.end(), {0xFF, 0xFF});
    written.present = RegSetValueExW(key, name, 0, written.type, guarded.data(),
                                     static_cast<DWORD>(written.bytes.size())) == ERROR_SUCCESS;
    return written;
  }

  std::size_t Pick(std::size_t n) {
    return std::uniform_int_distribution<std::size_t>(0, n - 1)(random_);
  }

 private:
  std::size_t RandomSize() {
    switch (Pick(6)) {
      case 0:
        return Pick(9);  // around a DWORD
      case 1:
        return 4;
      case 2:
        return 56 + Pick(16);  // around the name field
      case 3:
        return 250 + Pick(12);  // around the reader's buffer
      case 4:
        return Pick(4096);
      default:
        return Pick(20) == 0 ? (1u << 20) + Pick(3) : Pick(80);
    }
  }

  // A number near the edges of the field, or anything.
  std::uint32_t RandomNumber(std::int64_t min, std::int64_t max) {
    const std::int64_t edges[] = {min - 1, min, max, max + 1, INT32_MIN, INT32_MAX, 0, -1};
    if (Pick(3) == 0) return static_cast<std::uint32_t>(random_());
    if (Pick(2) == 0) return static_cast<std::uint32_t>(edges[Pick(std::size(edges))]);
    return static_cast<std::uint32_t>(min + static_cast<std::int64_t>(Pick(max - min + 1)));
  }

  std::vector<BYTE> RandomBytes(DWORD type, std::int64_t min, std::int64_t max) {
    if (type == REG_DWORD && Pick(3) != 0) {
      const std::uint32_t value = RandomNumber(min, max);
      std::vector<BYTE> bytes(4);
      std::memcpy(bytes.data(), &value, 4);
      return bytes;
    }
    std::vector<BYTE> bytes(RandomSize());
    const bool text = type == REG_SZ || type == REG_EXPAND_SZ || Pick(2) == 0;
    for (std::size_t i = 0; i < bytes.size(); ++i)
      bytes[i] =
          text ? (i % 2 ? 0 : static_cast<BYTE>('A' + Pick(26))) : static_cast<BYTE>(random_());
    // Often a terminator somewhere, often at the very end.
    if (bytes.size() >= 2 && Pick(2) == 0) {
      const std::size_t at = Pick(2) == 0 ? bytes.size() / 2 * 2 - 2 : Pick(bytes.size() / 2) * 2;
      bytes[at] = bytes[at + 1] = 0;
    }
    return bytes;
  }

  std::mt19937& random_;
};

// The name the store must yield for what was written, or empty for none.
std::wstring ExpectedName(const CStressRound::Written& w) {
  if (!w.present || (w.type != REG_SZ && w.type != REG_EXPAND_SZ)) return {};
  if (w.bytes.size() % 2 != 0 || w.bytes.size() < 2 || w.bytes.size() > 64) return {};
  std::wstring units(w.bytes.size() / 2, L'\0');
  std::memcpy(units.data(), w.bytes.data(), w.bytes.size());
  if (units.back() != L'\0') return {};
  return units.substr(0, units.find(L'\0'));
}

// The number the store must yield, if any.
bool ExpectedNumber(const CStressRound::Written& w, std::int64_t min, std::int64_t max,
                    std::int32_t& value) {
  if (!w.present || w.type != REG_DWORD || w.bytes.size() != 4) return false;
  std::memcpy(&value, w.bytes.data(), 4);
  return value >= min && value <= max;
}

// The record LoadSettings overlays: the defaults, anything at all, or fields
// of which some are garbage and some valid but not the defaults.
SubtitleSettings HeldRecord(CStressRound& round, std::mt19937& random) {
  SubtitleSettings held;
  InitSettings(held);
  const std::size_t kind = round.Pick(3);
  if (kind == 0) return held;
  SubtitleSettings garbage;
  for (std::size_t i = 0; i < sizeof(garbage); ++i)
    reinterpret_cast<BYTE*>(&garbage)[i] = static_cast<BYTE>(random());
  if (kind == 1 || round.Pick(2) == 0)
    std::memcpy(held.FontName, garbage.FontName, sizeof(held.FontName));
  else
    std::wcscpy(held.FontName, L"Held Face");
  held.TextColor = kind == 1 || round.Pick(2) == 0 ? garbage.TextColor : 0x00010203;
  for (const FieldRange& range : kRanges)
    Member(held, range) =
        kind == 1 || round.Pick(2) == 0
            ? Member(garbage, range)
            : static_cast<std::int32_t>(range.min + round.Pick(range.max - range.min + 1));
  return held;
}

TEST(SettingsStoreStressTest, AnyStoredValuesLoadAsAValidRecord) {
  test::CScopedSettingsKey key{L"Stress"};
  const std::wstring optionsPath = key.Base() + L"\\Options";
  const unsigned seed = Seed();
  SCOPED_TRACE(testing::Message() << "seed " << seed << " (ZORVI_STRESS_SEED=" << seed
                                  << " repeats these rounds)");
  std::mt19937 random(seed);
  CStressRound round(random);
  SubtitleSettings defaults;
  InitSettings(defaults);
  ASSERT_TRUE(IsValidSettings(defaults));

  const auto deadline = std::chrono::steady_clock::now() + kTimeBudget;
  for (int i = 0; i < kRounds && std::chrono::steady_clock::now() < deadline; ++i) {
    SCOPED_TRACE(testing::Message() << "round " << i);
    RegDeleteTreeW(HKEY_CURRENT_USER, optionsPath.c_str());
    HKEY options = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, optionsPath.c_str(), 0, nullptr, 0, KEY_WRITE,
                              nullptr, &options, nullptr),
              ERROR_SUCCESS);
    const auto name = round.WriteRandom(options, L"FontName", 0, 0);
    const auto colour = round.WriteRandom(options, L"TextColor", 0, kMaxColour);
    std::vector<CStressRound::Written> numbers;
    for (const FieldRange& range : kRanges)
      numbers.push_back(round.WriteRandom(options, range.name, range.min, range.max));
    RegCloseKey(options);

    SubtitleSettings held = HeldRecord(round, random);
    SubtitleSettings loaded = held;
    LoadSettings(loaded);
    ASSERT_TRUE(IsValidSettings(loaded));

    const std::wstring heldName(FontNameOf(held));
    const std::wstring expectedName = !ExpectedName(name).empty() ? ExpectedName(name)
                                      : IsValidFontName(held)     ? heldName
                                                              : std::wstring(FontNameOf(defaults));
    EXPECT_EQ(std::wstring(FontNameOf(loaded)), expectedName);
    std::int32_t value = 0;
    const std::uint32_t expectedColour = ExpectedNumber(colour, 0, kMaxColour, value)
                                             ? static_cast<std::uint32_t>(value)
                                         : held.TextColor <= kMaxColour ? held.TextColor
                                                                        : defaults.TextColor;
    EXPECT_EQ(loaded.TextColor, expectedColour);
    for (std::size_t f = 0; f < std::size(kRanges); ++f) {
      const FieldRange& range = kRanges[f];
      const std::int32_t expected = ExpectedNumber(numbers[f], range.min, range.max, value) ? value
                                    : InRange(range, Member(held, range)) ? Member(held, range)
                                                                          : Member(defaults, range);
      EXPECT_EQ(Member(loaded, range), expected) << "field " << f;
    }
    EXPECT_EQ(loaded.cbSize, held.cbSize);
    if (HasFailure()) break;
  }
}

}  // namespace
}  // namespace zorvi
