// The settings store against the real registry of the test prefix, under a key
// of the test's own that is deleted afterwards.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>

#include "render/settings_ranges.h"
#include "render/win32/settings_store.h"
#include "render/subtitle_settings.h"
#include "render/win32/text_layout.h"
#include "tests/support/scoped_settings_key.h"
#include "tests/support/test_files.h"

namespace zorvi {
namespace {

using test::T;
using test::Utf8;

// The face GDI's font mapper realises for the status-bar font as the system
// reports it with today's full structure: an alias comes out as what it
// stands for, by a route of GDI's own rather than the substitutes key.
Text RealisedStatusFace() {
  NONCLIENTMETRICSW metrics = {};
  metrics.cbSize = sizeof(metrics);
  if (!SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof(metrics), &metrics, 0)) return {};
  HFONT font = CreateFontIndirectW(&metrics.lfStatusFont);
  HDC screen = GetDC(nullptr);
  wchar_t face[LF_FACESIZE] = {};
  if (font != nullptr && screen != nullptr) {
    HGDIOBJ old = SelectObject(screen, font);
    GetTextFaceW(screen, LF_FACESIZE, face);
    SelectObject(screen, old);
  }
  if (screen != nullptr) ReleaseDC(nullptr, screen);
  if (font != nullptr) DeleteObject(font);
  return face;
}

SubtitleSettings Defaults() {
  SubtitleSettings settings;
  std::memset(&settings, 0xCD, sizeof(settings));
  InitSettings(settings);
  return settings;
}

bool SameRecord(const SubtitleSettings& a, const SubtitleSettings& b) {
  return std::memcmp(&a, &b, sizeof(a)) == 0;
}

class SettingsStoreTest : public ::testing::Test {
 protected:
  test::CScopedSettingsKey key_{L"Settings"};

  void PutValue(const wchar_t* name, DWORD type, const void* data, DWORD size) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, OptionsPath().c_str(), 0, nullptr, 0, KEY_WRITE,
                              nullptr, &key, nullptr),
              ERROR_SUCCESS);
    EXPECT_EQ(RegSetValueExW(key, name, 0, type, static_cast<const BYTE*>(data), size),
              ERROR_SUCCESS);
    RegCloseKey(key);
  }
  void PutDword(const wchar_t* name, DWORD value) {
    PutValue(name, REG_DWORD, &value, sizeof(value));
  }

  // Every value under the options key: name to (type, size).
  std::map<std::wstring, std::pair<DWORD, DWORD>> StoredValues() {
    std::map<std::wstring, std::pair<DWORD, DWORD>> values;
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, OptionsPath().c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
      return values;
    for (DWORD i = 0;; ++i) {
      wchar_t name[256];
      DWORD nameUnits = 256, type = 0, size = 0;
      if (RegEnumValueW(key, i, name, &nameUnits, nullptr, &type, nullptr, &size) != ERROR_SUCCESS)
        break;
      values[name] = {type, size};
    }
    RegCloseKey(key);
    return values;
  }

  std::wstring OptionsPath() const { return key_.Base() + L"\\Options"; }

  static std::int32_t& StoredField(SubtitleSettings& s, const std::wstring& name) {
    const std::map<std::wstring, std::int32_t*> fields = {
        {L"FontStyle", &s.FontStyle},
        {L"FontHeight", &s.FontHeight},
        {L"TextColor", reinterpret_cast<std::int32_t*>(&s.TextColor)},
        {L"TextStyle", &s.TextStyle},
        {L"Alpha", &s.Alpha},
        {L"FadeMode", &s.FadeMode},
        {L"Position", &s.Position},
        {L"Margin", &s.Margin}};
    return *fields.at(name);
  }
};

TEST_F(SettingsStoreTest, FreshUserGetsTheDefaults) {
  SubtitleSettings settings = Defaults();
  LoadSettings(settings);

  // An alias (Wine reports "MS Shell Dlg" at times) comes as its substitute;
  // one GDI+ cannot draw with (SimSun while a Chinese-locale process sets up
  // Wine's fonts) gives way to an installed common face.
  // GDI's own mapping of the status font is the oracle, but on a prefix whose
  // fonts Wine is still taking in it can name a fallback face (DejaVu Sans)
  // while the registry already says Tahoma: either way the face is one GDI+
  // draws with.
  const Text realised = RealisedStatusFace();
  EXPECT_FALSE(realised.empty());
  const std::string face = Utf8(FontNameOf(settings));
  EXPECT_TRUE(CTextLayout(FontNameOf(settings), 24.0f, 0).HasFont()) << face;
  EXPECT_TRUE(face == Utf8(realised) || face == "Microsoft YaHei" || face == "SimHei" ||
              face == "Tahoma" || face == "Arial")
      << face << " for the realised " << Utf8(realised);
  EXPECT_EQ(settings.cbSize, 100u);
  EXPECT_EQ(settings.FontStyle, 0);
  EXPECT_EQ(settings.FontHeight, 50);
  EXPECT_EQ(settings.TextColor, 0x00FFFFFFu);
  EXPECT_EQ(settings.TextStyle, 1);
  EXPECT_EQ(settings.Alpha, 255);
  EXPECT_EQ(settings.FadeMode, 3);
  EXPECT_EQ(settings.Position, 1);
  EXPECT_EQ(settings.Margin, 30);
  // The unused tail of the name is zeroed, not left over from before.
  const std::size_t length = FontNameOf(settings).size();
  for (std::size_t i = length; i < kFontNameUnits; ++i) EXPECT_EQ(settings.FontName[i], 0);
}

