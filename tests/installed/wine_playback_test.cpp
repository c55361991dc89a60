// The films as Wine plays them on a machine without the plug-in: the graph
// builder finds a splitter, a video renderer and an audio renderer, and the
// graph runs to its end. When this fails, the setup (GStreamer plug-ins, GL,
// the null sound device) is broken, not the plug-in.
#include <gtest/gtest.h>

#include <control.h>
#include <evcode.h>
#include <uuids.h>
#include <vfwmsgs.h>

#include <cstdio>

#include "filter/subtitle_control.h"
#include "tests/installed/installed_support.h"
#include "tools/graph_support/graph_util.h"

namespace zorvi::test {
namespace {

class WinePlaybackTest : public ::testing::TestWithParam<Film> {};

TEST_P(WinePlaybackTest, BuildsVideoAndAudioPathsAndRunsToTheEnd) {
  const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  ASSERT_TRUE(SUCCEEDED(com));
  {
    CWatchdog watchdog(120000, "playing a film");
    ComPtr<IGraphBuilder> graph;
    ASSERT_EQ(CreateFilterGraph(&graph), S_OK);
    const std::wstring film = FilmPath(GetParam().file);
    const HRESULT rendered = graph->RenderFile(film.c_str(), nullptr);
    const GraphListing listing = ReadGraph(graph.Get());
    std::printf("%s", listing.Utf8().c_str());
    // An embedded SubRip track gives a splitter pin nothing connects to.
    ASSERT_TRUE(rendered == S_OK || rendered == VFW_S_PARTIAL_RENDER) << std::hex << rendered;

    EXPECT_TRUE(listing.FiltersOf(CLSID_ZorviFilter).empty())
        << "the plug-in is not installed here";
    EXPECT_NE(FindRenderer(listing, MEDIATYPE_Video), nullptr)
        << "no video renderer: a decoder missing?";
    EXPECT_NE(FindRenderer(listing, MEDIATYPE_Audio), nullptr) << "no audio renderer";

    ComPtr<IMediaControl> control;
    ASSERT_EQ(graph.As(&control), S_OK);
    ASSERT_TRUE(SUCCEEDED(control->Run()));
    EXPECT_EQ(WaitForPlaybackEnd(graph.Get(), 60000), EC_COMPLETE);
    EXPECT_EQ(control->Stop(), S_OK);
  }
  CoUninitialize();
}

INSTANTIATE_TEST_SUITE_P(Films, WinePlaybackTest, ::testing::ValuesIn(Films()),
                         [](const auto& info) { return std::string(info.param.label); });

}  // namespace
}  // namespace zorvi::test
