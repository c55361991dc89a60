// The diagnostic trace of the whole filter in the real filter graph manager,
// caught in this process as a debugger would see it: a renderer link that
// fails leaves one line naming the step that failed, a working one none; a
// subtitle file that yields nothing leaves its line too.
#include <windows.h>
#include <dshow.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "tests/filter/filter_graph_fixture.h"
#include "tests/support/scoped_settings_key.h"
#include "tests/support/shell_icon_keeper.h"
#include "tests/support/test_files.h"
#include "tests/support/trace_capture.h"
#include "resources/resource.h"
#include "framework/module_strings.h"
#include "ui/tray_controller.h"

namespace zorvi::test {
namespace {

const auto* const kIconKeeper = ::testing::AddGlobalTestEnvironment(new CShellIconKeeper);

// Only lines with this prefix are compared, so other trace output of the filter cannot disturb the
// link cases.
constexpr wchar_t kLinkPrefix[] = L"Zorvi: renderer link: ";

class TraceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(SUCCEEDED(com_.Result()));
    SetTrayTitle(LoadModuleString(IDS_TRAY_TITLE));
    TaskbarCreatedMessage();
  }

  // The trace lines of a graph made with `options` and paused once.
  std::vector<std::wstring> PausedGraphTrace(const FilterGraphOptions& options,
                                             std::wstring_view prefix) {
    // Declared before the graph, so it already listens while the graph is built and outlives it.
    // The lines are collected after Stop but before the graph is destroyed, so anything traced
    // during destruction is not in the result.
    CTraceCapture capture;
    CFilterGraph graph(options);
    EXPECT_EQ(graph.Result(), S_OK);
    // EXPECT does not leave the function, and ASSERT cannot be used in one that returns a value;
    // hence the explicit return before the graph is used.
    if (graph.Result() != S_OK) return {};
    EXPECT_EQ(graph.Pause(), S_OK);
    EXPECT_EQ(graph.Stop(), S_OK);
    return capture.LinesStartingWith(prefix);
  }

  CScopedSettingsKey key_{L"TraceTest", L"Tahoma"};
  CComScope com_;
  CTempDirectory dir_;
};

TEST_F(TraceTest, RendererLinkTracesTheStepThatFailed) {
  struct Case {
    const char* name;
    std::function<void(FilterGraphOptions&)> arrange;
    std::vector<std::wstring> expected;  // whole lines, with their line ends
  };
  // Each case changes the common options in `arrange` and lists the complete result. The vectors
  // are compared whole, so a missing, extra, repeated or reordered line fails; an empty list means
  // the link must stay silent.
  const Case kCases[] = {
      {"working link", [](FilterGraphOptions&) {}, {}},
      {"no renderer in the graph",
       [](FilterGraphOptions& o) { o.renderer.reset(); },
       {L"Zorvi: renderer link: no EVR, VMR-9 or VMR-7 in the graph took another stream\n"}},
      {"EVR refusing a second stream",
       [](FilterGraphOptions& o) {
         // Relies on the default options already holding a renderer. E_NOTIMPL is the 0x80004001
         // in the first expected line; the second line follows because the search then ends with
         // no renderer left to try.
         o.renderer->kind = RendererKind::kEvr;
         o.renderer->setStreamsResult = E_NOTIMPL;
       },
       {L"Zorvi: renderer link: the renderer refused another stream (0x80004001)\n",
        L"Zorvi: renderer link: no EVR, VMR-9 or VMR-7 in the graph took another stream\n"}},
      {"Wine's VMR-9, one input pin whatever the stream count",
       [](FilterGraphOptions& o) {
         // The test renderer is taken out, so that the VMR-9 given by its CLSID is the one the
         // link meets.
         o.renderer.reset();
         o.wineRenderer = CLSID_VideoMixingRenderer9;
       },
       {L"Zorvi: renderer link: no free renderer input after the video's took the overlay\n"}},
      {"video input never connected",
       [](FilterGraphOptions& o) {
         // Without a video stream the renderer's video input stays unconnected. The expected
         // 0x80040209 is VFW_E_NOT_CONNECTED, which a pin returns when asked for its connection
         // type without a connection.
         o.source.video.reset();
         o.source.subtitle = SubtitleStreamOptions{};  // something else for admission
         o.source.subtitle->majorType = MEDIATYPE_Video;
       },
       {L"Zorvi: renderer link: the video input has no connection type (0x80040209)\n"}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    FilterGraphOptions options;
    options.source = AudioVideoSource(dir_.PathOf("movie.avi"));
    options.sink.renderer.recordData = RecordData::kHashOnly;
    // Runs after the common options are set, so a case can override or remove them.
    c.arrange(options);
    EXPECT_EQ(PausedGraphTrace(options, kLinkPrefix), c.expected);
  }
}

TEST_F(TraceTest, SubtitleFileThatYieldsNothingIsTraced) {
  struct Case {
    const char* name;
    const char* contents;
    const wchar_t* event;
  };
  // Both files carry the movie's base name, so they are found and opened; only their contents make
  // the load yield nothing, once before parsing and once after it.
  const Case kCases[] = {
      {"empty file", "", L"Zorvi: load: the file cannot be read or decoded: "},
      {"no entry in it", "not a subtitle\nat all\n", L"Zorvi: load: no subtitle entries: "},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // Each round overwrites the same file. The returned path is the tail of the expected line, as
    // in "Zorvi: load: no subtitle entries: " followed by the path and a line end.
    const Text file = dir_.Write("movie.srt", c.contents);
    FilterGraphOptions options;
    options.source = AudioVideoSource(dir_.PathOf("movie.avi"));
    // A vector of one element: exactly one load line is expected.
    EXPECT_EQ(PausedGraphTrace(options, L"Zorvi: load: "),
              std::vector<std::wstring>{std::wstring(c.event) + file + L"\n"});
  }
}

}  // namespace
}  // namespace zorvi::test