TEST_F(SettingsStoreTest, ResetLeavesTheSizeAlone) {
  SubtitleSettings settings = Defaults();
  settings.cbSize = 7;
  settings.Margin = 99;
  ResetSettings(settings);
  EXPECT_EQ(settings.cbSize, 7u);
  EXPECT_EQ(settings.Margin, 30);
}

TEST_F(SettingsStoreTest, OneStoredValueOverlaysTheDefaults) {
  PutDword(L"Margin", 80);
  SubtitleSettings expected = Defaults();
  expected.Margin = 80;

  SubtitleSettings settings = Defaults();
  LoadSettings(settings);
  EXPECT_TRUE(SameRecord(settings, expected));
}

// The harm this guards against: a FontHeight of 100000 made every two-line
// entry a 10802 x 10800 image, 25 s and 1.1 GB to draw, on every playback.
TEST_F(SettingsStoreTest, OutOfRangeNumbersFallBackToTheirDefaults) {
  struct Case {
    const wchar_t* name;
    DWORD stored;
    bool taken;
  };
  const Case cases[] = {
      {L"FontHeight", 100000, false},
      {L"FontHeight", 1, false},
      {L"FontHeight", 4, false},
      {L"FontHeight", 5, true},
      {L"FontHeight", 500, true},
      {L"FontHeight", 501, false},
      {L"Margin", static_cast<DWORD>(-20), false},
      {L"Margin", 0, true},
      {L"Margin", 500, true},
      {L"Margin", 501, false},
      {L"TextColor", 0xFF123456, false},
      {L"TextColor", 0x00123456, true},
      {L"Alpha", 256, false},
      {L"Alpha", 0, true},
      {L"TextStyle", 7, false},
      {L"TextStyle", 2, true},
      {L"Position", 5, false},
      {L"Position", 0, true},
      {L"FadeMode", 4, false},
      {L"FadeMode", 0, true},
      {L"FontStyle", 4, false},
      {L"FontStyle", 3, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << Utf8(c.name) << " " << static_cast<std::int32_t>(c.stored));
    PutDword(L"Margin", 80);  // a neighbour that is in range stays taken
    PutDword(c.name, c.stored);
    SubtitleSettings expected = Defaults();
    if (std::wstring(c.name) != L"Margin") expected.Margin = 80;
    if (c.taken) StoredField(expected, c.name) = static_cast<std::int32_t>(c.stored);

    SubtitleSettings settings = Defaults();
    LoadSettings(settings);
    EXPECT_TRUE(SameRecord(settings, expected));
    EXPECT_TRUE(IsValidSettings(settings));
    RegDeleteTreeW(HKEY_CURRENT_USER, OptionsPath().c_str());
  }
}

TEST_F(SettingsStoreTest, OutOfRangeHeldValuesGetTheirDefaultsEvenWithoutAKey) {
  SubtitleSettings settings = Defaults();
  settings.FontHeight = 100000;
  settings.Position = 5;
  settings.Margin = 77;
  LoadSettings(settings);
  EXPECT_EQ(settings.FontHeight, 50);
  EXPECT_EQ(settings.Position, 1);
  EXPECT_EQ(settings.Margin, 77);
}

struct RawValue {
  const char* label;
  const wchar_t* name;
  DWORD type;
  std::string bytes;
  const char* expectedFace;  // nullptr: the default face stays
};

// The bytes of a terminated UTF-16 string. (An unterminated one cannot be
// tested portably: Wine's registry hands it back with a terminator added.)
std::string Utf16Bytes(const std::wstring& text) {
  return std::string(reinterpret_cast<const char*>(text.c_str()),
                     (text.size() + 1) * sizeof(wchar_t));
}

