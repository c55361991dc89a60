// Hostile entry texts drawn with random settings from the editors' ranges:
// any UTF-16 units (lone surrogates too), controls, right-to-left runs and
// their marks, stacks of combining marks, lines up to the ceiling of an
// entry's text, many line feeds. Every drawing ends, its image keeps the
// picture's width and the side limit, and the composer puts it into a frame.
// Bounded in rounds and time; the seed is printed first, and
// ZORVI_STRESS_SEED=<seed> runs the same rounds again.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <random>
#include <vector>

#include "render/overlay_composer.h"
#include "render/settings_ranges.h"
#include "render/win32/settings_store.h"
#include "render/win32/subtitle_renderer.h"
#include "subtitle/subtitle_entry.h"
#include "tests/support/scoped_settings_key.h"
#include "tests/support/stress_seed.h"
#include "tests/support/test_files.h"

namespace zorvi {
namespace {

constexpr int kRounds = 400;
constexpr auto kTimeBudget = std::chrono::seconds(6);
// Beyond this on either side nothing is drawn (SubtitleImageSize).
constexpr int kMaxImageSide = 65536;

class CHostileText {
 public:
  explicit CHostileText(std::mt19937& random) : random_(random) {}

  std::size_t Pick(std::size_t n) {
    return std::uniform_int_distribution<std::size_t>(0, n - 1)(random_);
  }
  TextUnit Unit(unsigned low, unsigned high) {
    return static_cast<TextUnit>(std::uniform_int_distribution<unsigned>(low, high)(random_));
  }

  // Mostly a line or two, sometimes up to the ceiling of an entry's text.
  Text Make() {
    const std::size_t length = Pick(6) == 0 ? 1 + Pick(kMaxEntryTextUnits) : 1 + Pick(120);
    Text text;
    while (text.size() < length) AppendPiece(text);
    text.resize(length);
    return text;
  }

 private:
  void AppendPiece(Text& text) {
    switch (Pick(9)) {
      case 0:  // any unit at all, lone surrogates included
        text += Unit(0, 0xFFFF);
        break;
      case 1:  // words
        for (std::size_t i = 1 + Pick(12); i > 0; --i) text += Unit(u'a', u'z');
        text += u' ';
        break;
      case 2:  // CJK
        for (std::size_t i = 1 + Pick(10); i > 0; --i) text += Unit(0x4E00, 0x9FA5);
        break;
      case 3: {  // Hebrew or Arabic among direction marks and embeddings
        static constexpr TextUnit kMarks[] = {0x200E, 0x200F, 0x202A, 0x202B, 0x202C,
                                              0x202D, 0x202E, 0x2066, 0x2067, 0x2069};
        for (std::size_t i = 1 + Pick(10); i > 0; --i)
          text += Pick(2) == 0 ? Unit(0x05D0, 0x05EA) : Unit(0x0621, 0x064A);
        text += kMarks[Pick(std::size(kMarks))];
        break;
      }
      case 4:  // a base with a stack of combining marks
        text += Unit(u'a', u'z');
        for (std::size_t i = 1 + Pick(60); i > 0; --i) text += Unit(0x0300, 0x036F);
        break;
      case 5:  // controls, C0 and C1
        text += Pick(2) == 0 ? Unit(0x0001, 0x001F) : Unit(0x007F, 0x009F);
        break;
      case 6:  // line feeds, sometimes very many
        text.append(Pick(8) == 0 ? 1 + Pick(2000) : 1 + Pick(3), u'\n');
        break;
      case 7: {  // pairs, halves of pairs, joiners and marks of no width
        static constexpr TextUnit kOdd[] = {0xD83D, 0xDE00, 0xDBFF, 0xDC00, 0x200B,
                                            0x200D, 0xFEFF, 0xFFFD, 0xFFFF, 0x00AD};
        text += kOdd[Pick(std::size(kOdd))];
        break;
      }
      default:  // an emoji, whole
        text += static_cast<TextUnit>(0xD83D);
        text += Unit(0xDE00, 0xDE4F);
        break;
    }
  }

