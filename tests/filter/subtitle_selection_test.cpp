// Which subtitle file the filter loads when the graph starts. Run twice: with
// the user's language English and Chinese (PRC), so the preference shows.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "filter/subtitle_output_pin.h"
#include "platform/platform.h"
#include "render/win32/settings_store.h"
#include "tests/filter/filter_graph_fixture.h"
#include "tests/support/scoped_settings_key.h"
#include "tests/support/shell_icon_keeper.h"
#include "tests/support/test_files.h"

namespace zorvi::test {
namespace {

// The initializer runs during static initialization, so the environment is registered before the
// tests run; googletest takes ownership of it, and nothing here may delete it.
const auto* const kIconKeeper = ::testing::AddGlobalTestEnvironment(new CShellIconKeeper);

class SubtitleSelectionTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(SUCCEEDED(com_.Result())); }
  CScopedSettingsKey key_{L"Selection"};

  // Starts a graph for `media` and returns the first entry's text.
  Text LoadedText(const std::string& media, CFilterGraph** keep = nullptr) {
    FilterGraphOptions options;
    options.source = AudioVideoSource(dir_.PathOf(media));
    // The graph is kept in the fixture, so the pointer handed out through `keep` stays valid until
    // the next call or the end of the test.
    graph_ = std::make_unique<CFilterGraph>(options);
    EXPECT_EQ(graph_->Result(), S_OK);
    EXPECT_EQ(graph_->Pause(), S_OK);
    if (keep) *keep = graph_.get();
    CSubtitleOutputPin* output = graph_->Filter()->SubtitleOutput();
    // The presenter's lock is held while the track is read; the returned text is built before the
    // lock is released. An empty track gives an empty text instead of reading entry 0.
    std::lock_guard<std::mutex> lock(output->Presenter().Lock());
    return output->Presenter().Track().Count() > 0 ? output->Presenter().Track().Entry(0).text
                                                   : Text();
  }

  // Builds a file with one cue from 1 s to 2 s. All calls share one static buffer, so the pointer
  // is good only until the next call: pass it straight on and never hold two.
  static const char* Srt(const char* text) {
    static std::string bytes;
    bytes = std::string("1\n00:00:01,000 --> 00:00:02,000\n") + text + "\n";
    return bytes.c_str();
  }

  // Members are destroyed in reverse order: the graph goes first, while its directory and COM are
  // still there.
  CComScope com_;
  CTempDirectory dir_;
  std::unique_ptr<CFilterGraph> graph_;
};

TEST_F(SubtitleSelectionTest, PrefersTheUsersChineseVariant) {
  dir_.Write("movie.srt", Srt("srt"));
  // The file for the Chinese run is the one listed last, so choosing it cannot be mistaken for
  // simply taking the first.
  dir_.Write("movie.chs.ass",
             "[Events]\nFormat: Layer, Start, End, Style, Text\n"
             "Dialogue: 0,0:00:01.00,0:00:02.00,Default,chs\n");
  dir_.Write("movie.cht.srt", Srt("cht"));
  // Same directory but another base name: it must not appear in the found files.
  dir_.Write("film.srt", Srt("film"));
  CFilterGraph* graph = nullptr;
  const Text text = LoadedText("movie.mkv", &graph);
  // All SRT first, then SSA and ASS, each by name.
  EXPECT_EQ(graph->Filter()->FoundFiles(),
            (std::vector<Text>{dir_.PathOf("movie.cht.srt"), dir_.PathOf("movie.srt"),
                               dir_.PathOf("movie.chs.ass")}));
  // The language as the filter reads it; the Chinese run must really be one.
  const LANGID language = platform::UserLanguageId();
  // When the variable is set, a run under the wrong language fails here instead of quietly passing
  // through the other branch. The value is read as decimal, such as 2052.
  if (const char* expected = std::getenv("ZORVI_EXPECTED_LANGUAGE")) {
    ASSERT_EQ(language, std::atoi(expected)) << "the environment did not give the user's language";
  }
  // 2052 is 0x0804, Chinese (PRC). Index 2 is movie.chs.ass in the list checked above; in the
  // other branch index 0 is movie.cht.srt, since "cht" sorts before "srt".
  if (language == 2052) {
    EXPECT_EQ(text, L"chs");
    EXPECT_EQ(graph->Filter()->ChosenFileIndex(), 2);
  } else {
    EXPECT_NE(language, 0x7C04);
    EXPECT_EQ(text, L"cht") << "the first file, for language " << language;
    EXPECT_EQ(graph->Filter()->ChosenFileIndex(), 0);
  }
}

TEST_F(SubtitleSelectionTest, MediaWithoutExtensionFindsItsFiles) {
  dir_.Write("README.srt", Srt("readme"));
  EXPECT_EQ(LoadedText("README"), L"readme");
}

TEST_F(SubtitleSelectionTest, NoSubtitleFileLoadsNothing) {
  // The directory is not empty, so finding nothing has to come from the name not matching.
  dir_.Write("other.srt", Srt("other"));
  CFilterGraph* graph = nullptr;
  EXPECT_EQ(LoadedText("movie.mkv", &graph), L"");
  EXPECT_TRUE(graph->Filter()->FoundFiles().empty());
  EXPECT_EQ(graph->Filter()->ChosenFileIndex(), kNoChosenFile);
  EXPECT_EQ(graph->BalloonText(), L"");
}

}  // namespace
}  // namespace zorvi::test
