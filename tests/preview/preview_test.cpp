// The preview tool's command line and its mixer-style blending.
#include <gtest/gtest.h>

#include <vector>

#include "tests/support/test_files.h"
#include "tools/preview/frame_blend.h"
#include "tools/preview/preview_options.h"

namespace zorvi {
namespace {

using test::T;

// The list holds no program name: the parser's input starts with the first real argument.
std::vector<Text> Arguments(std::initializer_list<const char*> utf8) {
  std::vector<Text> arguments;
  for (const char* a : utf8) arguments.push_back(T(a));
  return arguments;
}

TEST(PreviewTimeTest, AcceptsTheUsualSpellings) {
  struct Case {
    const char* text;
    std::uint32_t ms;
  };
  // A lone number is seconds, and colons add minutes and hours in front. The last two rows are the
  // largest 32-bit value: 1193 * 3600000 + 2 * 60000 + 47295 = 4294967295.
  const Case cases[] = {
      {"0", 0},
      {"90", 90000},
      {"1.5", 1500},
      {"1,25", 1250},
      {"1:30", 90000},
      {"0:01:30.5", 90500},
      {"00:00:22,000", 22000},
      {"1:00:00.0001", 3600000},
      {"1500ms", 1500},
      {"4294967295ms", 4294967295u},
      {"1193:02:47.295", 4294967295u},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // The start value is not zero, so the row "0" proves that the result is written.
    std::uint32_t ms = 7;
    ASSERT_TRUE(ParseTimeMs(T(c.text), ms));
    EXPECT_EQ(ms, c.ms);
  }
}

TEST(PreviewTimeTest, RefusesEverythingElse) {
  // After a colon, minutes and seconds must stay below 60, though a lone "90" is accepted. The two
  // times one millisecond past the 32-bit limit must fail instead of wrapping to 0.
  for (const char* text :
       {"", "ms", "-1", "1:", ":30", "1:60", "1:60:00", "1:2:3:4", "1.", ".5", "1.2.3", "12s", " 5",
        "4294967296ms", "1193:02:47.296", "1e3", "99999999999"}) {
    SCOPED_TRACE(text);
    std::uint32_t ms = 7;
    EXPECT_FALSE(ParseTimeMs(T(text), ms));
  }
}

TEST(PreviewTimeTest, FormatsAsHoursMinutesSecondsMilliseconds) {
  // Hours are not padded, the other fields are: 3723004 is 3600000 + 2 * 60000 + 3 * 1000 + 4.
  EXPECT_EQ(FormatTimeMs(0), "0:00:00.000");
  EXPECT_EQ(FormatTimeMs(22000), "0:00:22.000");
  EXPECT_EQ(FormatTimeMs(3723004), "1:02:03.004");
}

TEST(PreviewOptionsTest, ColoursAreWrittenRedFirstAndStoredRedLowest) {
  std::uint32_t colour = 0;
  // Red FF lands in the lowest byte, green 80 in the next and blue 00 above them. The "#" may be
  // left out and the digits may be small letters.
  ASSERT_TRUE(ParseColour(T("#FF8000"), colour));
  EXPECT_EQ(colour, 0x000080FFu);
  ASSERT_TRUE(ParseColour(T("00ff7f"), colour));
  EXPECT_EQ(colour, 0x007FFF00u);
  for (const char* bad : {"", "#", "#12345", "#1234567", "#GG0000", "red"})
    EXPECT_FALSE(ParseColour(T(bad), colour)) << bad;
}

TEST(PreviewOptionsTest, ReadsEveryOption) {
  PreviewOptions options;
  std::string error;
  // A value may follow its option as the next argument or after "=", as in "--height=80". The time
  // "1:02.5" is 60000 + 2500 = 62500 ms.
  ASSERT_TRUE(
      ParsePreviewArguments(Arguments({"subs.srt",    "1:02.5",    "-o",      "out.png",
                                       "--size",      "1920x1080", "--font",  "WenQuanYi Micro Hei",
                                       "--height=80", "--colour",  "#FFD700", "--effect",
                                       "shadow",      "--opacity", "128",     "--position",
                                       "top",         "--margin",  "0",       "--background",
                                       "#102030"}),
                            options, error))
      << error;
  EXPECT_EQ(options.subtitlePath, T("subs.srt"));
  EXPECT_EQ(options.timeMs, 62500u);
  EXPECT_EQ(options.outputPath, T("out.png"));
  EXPECT_EQ(options.videoWidth, 1920);
  EXPECT_EQ(options.videoHeight, 1080);
  EXPECT_EQ(options.fontName, T("WenQuanYi Micro Hei"));
  EXPECT_EQ(options.fontHeight, 80);
  EXPECT_EQ(options.textColor, 0x0000D7FFu);
  EXPECT_EQ(options.textStyle, 2);
  EXPECT_EQ(options.alpha, 128);
  EXPECT_EQ(options.position, 0);
  EXPECT_EQ(options.margin, 0);
  EXPECT_EQ(options.backgroundColour, 0x00302010u);
  EXPECT_FALSE(options.backgroundPath);
}

TEST(PreviewOptionsTest, LeavesUnsetOverridesToTheStoredSettings) {
  PreviewOptions options;
  std::string error;
  ASSERT_TRUE(ParsePreviewArguments(Arguments({"a.srt", "5", "-o", "a.png"}), options, error));
  EXPECT_EQ(options.videoWidth, 1280);
  EXPECT_EQ(options.videoHeight, 720);
  // None of these may hold a value when the command line does not give one, or it would replace
  // the stored setting. The video size is different: it has a default of its own, 1280 x 720.
  EXPECT_FALSE(options.fontName || options.fontHeight || options.textColor || options.textStyle ||
               options.alpha || options.position || options.margin);
}

TEST(PreviewOptionsTest, BackgroundIsAColourOrAPicture) {
  PreviewOptions options;
  std::string error;
  ASSERT_TRUE(ParsePreviewArguments(
      Arguments({"a.srt", "5", "-o", "a.png", "--background", "street.jpg"}), options, error));
  // Text without a leading "#" is taken as a file name. A malformed colour such as "#12" is an
  // error instead, as the table below shows, and does not fall back to a path.
  EXPECT_EQ(options.backgroundPath, T("street.jpg"));
}

TEST(PreviewOptionsTest, SaysWhatIsWrong) {
  struct Case {
    // Each list refers to an array that lives as long as `cases`, so a Case copied out of this
    // test would be left with a dangling list.
    std::initializer_list<const char*> arguments;
    const char* message;
  };
  // The order of the checks shows in the first two rows: the missing subtitle file or time is
  // reported although the output file is missing too. The last two rows pass a name outside ASCII
  // through unchanged but turn a line break into "?".
  const Case cases[] = {
      {{}, "expected a subtitle file and a time"},
      {{"a.srt"}, "expected a subtitle file and a time"},
      {{"a.srt", "5", "extra", "-o", "x.png"}, "unexpected argument 'extra'"},
      {{"a.srt", "soon", "-o", "x.png"}, "bad time 'soon'"},
      {{"a.srt", "5"}, "no output file"},
      {{"a.srt", "5", "-o"}, "option -o needs a value"},
      {{"a.srt", "5", "-o", "x.png", "--size", "1280"}, "bad value '1280' for --size"},
      {{"a.srt", "5", "-o", "x.png", "--size", "1x720"}, "bad value '1x720' for --size"},
      {{"a.srt", "5", "-o", "x.png", "--size", "9000x720"}, "bad value '9000x720'"},
      {{"a.srt", "5", "-o", "x.png", "--colour", "blue"}, "bad value 'blue' for --colour"},
      {{"a.srt", "5", "-o", "x.png", "--height", "4"}, "bad value '4' for --height"},
      {{"a.srt", "5", "-o", "x.png", "--opacity", "256"}, "bad value '256' for --opacity"},
      {{"a.srt", "5", "-o", "x.png", "--effect", "glow"}, "bad value 'glow' for --effect"},
      {{"a.srt", "5", "-o", "x.png", "--position", "left"}, "bad value 'left' for --position"},
      {{"a.srt", "5", "-o", "x.png", "--margin", "-1"}, "bad value '-1' for --margin"},
      {{"a.srt", "5", "-o", "x.png", "--font", ""}, "bad value '' for --font"},
      {{"a.srt", "5", "-o", "x.png", "--background", "#12"}, "bad value '#12'"},
      {{"a.srt", "5", "-o", "x.png", "--frobnicate", "1"}, "unknown option --frobnicate"},
      {{"a.srt", "5", "-o", "x.png", "--größe", "1"}, "unknown option --größe"},
      {{"a.srt", "5", "-o", "x.png", "--effect", "gl\now"}, "bad value 'gl?ow' for --effect"},
  };
  for (const Case& c : cases) {
    PreviewOptions options;
    std::string error;
    EXPECT_FALSE(ParsePreviewArguments(Arguments(c.arguments), options, error)) << c.message;
    // The expected text need only occur somewhere in the error, so some rows can leave out the
    // option's name.
    EXPECT_NE(error.find(c.message), std::string::npos) << error;
    EXPECT_EQ(error.find('\n'), std::string::npos) << error;
  }
}

TEST(PreviewOptionsTest, DoubleDashEndsTheOptions) {
  PreviewOptions options;
  std::string error;
  // The subtitle's name starts with a dash and is taken as a plain argument only because of the
  // "--" before it.
  ASSERT_TRUE(
      ParsePreviewArguments(Arguments({"-o", "x.png", "--", "-odd.srt", "5"}), options, error))
      << error;
  EXPECT_EQ(options.subtitlePath, T("-odd.srt"));
}

TEST(PreviewOptionsTest, HelpNeedsNothingElse) {
  PreviewOptions options;
  std::string error;
  // Success here does not mean that a subtitle, a time or an output file was given, so a caller
  // has to look at `showHelp` before it uses them.
  ASSERT_TRUE(ParsePreviewArguments(Arguments({"--help"}), options, error));
  EXPECT_TRUE(options.showHelp);
}

TEST(FrameBlendTest, AyuvComesBackAsTheColourItWasMadeFrom) {
  // The composer's conversions of white, black, the effect colour and the primaries.
  struct Case {
    std::uint8_t y, u, v;
    Rgb rgb;
  };
  // Luma runs over the full range and 128 means no colour. With the usual BT.601 factors the red
  // row gives 76 + 1.402 * 127 = 254, while red in the green row comes to 149 - 1.402 * 107 = -1
  // and must be held at 0, as a byte would wrap to 255.
  const Case cases[] = {
      {254, 128, 128, {254, 254, 254}}, {0, 128, 128, {0, 0, 0}},   {1, 128, 128, {1, 1, 1}},
      {76, 85, 255, {254, 0, 0}},       {149, 43, 21, {0, 255, 0}}, {29, 255, 107, {0, 0, 254}},
  };
  for (const Case& c : cases) {
    const Rgb rgb = AyuvToRgb(c.y, c.u, c.v);
    EXPECT_NEAR(rgb.red, c.rgb.red, 1) << int(c.y);
    EXPECT_NEAR(rgb.green, c.rgb.green, 1) << int(c.y);
    EXPECT_NEAR(rgb.blue, c.rgb.blue, 1) << int(c.y);
  }
}

// The AYUV bytes lie in memory as V, U, Y, A. The arguments after the frame are its stride in
// bytes, width and height, then whether it is AYUV; the picture is changed in place.
TEST(FrameBlendTest, BlendsEachPixelOverThePicture) {
  // Two pixels: transparent, then white at the composer's top opacity.
  const std::uint8_t ayuv[] = {128, 128, 254, 0, 128, 128, 254, 239};
  const std::uint8_t argb[] = {0, 0, 255, 0, 255, 255, 255, 128};  // B, G, R, A
  const std::uint8_t under[] = {40, 30, 20, 255, 40, 30, 20, 255};
  std::vector<std::uint8_t> picture(under, under + 8);
  BlendOverlayFrame(ayuv, 8, 2, 1, true, picture.data());
  EXPECT_EQ(std::vector<std::uint8_t>(picture.begin(), picture.begin() + 4),
            std::vector<std::uint8_t>(under, under + 4));
  // Opacity 239 leaves 255 - 239 = 16 parts of the picture: (60706 + 640) / 255 = 240 for blue.
  EXPECT_NEAR(picture[4], (254 * 239 + 40 * 16) / 255, 1);
  EXPECT_NEAR(picture[6], (254 * 239 + 20 * 16) / 255, 1);
  EXPECT_EQ(picture[7], 255);

  picture.assign(under, under + 8);
  BlendOverlayFrame(argb, 8, 2, 1, false, picture.data());
  // Colours are not premultiplied: the pixel has red 255 at opacity 0, and adding it as it stands
  // would change the 20 below.
  EXPECT_EQ(picture[2], 20);  // transparent red leaves the picture
  EXPECT_NEAR(picture[4], (255 * 128 + 40 * 127) / 255, 1);
}

TEST(FrameBlendTest, HonoursTheFrameStride) {
  // Two rows of one pixel, eight bytes apart: the padding must not be read.
  const std::uint8_t frame[] = {128, 128, 254, 255, 9, 9, 9, 9, 128, 128, 0, 255};
  // The picture has no padding of its own, so the second row starts at byte 4 here but at byte 8
  // in the frame. The frame also ends right after its last pixel, at 12 bytes rather than 2 * 8 =
  // 16, and must not be read beyond that.
  std::vector<std::uint8_t> picture(8, 100);
  BlendOverlayFrame(frame, 8, 1, 2, true, picture.data());
  EXPECT_EQ(picture[0], 254);
  EXPECT_EQ(picture[4], 0);
}

}  // namespace
}  // namespace zorvi