  std::mt19937& random_;
};

// Any record the options page could make, in one of the faces at hand or
// in one that is not installed.
SubtitleSettings RandomSettings(CHostileText& pick, std::mt19937& random) {
  SubtitleSettings settings;
  InitSettings(settings);
  static constexpr const char* kFaces[] = {"Tahoma", "WenQuanYi Micro Hei", "No Such Face"};
  SetFontName(settings, test::T(kFaces[pick.Pick(std::size(kFaces))]));
  settings.FontStyle = static_cast<std::int32_t>(pick.Pick(kFontStyleBits + 1));
  // Mostly sizes people use; the whole range too.
  settings.FontHeight = static_cast<std::int32_t>(
      pick.Pick(3) == 0 ? kMinFontHeight + pick.Pick(kMaxFontHeight - kMinFontHeight + 1)
                        : kMinFontHeight + pick.Pick(100));
  settings.TextColor = std::uniform_int_distribution<std::uint32_t>(0, kMaxTextColor)(random);
  settings.TextStyle = static_cast<std::int32_t>(pick.Pick(kMaxTextStyle + 1));
  settings.Alpha = static_cast<std::int32_t>(pick.Pick(kMaxAlpha + 1));
  settings.FadeMode = static_cast<std::int32_t>(pick.Pick(kFadeBoth + 1));
  settings.Position = static_cast<std::int32_t>(pick.Pick(kMaxPosition + 1));
  settings.Margin = static_cast<std::int32_t>(kMinMargin + pick.Pick(kMaxMargin - kMinMargin + 1));
  return settings;
}

TEST(SubtitleRendererStressTest, HostileTextsDrawWithinBounds) {
  test::CScopedSettingsKey key{L"RendererStress"};
  const unsigned seed = test::StressSeed("renderer stress");
  SCOPED_TRACE(testing::Message() << "seed " << seed << " (ZORVI_STRESS_SEED=" << seed
                                  << " repeats these rounds)");
  std::mt19937 random(seed);
  CHostileText pick(random);
  CSubtitleRenderer renderer(StoredSettings());
  CBufferRectCache cache;
  std::vector<std::uint8_t> frame;
  const auto begin = std::chrono::steady_clock::now();
  int rounds = 0;
  int drawn = 0;
  std::size_t largest = 0;
  for (; rounds < kRounds && std::chrono::steady_clock::now() - begin < kTimeBudget; ++rounds) {
    SCOPED_TRACE(testing::Message() << "round " << rounds);
    const SubtitleSettings settings = RandomSettings(pick, random);
    ASSERT_TRUE(IsValidSettings(settings));
    renderer.SetSettings(settings);
    const int width =
        static_cast<int>(pick.Pick(8) == 0 ? 1 + pick.Pick(32) : 64 + pick.Pick(1857));
    const int height =
        static_cast<int>(pick.Pick(8) == 0 ? 1 + pick.Pick(32) : 48 + pick.Pick(1033));
    SubtitleEntry entry;
    entry.text = pick.Make();
    entry.bold = static_cast<std::uint8_t>(pick.Pick(2));
    entry.italic = static_cast<std::uint8_t>(pick.Pick(2));
    entry.colour = pick.Pick(2) == 0 ? kNoColour : static_cast<std::int32_t>(pick.Pick(0x1000000));

    const bool made = renderer.DrawEntry(width, height, entry);
    const SubtitleImageView view = renderer.View();
    ASSERT_EQ(made, view.HasImage());
    if (made) {
      ++drawn;
      const float inset = TextInset(FontPixelSize(height, settings.FontHeight));
      // Text is measured in the picture: lines break at its width where they
      // can (a word wider than a tiny picture stays whole), and what goes
      // below it is not measured. Nothing goes beyond the side limit.
      EXPECT_LE(view.height, height + 2 * inset + 2) << "text of " << entry.text.size() << " units";
      EXPECT_LT(view.width, kMaxImageSide);
      EXPECT_LT(view.height, kMaxImageSide);
      EXPECT_GE(view.width, 4);
      EXPECT_GE(view.height, 2);
      EXPECT_EQ(view.width % 2, 0);
      EXPECT_EQ(view.height % 2, 0);
      EXPECT_EQ(view.stride, std::ptrdiff_t{4} * view.width);
      largest = std::max(largest, static_cast<std::size_t>(view.width) * view.height);
    }
    frame.assign(std::size_t{4} * width * height, 0);
    const long length = ComposeFrame(frame.data(), static_cast<long>(frame.size()), width, height,
                                     pick.Pick(2) == 0, settings.Alpha, true, view, cache);
    EXPECT_TRUE(length == 0 || length == static_cast<long>(frame.size()));
    cache.Clear();
    if (HasFailure()) break;
  }
  std::printf("%d rounds, %d images, largest %zu pixels, %.1f s\n", rounds, drawn, largest,
              std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count());
  EXPECT_GT(rounds, 0);
}

}  // namespace
}  // namespace zorvi
