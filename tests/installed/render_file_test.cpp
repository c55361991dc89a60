// The installed plug-in as a player meets it: Zorvi.dll registered with
// regsvr32, then a fresh process that knows nothing but CLSID_FilterGraph
// asks the graph builder to render a real film. The filter must land once,
// in the audio path; find the subtitle file beside the film; since Wine's
// VMR-7 cannot mix (its stream configuration is not implemented), put its
// burn-in filter before it with the information balloon that says so; and
// let the film play to its end.
#include <gtest/gtest.h>

#include <control.h>
#include <evcode.h>
#include <uuids.h>
#include <vfwmsgs.h>

#include <algorithm>
#include <cstdio>

#include "filter/burn_in_filter.h"
#include "filter/subtitle_control.h"
#include "tests/installed/installed_support.h"
#include "tests/installed/notify_icon_spy.h"
#include "tools/graph_support/graph_util.h"
#include "tests/support/installed_server.h"
#include "tests/support/test_files.h"

namespace zorvi::test {
namespace {

constexpr wchar_t kBurnInBalloon[] = L"渲染滤镜不能混合字幕，已改用兼容模式显示字幕。";
constexpr wchar_t kLoadFailedPrefix[] = L"加载字幕文件 ";

std::string Narrow(const std::wstring& text) { return Utf8(Text(text.begin(), text.end())); }

// The pins of `filter` in its own order, with their names.
std::vector<std::pair<std::wstring, ComPtr<IPin>>> PinsOf(IBaseFilter* filter) {
  std::vector<std::pair<std::wstring, ComPtr<IPin>>> found;
  ComPtr<IEnumPins> pins;
  if (FAILED(filter->EnumPins(&pins)) || !pins) return found;
  ComPtr<IPin> pin;
  while (pins->Next(1, pin.ReleaseAndGetAddressOf(), nullptr) == S_OK) {
    PIN_INFO info{};
    if (SUCCEEDED(pin->QueryPinInfo(&info)) && info.pFilter != nullptr) info.pFilter->Release();
    found.emplace_back(info.achName, pin);
  }
  return found;
}

// The filter sits between the splitter (or a decoder) and the audio
// renderer: audio in on "Media Input", audio out of "Media Output" into the
// renderer, and nothing else connected.
void ExpectInTheAudioPath(const GraphListing& listing, const GraphFilter& zorvi) {
  const auto in = listing.ConnectionsTo(zorvi.filter.Get());
  ASSERT_EQ(in.size(), 1u);
  EXPECT_EQ(in[0]->toPin, L"Media Input");
  EXPECT_TRUE(IsEqualGUID(in[0]->majorType, MEDIATYPE_Audio)) << Narrow(in[0]->type);
  const auto out = listing.ConnectionsFrom(zorvi.filter.Get());
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0]->fromPin, L"Media Output");
  EXPECT_TRUE(IsEqualGUID(out[0]->majorType, MEDIATYPE_Audio)) << Narrow(out[0]->type);
  const GraphFilter* audioRenderer = FindRenderer(listing, MEDIATYPE_Audio);
  ASSERT_NE(audioRenderer, nullptr);
  EXPECT_EQ(listing.Find(out[0]->toFilter.Get()), audioRenderer);
}

// Wine's VMR-7 answers E_NOTIMPL to the stream count: no renderer takes the
// overlay stream, so the subtitle is burnt into the video. "Subtitle Output"
// exists (it holds the subtitles) but stays unconnected, the burn-in filter
// feeds the renderer, and the balloon is the information that says so.
void ExpectTheBurnIn(IBaseFilter* zorvi, const GraphListing& listing, const CNotifyIconSpy& tray) {
  const auto pins = PinsOf(zorvi);
  ASSERT_EQ(pins.size(), 4u);
  ComPtr<IPin> peer;
  EXPECT_EQ(pins[3].second->ConnectedTo(&peer), VFW_E_NOT_CONNECTED);
  const GraphFilter* videoRenderer = FindRenderer(listing, MEDIATYPE_Video);
  ASSERT_NE(videoRenderer, nullptr);
  const auto in = listing.ConnectionsTo(videoRenderer->filter.Get());
  ASSERT_EQ(in.size(), 1u);
  const GraphFilter* feeding = listing.Find(in[0]->fromFilter.Get());
  ASSERT_NE(feeding, nullptr);
  EXPECT_TRUE(IsEqualGUID(feeding->classId, CLSID_ZorviBurnIn)) << Narrow(feeding->name);
  const auto balloons = tray.BalloonTexts();
  EXPECT_NE(std::find(balloons.begin(), balloons.end(), kBurnInBalloon), balloons.end())
      << balloons.size() << " balloons";
}