TEST_F(SettingsStoreTest, FontNameIsTakenOnlyWhenItFitsTheField) {
  const std::wstring face31(31, L'a');
  const RawValue cases[] = {
      {"31 characters", L"FontName", REG_SZ, Utf16Bytes(face31), "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"},
      {"32 characters", L"FontName", REG_SZ, Utf16Bytes(std::wstring(32, L'a')), nullptr},
      {"40 characters", L"FontName", REG_SZ, Utf16Bytes(std::wstring(40, L'a')), nullptr},
      {"expand string, not expanded", L"FontName", REG_EXPAND_SZ, Utf16Bytes(L"%X%"), "%X%"},
      {"odd byte length", L"FontName", REG_SZ, Utf16Bytes(L"Arial") + "x", nullptr},
      {"binary", L"FontName", REG_BINARY, Utf16Bytes(L"Arial"), nullptr},
      {"dword", L"FontName", REG_DWORD, std::string(4, 'A'), nullptr},
      {"just the terminator", L"FontName", REG_SZ, std::string(2, '\0'), nullptr},
      {"NUL first", L"FontName", REG_SZ, Utf16Bytes(std::wstring(L"\0Arial", 6)), nullptr},
      {"zero bytes", L"FontName", REG_SZ, std::string(), nullptr},
  };
  const Text defaultFace(FontNameOf(Defaults()));
  for (const RawValue& c : cases) {
    SCOPED_TRACE(c.label);
    PutValue(c.name, c.type, c.bytes.data(), static_cast<DWORD>(c.bytes.size()));
    SubtitleSettings settings = Defaults();
    LoadSettings(settings);
    EXPECT_EQ(Utf8(FontNameOf(settings)), c.expectedFace ? c.expectedFace : Utf8(defaultFace));
    EXPECT_EQ(settings.FontStyle, 0);  // a neighbour of the name is untouched
  }
}

TEST_F(SettingsStoreTest, NumbersAreTakenOnlyAsFourByteDwords) {
  struct Case {
    const char* label;
    DWORD type;
    std::string bytes;
  };
  const Case cases[] = {
      {"string", REG_SZ, Utf16Bytes(L"128")},
      {"two-byte dword", REG_DWORD, std::string("\x80\x00", 2)},
      {"qword", REG_QWORD, std::string("\x80\0\0\0\0\0\0\0", 8)},
      {"binary", REG_BINARY, std::string("\x80\0\0\0", 4)},
      {"big-endian dword", REG_DWORD_BIG_ENDIAN, std::string("\0\0\0\x80", 4)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    PutValue(L"Alpha", c.type, c.bytes.data(), static_cast<DWORD>(c.bytes.size()));
    SubtitleSettings settings = Defaults();
    LoadSettings(settings);
    EXPECT_EQ(settings.Alpha, 255);
  }
}

TEST_F(SettingsStoreTest, SaveThenLoadGivesBackEveryField) {
  SubtitleSettings saved = Defaults();
  SetFontName(saved, T("WenQuanYi Micro Hei"));
  saved.FontStyle = 3;
  saved.FontHeight = 123;
  saved.TextColor = 0x00345678;
  saved.TextStyle = 2;
  saved.Alpha = 153;
  saved.FadeMode = 1;
  saved.Position = 0;
  saved.Margin = 250;
  SaveSettings(saved);

  SubtitleSettings loaded = Defaults();
  LoadSettings(loaded);
  EXPECT_TRUE(SameRecord(loaded, saved));

  const auto values = StoredValues();
  const std::map<std::wstring, std::pair<DWORD, DWORD>> expected = {
      {L"FontName", {REG_SZ, 40}},     {L"FontStyle", {REG_DWORD, 4}},
      {L"FontHeight", {REG_DWORD, 4}}, {L"TextColor", {REG_DWORD, 4}},
      {L"TextStyle", {REG_DWORD, 4}},  {L"Alpha", {REG_DWORD, 4}},
      {L"FadeMode", {REG_DWORD, 4}},   {L"Position", {REG_DWORD, 4}},
      {L"Margin", {REG_DWORD, 4}},
  };
  EXPECT_EQ(values, expected);  // and so no cbSize
}

TEST_F(SettingsStoreTest, UnterminatedNameIsStoredCutToTheField) {
  SubtitleSettings saved = Defaults();
  for (TextUnit& unit : saved.FontName) unit = L'b';
  SaveSettings(saved);
  EXPECT_EQ(StoredValues()[L"FontName"], std::make_pair(DWORD{REG_SZ}, DWORD{64}));

  SubtitleSettings loaded = Defaults();
  LoadSettings(loaded);
  EXPECT_EQ(Utf8(FontNameOf(loaded)), std::string(31, 'b'));
  EXPECT_EQ(loaded.FontStyle, saved.FontStyle);
}

TEST_F(SettingsStoreTest, MissingKeyLeavesTheRecordAsItWas) {
  SubtitleSettings settings = Defaults();
  SetFontName(settings, T("Arial"));
  settings.Margin = 77;
  const SubtitleSettings before = settings;
  LoadSettings(settings);
  EXPECT_TRUE(SameRecord(settings, before));
}

}  // namespace
}  // namespace zorvi
