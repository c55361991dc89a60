// The ranges a settings record is held to, and what is taken from the store's
// bytes: the rules that keep a hand-edited store or a foreign caller from
// handing the rasteriser a 100000-per-mille font.
#include "render/settings_ranges.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "render/stored_settings.h"
#include "tests/support/test_files.h"

namespace zorvi {
namespace {

using test::T;
using test::Utf8;

// The defaults with a face, as on any system that has a status-bar font.
SubtitleSettings Defaults() {
  SubtitleSettings settings;
  // The 0xCD fill gives a field that InitSettings did not set a fixed odd value instead of
  // whatever the stack held, so a failure repeats.
  std::memset(&settings, 0xCD, sizeof(settings));
  InitSettings(settings);
  // A record with an empty name is not valid, so the number cases need a face here; otherwise a
  // case expected to pass could fail on the name.
  SetFontName(settings, T("Tahoma"));
  return settings;
}

// Compares every byte, so cbSize counts, and so do the units after the name's terminator: two
// records that show the same face still differ if one has leftovers in the tail.
bool SameRecord(const SubtitleSettings& a, const SubtitleSettings& b) {
  return std::memcmp(&a, &b, sizeof(a)) == 0;
}

// Returns a reference so that a table row can write to the field it names. Any name not listed
// here ends up at Margin, so a new field needs its own line before it is used in kNumberCases.
std::int32_t& FieldOf(SubtitleSettings& s, const std::string& name) {
  if (name == "FontStyle") return s.FontStyle;
  if (name == "FontHeight") return s.FontHeight;
  // The cast lets the signed table values reach the colour bit for bit: -1 is stored as
  // 0xFFFFFFFF, which is above the highest colour, 0x00FFFFFF.
  if (name == "TextColor") return reinterpret_cast<std::int32_t&>(s.TextColor);
  if (name == "TextStyle") return s.TextStyle;
  if (name == "Alpha") return s.Alpha;
  if (name == "FadeMode") return s.FadeMode;
  if (name == "Position") return s.Position;
  return s.Margin;
}

struct NumberCase {
  const char* field;
  std::int32_t value;
  bool valid;
};

// The edges of what the options page and the tray commands can set.
const NumberCase kNumberCases[] = {
    {"FontHeight", 4, false},
    {"FontHeight", 5, true},
    {"FontHeight", 500, true},
    {"FontHeight", 501, false},
    {"FontHeight", 100000, false},
    {"FontHeight", 0, false},
    {"FontHeight", -50, false},
    {"Margin", -1, false},
    {"Margin", 0, true},
    {"Margin", 500, true},
    {"Margin", 501, false},
    {"Alpha", -1, false},
    {"Alpha", 0, true},
    {"Alpha", 25, true},
    {"Alpha", 127, true},
    {"Alpha", 255, true},
    {"Alpha", 256, false},
    {"FontStyle", 0, true},
    {"FontStyle", 3, true},
    {"FontStyle", 4, false},
    {"FontStyle", 8, false},
    {"FontStyle", -1, false},
    {"TextStyle", 0, true},
    {"TextStyle", 2, true},
    {"TextStyle", 3, false},
    {"TextStyle", 7, false},
    {"FadeMode", 0, true},
    {"FadeMode", 3, true},
    {"FadeMode", 4, false},
    {"Position", 0, true},
    {"Position", 1, true},
    {"Position", 2, false},
    {"Position", 5, false},
    {"Position", -1, false},
    {"TextColor", 0, true},
    {"TextColor", 0x00FFFFFF, true},
    {"TextColor", 0x01000000, false},
    {"TextColor", INT_MIN, false},
    {"TextColor", -1, false},
    {"Margin", INT_MAX, false},
    {"FontHeight", INT_MIN, false},
};

// Each case starts from a fresh valid record and changes one field, so the verdict hangs on that
// field alone. The size stays as InitSettings set it, which is why both checks must agree.
TEST(SettingsRangesTest, EachNumberIsHeldToWhatTheEditorsOffer) {
  for (const NumberCase& c : kNumberCases) {
    SCOPED_TRACE(testing::Message() << c.field << " " << c.value);
    SubtitleSettings settings = Defaults();
    FieldOf(settings, c.field) = c.value;
    EXPECT_EQ(IsValidSettings(settings), c.valid);
    EXPECT_EQ(HasValidFields(settings), c.valid);
  }
}

TEST(SettingsRangesTest, EveryAlphaTheOpacityListWritesIsValid) {
  for (int item = -1; item < 10; ++item) {
    SubtitleSettings settings = Defaults();
    // Multiplying before dividing matters in integers: item 0 gives 25, item 4 gives 127 and item
    // 9 gives exactly 255, while 255 / 10 taken first would end at 250. Item -1 gives 0, the lower
    // limit.
    settings.Alpha = (item + 1) * 255 / 10;
    EXPECT_TRUE(IsValidSettings(settings)) << settings.Alpha;
  }
}

TEST(SettingsRangesTest, TheNameNeedsAFaceAndATerminatorInTheField) {
  SubtitleSettings settings = Defaults();
  EXPECT_TRUE(IsValidSettings(settings));

  // 31 characters and the terminator fill the 32 units exactly, the longest name the field can
  // hold.
  SetFontName(settings, T(std::string(31, 'a')));
  EXPECT_TRUE(IsValidSettings(settings));
  SetFontName(settings, T(""));
  EXPECT_FALSE(IsValidFontName(settings));
  // Overwrites every unit, the terminator included, so the check must stop at the end of the field
  // and refuse the name. A NUL in the last unit alone then makes it valid again.
  for (TextUnit& unit : settings.FontName) unit = u'a';
  EXPECT_FALSE(IsValidFontName(settings));
  settings.FontName[kFontNameUnits - 1] = 0;
  EXPECT_TRUE(IsValidFontName(settings));
}

TEST(SettingsRangesTest, TheRecordSizeIsPartOfTheInterfaceCheckOnly) {
  SubtitleSettings settings = Defaults();
  // The right size is 100, so 99 and 101 are its nearest neighbours. HasValidFields has to pass
  // all four, since it judges the fields without the size.
  for (std::uint32_t size : {0u, 99u, 101u, 0xFFFFFFFFu}) {
    settings.cbSize = size;
    EXPECT_FALSE(IsValidSettings(settings)) << size;
    EXPECT_TRUE(HasValidFields(settings)) << size;
  }
}

TEST(SettingsRangesTest, ResetTouchesOnlyTheFieldsOutOfRange) {
  const SubtitleSettings defaults = Defaults();
  SubtitleSettings wild;
  // 0x7F rather than 0xFF keeps each number positive: 0x7F7F7F7F is 2139062143, beyond every upper
  // limit, so this half tests the upper bounds.
  std::memset(&wild, 0x7F, sizeof(wild));  // no terminator, every number huge
  ResetInvalidFields(wild, defaults);
  SubtitleSettings expected = defaults;
  expected.cbSize = 0x7F7F7F7F;  // not a stored field
  EXPECT_TRUE(SameRecord(wild, expected));

  SubtitleSettings mixed = defaults;
  SetFontName(mixed, T("Arial"));
  mixed.Margin = 77;
  mixed.FontHeight = 100000;
  // Position 0 is in range but is not the default of 1, so a reset that went too far would show.
  // Of the four edits only FontHeight may change back.
  mixed.Position = 0;
  ResetInvalidFields(mixed, defaults);
  EXPECT_EQ(Utf8(FontNameOf(mixed)), "Arial");
  EXPECT_EQ(mixed.Margin, 77);
  EXPECT_EQ(mixed.FontHeight, 50);
  EXPECT_EQ(mixed.Position, 0);
}

// A store as bytes by name, as the registry would hand them over.
struct StoredBytes {
  std::uint32_t type;
  std::string bytes;
};
using Store = std::map<std::u16string, StoredBytes>;

std::u16string NameOf(const TextUnit* name) {
  std::u16string out;
  while (*name) out += static_cast<char16_t>(*name++);
  return out;
}

// The reader keeps a reference to the store, and the values it hands out point into the store's
// own strings. The store must therefore outlive the reader and stay unchanged while a value is in
// use. An absent name returns false and leaves `value` untouched.
StoredValueReader ReaderOf(const Store& store) {
  return [&store](const TextUnit* name, StoredValue& value) {
    const auto found = store.find(NameOf(name));
    if (found == store.end()) return false;
    value = StoredValue{found->second.type,
                        reinterpret_cast<const std::uint8_t*>(found->second.bytes.data()),
                        found->second.bytes.size()};
    return true;
  };
}

// Lowest byte first, as the registry keeps a REG_DWORD: 80 becomes 50 00 00 00 in hex. The braced
// list keeps the zero bytes, where a C string would end at the first.
std::string Dword(std::uint32_t v) {
  return std::string{static_cast<char>(v), static_cast<char>(v >> 8), static_cast<char>(v >> 16),
                     static_cast<char>(v >> 24)};
}

// UTF-16LE bytes of ASCII text, with `terminators` NUL units after it.
std::string Utf16(const std::string& ascii, int terminators = 1) {
  std::string bytes;
  // Appending a braced list keeps the zero high byte. "80" with one terminator comes to six bytes:
  // 38 00 30 00 00 00.
  for (char c : ascii) bytes += {c, '\0'};
  for (int i = 0; i < terminators; ++i) bytes += std::string(2, '\0');
  return bytes;
}

TEST(StoredSettingsTest, NumbersAreTakenAsInRangeFourByteDwordsOnly) {
  struct Case {
    const char* label;
    StoredBytes stored;
    std::int32_t expected;  // of Margin, whose default is 30
  };
  // The accepted values all differ from 30, so a result of 30 can only mean that the stored value
  // was refused. 0xFFFFFFEC is -20 as a signed number.
  const Case cases[] = {
      {"in range", {kStoredDword, Dword(80)}, 80},
      {"lowest", {kStoredDword, Dword(0)}, 0},
      {"highest", {kStoredDword, Dword(500)}, 500},
      {"above", {kStoredDword, Dword(501)}, 30},
      {"negative", {kStoredDword, Dword(0xFFFFFFEC)}, 30},
      {"string", {kStoredString, Utf16("80")}, 30},
      {"three bytes", {kStoredDword, Dword(80).substr(0, 3)}, 30},
      {"five bytes", {kStoredDword, Dword(80) + '\0'}, 30},
      {"no bytes", {kStoredDword, ""}, 30},
      {"binary", {3, Dword(80)}, 30},
      {"big-endian dword", {5, Dword(80)}, 30},
      {"qword", {11, Dword(80) + Dword(0)}, 30},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const Store store = {{u"Margin", c.stored}};
    SubtitleSettings settings = Defaults();
    OverlayStoredSettings(settings, Defaults(), ReaderOf(store));
    EXPECT_EQ(settings.Margin, c.expected);
  }
}

TEST(StoredSettingsTest, TheNameIsTakenOnlyWhenItFitsTheFieldAndNamesAFace) {
  struct Case {
    const char* label;
    StoredBytes stored;
    const char* expected;  // nullptr: the held face stays
  };
  // The limit is the field's 64 bytes with the terminator counted: 31 characters take 64, 32 take
  // 66. A NUL inside the data ends the name, so "Arial", NUL, "xyz" gives "Arial", but a NUL in
  // front leaves no name at all.
  const Case cases[] = {
      {"plain", {kStoredString, Utf16("Arial")}, "Arial"},
      {"31 characters",
       {kStoredString, Utf16(std::string(31, 'a'))},
       "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"},
      {"32 characters", {kStoredString, Utf16(std::string(32, 'a'))}, nullptr},
      {"unterminated", {kStoredString, Utf16("Arial", 0)}, nullptr},
      {"expandable, not expanded", {kStoredExpandString, Utf16("%X%")}, "%X%"},
      {"text after the NUL", {kStoredString, Utf16("Arial") + Utf16("xyz")}, "Arial"},
      {"odd length", {kStoredString, Utf16("Arial") + "x"}, nullptr},
      {"just the terminator", {kStoredString, Utf16("")}, nullptr},
      {"NUL first", {kStoredString, Utf16("") + Utf16("Arial")}, nullptr},
      {"no bytes", {kStoredString, ""}, nullptr},
      {"binary", {3, Utf16("Arial")}, nullptr},
      {"multi-string", {7, Utf16("Arial", 2)}, nullptr},
      {"dword", {kStoredDword, Dword(0x41)}, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const Store store = {{u"FontName", c.stored}};
    SubtitleSettings settings = Defaults();
    // Differs from the "Tahoma" of the defaults, so the test can tell a kept face from one that
    // was reset.
    SetFontName(settings, T("Held Face"));
    OverlayStoredSettings(settings, Defaults(), ReaderOf(store));
    EXPECT_EQ(Utf8(FontNameOf(settings)), c.expected ? c.expected : "Held Face");
    // The rest of the field holds no leftovers.
    const std::size_t length = FontNameOf(settings).size();
    // "Held Face" is longer than "Arial": copying just the new name and its terminator would leave
    // "ace" in units 6 to 8.
    for (std::size_t i = length; i < kFontNameUnits; ++i) EXPECT_EQ(settings.FontName[i], 0);
  }
}

TEST(StoredSettingsTest, AnOutOfRangeHeldValueWithoutAStoredOneGetsTheDefault) {
  SubtitleSettings settings = Defaults();
  settings.FontHeight = 100000;  // e.g. handed in before the store was read
  settings.TextStyle = 2;
  const Store store = {{u"Margin", {kStoredDword, Dword(80)}}};
  // Shows the order of choice for each field: a usable stored value (Margin 80), else the held
  // value if in range (TextStyle 2), else the default (FontHeight 50).
  OverlayStoredSettings(settings, Defaults(), ReaderOf(store));
  EXPECT_EQ(settings.FontHeight, 50);
  EXPECT_EQ(settings.TextStyle, 2);
  EXPECT_EQ(settings.Margin, 80);
  EXPECT_TRUE(IsValidSettings(settings));
}

TEST(StoredSettingsTest, SavedValuesLoadBackOverAnyRecord) {
  // Every field below is given a value other than its default, so one that is not saved or not
  // loaded cannot pass unnoticed.
  SubtitleSettings saved = Defaults();
  SetFontName(saved, T("WenQuanYi Micro Hei"));
  saved.FontStyle = 3;
  saved.FontHeight = 500;
  saved.TextColor = 0x00345678;
  saved.TextStyle = 0;
  saved.Alpha = 0;
  saved.FadeMode = 1;
  saved.Position = 0;
  saved.Margin = 0;
  Store store;
  std::vector<std::u16string> order;
  // The bytes are copied inside the callback, so nothing here depends on `value.data` staying
  // valid after it returns. The order goes into a vector because the map sorts by name.
  ForEachStoredValue(saved, [&](const TextUnit* name, const StoredValue& value) {
    order.push_back(NameOf(name));
    store[NameOf(name)] = {value.type,
                           std::string(reinterpret_cast<const char*>(value.data), value.size)};
  });
  const std::vector<std::u16string> expectedOrder = {u"FontName",  u"FontStyle", u"FontHeight",
                                                     u"TextColor", u"TextStyle", u"Alpha",
                                                     u"FadeMode",  u"Position",  u"Margin"};
  EXPECT_EQ(order, expectedOrder);
  EXPECT_EQ(store[u"FontName"].bytes, Utf16("WenQuanYi Micro Hei"));
  EXPECT_EQ(store[u"TextColor"].bytes, Dword(0x00345678));

  SubtitleSettings loaded;
  std::memset(&loaded, 0x7F, sizeof(loaded));
  // The size is not among the stored values, so it is set by hand; SameRecord would otherwise fail
  // on it. The other fields start out of range, so none can match by being left alone.
  loaded.cbSize = kSubtitleSettingsSize;
  OverlayStoredSettings(loaded, Defaults(), ReaderOf(store));
  EXPECT_TRUE(SameRecord(loaded, saved));
}

}  // namespace
}  // namespace zorvi