// The file the filter found beside the film, and loaded: no balloon about a
// failed load.
void ExpectTheSubtitleFile(IBaseFilter* zorvi, const Film& film, const CNotifyIconSpy& tray) {
  ComPtr<ISubtitleControl> control;
  ASSERT_EQ(
      zorvi->QueryInterface(IID_ISubtitleControl, reinterpret_cast<void**>(control.GetAddressOf())),
      S_OK);
  LPWSTR file = nullptr;
  ASSERT_EQ(control->GetSubtitleFile(&file), S_OK);
  const std::wstring loaded = file != nullptr ? file : L"";
  CoTaskMemFree(file);
  EXPECT_EQ(loaded, FilmPath(film.subtitle)) << Narrow(loaded);
  for (const std::wstring& text : tray.BalloonTexts())
    EXPECT_NE(text.rfind(kLoadFailedPrefix, 0), 0u) << Narrow(text);
}

const Film& FilmNamed(const std::wstring& path) {
  for (const Film& film : Films()) {
    if (FilmPath(film.file) == path) return film;
  }
  return Films().front();
}

// Runs in the fresh player process (see RunInFreshProcess).
TEST(DISABLED_PlayerProcess, RendersTheFilm) {
  const std::wstring path = FilmOfThisProcess();
  ASSERT_FALSE(path.empty());
  const Film& film = FilmNamed(path);
  ASSERT_EQ(GetModuleHandleW(L"Zorvi.dll"), nullptr) << "a fresh process";
  ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
  {
    CWatchdog watchdog(120000, "rendering and playing a film");
    ComPtr<IGraphBuilder> graph;
    ASSERT_EQ(CreateFilterGraph(&graph), S_OK);
    const HRESULT rendered = graph->RenderFile(path.c_str(), nullptr);
    const GraphListing listing = ReadGraph(graph.Get());
    std::printf("%s", listing.Utf8().c_str());
    ASSERT_TRUE(rendered == S_OK || rendered == VFW_S_PARTIAL_RENDER) << std::hex << rendered;

    const auto zorvi = listing.FiltersOf(CLSID_ZorviFilter);
    ASSERT_EQ(zorvi.size(), 1u) << "exactly one instance in the graph";
    EXPECT_EQ(zorvi[0]->name, L"Zorvi Filter");
    ExpectInTheAudioPath(listing, *zorvi[0]);
    const GraphFilter* videoRenderer = FindRenderer(listing, MEDIATYPE_Video);
    ASSERT_NE(videoRenderer, nullptr) << "no video renderer: a decoder missing?";
    EXPECT_TRUE(IsEqualGUID(videoRenderer->classId, CLSID_VideoMixingRenderer)) << "Wine's VMR-7";

    // The graph hands out its clock when it first runs; the renderer link
    // and its balloon come then.
    CNotifyIconSpy tray;
    ASSERT_TRUE(tray.Attach(GetModuleHandleW(L"Zorvi.dll")));
    ComPtr<IMediaControl> control;
    ASSERT_EQ(graph.As(&control), S_OK);
    ASSERT_TRUE(SUCCEEDED(control->Run()));
    EXPECT_EQ(WaitForPlaybackEnd(graph.Get(), 60000), EC_COMPLETE) << "audio played to the end";

    ExpectTheBurnIn(zorvi[0]->filter.Get(), ReadGraph(graph.Get()), tray);
    ExpectTheSubtitleFile(zorvi[0]->filter.Get(), film, tray);
    EXPECT_EQ(control->Stop(), S_OK);
  }
  CoUninitialize();
}

class RenderFileTest : public ::testing::TestWithParam<Film> {};

TEST_P(RenderFileTest, PutsOneFilterInTheAudioPathAndPlaysTheFilm) {
  CScopedRegistration registration;
  ASSERT_EQ(registration.Result(), 0) << "regsvr32 /s Zorvi.dll";
  EXPECT_TRUE(
      RunInFreshProcess("DISABLED_PlayerProcess.RendersTheFilm", FilmPath(GetParam().file)));
}

INSTANTIATE_TEST_SUITE_P(Films, RenderFileTest, ::testing::ValuesIn(Films()),
                         [](const auto& info) { return std::string(info.param.label); });

}  // namespace
}  // namespace zorvi::test
