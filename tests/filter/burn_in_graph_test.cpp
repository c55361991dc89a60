// The burn-in path in the real filter graph manager: a renderer that takes no
// overlay stream gets our in-place video filter before it, which draws the
// subtitle into the frames due while an entry is, in the lower band of the
// picture, and passes every other frame byte for byte; a video type it
// cannot write leaves the graph as it was; the filter leaves with ours.
#include <windows.h>
#include <dshow.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "filter/burn_in_filter.h"
#include "filter/subtitle_filter.h"
#include "filter/subtitle_output_pin.h"
#include "framework/module_strings.h"
#include "render/video_frame.h"
#include "resources/resource.h"
#include "tests/filter/filter_graph_fixture.h"
#include "tests/support/filters/patterns.h"
#include "tests/support/scoped_settings_key.h"
#include "tests/support/shell_icon_keeper.h"
#include "tests/support/test_files.h"
#include "ui/tray_controller.h"

namespace zorvi::test {
namespace {

const auto* const kIconKeeper = ::testing::AddGlobalTestEnvironment(new CShellIconKeeper);

constexpr REFERENCE_TIME kMs = 10000;
constexpr LONG kWidth = 320;
constexpr LONG kHeight = 240;

// 'I420', which the SDK headers do not name.
constexpr GUID kSubtypeI420 = {
    0x30323449, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71}};

class BurnInGraphTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(SUCCEEDED(com_.Result()));
    SetTrayTitle(LoadModuleString(IDS_TRAY_TITLE));
    TaskbarCreatedMessage();
    dir_.Write("movie.srt", "1\n00:00:00,400 --> 00:00:01,000\nHHHHHHHH\n");
  }

  // A source with audio and video of `subtype`, a renderer that refuses the
  // overlay stream as Wine's VMR-7 does, and recording every video byte.
  FilterGraphOptions Options(const GUID& subtype, LONG height = kHeight) {
    FilterGraphOptions options;
    options.source = AudioVideoSource(dir_.PathOf("movie.avi"));
    options.source.video->subtype = subtype;
    options.source.video->width = kWidth;
    options.source.video->height = height;
    options.source.duration = 16000000;
    options.renderer->kind = RendererKind::kVmr7;
    options.renderer->setStreamsResult = E_NOTIMPL;
    options.renderer->subtypes.push_back(kSubtypeI420);
    options.renderer->renderer.recordData = RecordData::kFull;
    options.sink.renderer.recordData = RecordData::kHashOnly;
    return options;
  }

  CScopedSettingsKey key_{L"BurnInGraph", L"Tahoma"};
  CComScope com_;
  CTempDirectory dir_;
};

Text InfoBalloon() { return LoadModuleString(IDS_BURN_IN_SUBTITLES); }

// The filter whose pin feeds the renderer's video input, and its class.
CLSID UpstreamOfRenderer(IBaseFilter* renderer) {
  ComPtr<IPin> peer;
  CLSID clsid = GUID_NULL;
  if (FAILED(FindPin(renderer, PINDIR_INPUT)->ConnectedTo(&peer))) return clsid;
  PIN_INFO info{};
  if (SUCCEEDED(peer->QueryPinInfo(&info)) && info.pFilter != nullptr) {
    info.pFilter->GetClassID(&clsid);
    info.pFilter->Release();
  }
  return clsid;
}

// The picture row that byte `offset` of a frame belongs to.
int RowOf(const VideoFrameLayout& layout, std::size_t offset) {
  const std::size_t stride = RowStride(layout);
  if (!IsPlanar(layout.format)) {
    const int stored = static_cast<int>(offset / stride);
    const bool flipped = layout.bottomUp && !IsSubsampled(layout.format);
    return flipped ? layout.height - 1 - stored : stored;
  }
  const std::size_t luma = stride * layout.height;
  if (offset < luma) return static_cast<int>(offset / stride);
  std::size_t chroma = offset - luma;
  const std::size_t chromaStride = layout.format == VideoFormat::kNv12 ? stride : stride / 2;
  if (layout.format != VideoFormat::kNv12) chroma %= chromaStride * (layout.height / 2);
  return 2 * static_cast<int>(chroma / chromaStride);
}

struct FrameCheck {
  int changedBytes = 0;
  int topRow = 1 << 30;
};

FrameCheck CompareWithSource(const RecordedSample& frame, std::uint64_t index,
                             const VideoFrameLayout& layout) {
  std::vector<std::uint8_t> sent(frame.data.size());
  FillVideoPattern(index, sent.data(), sent.size());
  FrameCheck check;
  for (std::size_t i = 0; i < sent.size(); ++i) {
    if (sent[i] == frame.data[i]) continue;
    ++check.changedBytes;
    check.topRow = std::min(check.topRow, RowOf(layout, i));
  }
  return check;
}

struct LayoutCase {
  const char* name;
  GUID subtype;
  VideoFormat format;
  LONG height;  // negative: a top-down RGB picture
};

const LayoutCase kLayouts[] = {
    {"I420", kSubtypeI420, VideoFormat::kI420, kHeight},
    {"IYUV", MEDIASUBTYPE_IYUV, VideoFormat::kI420, kHeight},
    {"YV12", MEDIASUBTYPE_YV12, VideoFormat::kYv12, kHeight},
    {"NV12", MEDIASUBTYPE_NV12, VideoFormat::kNv12, kHeight},
    {"YUY2", MEDIASUBTYPE_YUY2, VideoFormat::kYuy2, kHeight},
    {"UYVY", MEDIASUBTYPE_UYVY, VideoFormat::kUyvy, kHeight},
    {"RGB32 bottom-up", MEDIASUBTYPE_RGB32, VideoFormat::kBgrx32, kHeight},
    {"RGB32 top-down", MEDIASUBTYPE_RGB32, VideoFormat::kBgrx32, -kHeight},
    {"RGB24 bottom-up", MEDIASUBTYPE_RGB24, VideoFormat::kBgr24, kHeight},
};

// Frames are chosen by their own time stamps, so the source may deliver as
// fast as it likes: every frame from 400 to 1000 ms carries the line in the
// lower half of the picture, every frame more than a fade away is the
// source's own to the byte.
TEST_F(BurnInGraphTest, DrawsTheDueLineIntoTheFramesOfEveryLayout) {
  for (const LayoutCase& c : kLayouts) {
    SCOPED_TRACE(c.name);
    CFilterGraph graph(Options(c.subtype, c.height));
    ASSERT_EQ(graph.Result(), S_OK);
    CWatchdog watchdog(30000, "burn-in frames");
    ASSERT_EQ(graph.Run(), S_OK);
    ASSERT_TRUE(graph.Renderer()->WaitForEndOfStream(0, 10000));
    ASSERT_EQ(graph.Stop(), S_OK);
    EXPECT_EQ(graph.BalloonText(), InfoBalloon());
    EXPECT_EQ(UpstreamOfRenderer(graph.Renderer()), CLSID_ZorviBurnIn);

    const VideoFrameLayout layout{c.format, kWidth, kHeight, c.height > 0};
    const std::vector<RecordedSample> frames = graph.Renderer()->Samples(0);
    ASSERT_EQ(frames.size(), 40u);
    int shown = 0;
    for (std::size_t i = 0; i < frames.size(); ++i) {
      const RecordedSample& frame = frames[i];
      ASSERT_EQ(frame.data.size(), FrameSize(layout));
      const FrameCheck check = CompareWithSource(frame, i, layout);
      if (frame.start >= 400 * kMs && frame.start < 1000 * kMs) {
        EXPECT_GT(check.changedBytes, 200) << "frame at " << frame.start / kMs << " ms";
        EXPECT_GE(check.topRow, kHeight / 2) << "frame at " << frame.start / kMs << " ms";
        ++shown;
      } else if (frame.start < 100 * kMs || frame.start >= 1300 * kMs) {
        EXPECT_EQ(check.changedBytes, 0) << "frame at " << frame.start / kMs << " ms";
      }
    }
    EXPECT_EQ(shown, 15);
  }
}

// The picture rows a frame changes: the first and last, and how many.
struct ChangedRows {
  int first = 1 << 30;
  int last = -1;
  int count = 0;
};

ChangedRows RowsChanged(const RecordedSample& frame, std::uint64_t index,
                        const VideoFrameLayout& layout) {
  std::vector<std::uint8_t> sent(frame.data.size());
  FillVideoPattern(index, sent.data(), sent.size());
  std::vector<bool> changed(static_cast<std::size_t>(layout.height), false);
  // The luma plane alone: its rows are the picture's.
  const std::size_t luma = RowStride(layout) * static_cast<std::size_t>(layout.height);
  for (std::size_t i = 0; i < luma && i < sent.size(); ++i)
    if (sent[i] != frame.data[i]) changed[static_cast<std::size_t>(RowOf(layout, i))] = true;
  ChangedRows rows;
  for (int y = 0; y < layout.height; ++y) {
    if (!changed[static_cast<std::size_t>(y)]) continue;
    rows.first = std::min(rows.first, y);
    rows.last = y;
    ++rows.count;
  }
  return rows;
}

// The rows the frame at 700 ms changes, with `srt` beside the film.
ChangedRows RowsShownAt700Ms(CTempDirectory& dir, const FilterGraphOptions& options,
                             const char* srt) {
  dir.Write("movie.srt", srt);
  CFilterGraph graph(options);
  EXPECT_EQ(graph.Result(), S_OK);
  CWatchdog watchdog(30000, "burn-in lines");
  EXPECT_EQ(graph.Run(), S_OK);
  EXPECT_TRUE(graph.Renderer()->WaitForEndOfStream(0, 10000));
  EXPECT_EQ(graph.Stop(), S_OK);
  const VideoFrameLayout layout{VideoFormat::kI420, kWidth, kHeight, false};
  const std::vector<RecordedSample> frames = graph.Renderer()->Samples(0);
  for (std::size_t i = 0; i < frames.size(); ++i)
    if (frames[i].start >= 700 * kMs) return RowsChanged(frames[i], i, layout);
  ADD_FAILURE() << "no frame at 700 ms";
  return {};
}

// Every line due is burnt in, where its file puts it: two lines due at once
// at the bottom stack, one above the other; a line the file raises to the
// top ({\an8}) is drawn there while the other keeps the bottom.
TEST_F(BurnInGraphTest, BurnsInEveryDueLineAtItsPlace) {
  const FilterGraphOptions options = Options(kSubtypeI420);
  const ChangedRows one =
      RowsShownAt700Ms(dir_, options, "1\n00:00:00,400 --> 00:00:01,000\nHHHHHHHH\n");
  ASSERT_GT(one.count, 0);
  ASSERT_GE(one.first, kHeight / 2);

  const ChangedRows stacked = RowsShownAt700Ms(dir_, options,
                                               "1\n00:00:00,400 --> 00:00:01,000\nHHHHHHHH\n\n"
                                               "2\n00:00:00,500 --> 00:00:01,200\nHHHHHHHH\n");
  EXPECT_EQ(stacked.last, one.last) << "the first line keeps the bottom";
  EXPECT_GE(stacked.count, 2 * one.count - 2);
  EXPECT_LT(stacked.first, one.first - (one.last - one.first) / 2);

  const ChangedRows apart = RowsShownAt700Ms(dir_, options,
                                             "1\n00:00:00,400 --> 00:00:01,000\nHHHHHHHH\n\n"
                                             "2\n00:00:00,500 --> 00:00:01,200\n{\\an8}HHHHHHHH\n");
  EXPECT_LT(apart.first, kHeight / 4) << "the raised line is at the top";
  EXPECT_EQ(apart.last, one.last) << "the other keeps the bottom";
  EXPECT_GE(apart.count, 2 * one.count - 2);
}

// RGB565 is no layout the filter writes: the renderer keeps the source, and
// the user hears that the subtitle cannot be shown.
TEST_F(BurnInGraphTest, LeavesAVideoItCannotWriteAsItWas) {
  CFilterGraph graph(Options(MEDIASUBTYPE_RGB565));
  ASSERT_EQ(graph.Result(), S_OK);
  ASSERT_EQ(graph.Pause(), S_OK);
  EXPECT_EQ(graph.BalloonText(),
            LoadModuleString(IDS_RENDERER_INIT_FAILED) + LoadModuleString(IDS_CHECK_RENDERER));
  ComPtr<IPin> peer;
  ASSERT_EQ(FindPin(graph.Renderer(), PINDIR_INPUT)->ConnectedTo(&peer), S_OK);
  EXPECT_EQ(peer.Get(), graph.Source()->Pin(SourceStream::kVideo));
  EXPECT_EQ(graph.Filter()->GetPinCount(), 3);
  EXPECT_EQ(graph.Stop(), S_OK);
}

// A paused picture shows the line due at the position it was sought to: the
// first frame the renderer holds after a seek is the one a player shows.
TEST_F(BurnInGraphTest, PausedPictureShowsTheLineOfItsPosition) {
  FilterGraphOptions options = Options(kSubtypeI420);
  options.renderer->renderer.paced = true;
  options.sink.renderer.paced = true;
  CFilterGraph graph(options);
  ASSERT_EQ(graph.Result(), S_OK);
  CWatchdog watchdog(30000, "paused pictures");
  const VideoFrameLayout layout{VideoFormat::kI420, kWidth, kHeight, false};
  for (const auto& [position, due] : {std::pair{600 * kMs, true}, {1400 * kMs, false}}) {
    SCOPED_TRACE(position / kMs);
    ASSERT_EQ(graph.Seek(position), S_OK);
    const std::size_t before = graph.Renderer()->Samples(0).size();
    ASSERT_EQ(graph.Pause(), S_OK);
    ASSERT_TRUE(graph.Renderer()->WaitForSamples(0, before + 1, 5000));
    const RecordedSample first = graph.Renderer()->Samples(0)[before];
    EXPECT_EQ(first.segmentStart, position);
    EXPECT_EQ(first.start, 0);
    const FrameCheck check =
        CompareWithSource(first, static_cast<std::uint64_t>(position / 400000), layout);
    EXPECT_EQ(check.changedBytes > 200, due) << check.changedBytes;
    ASSERT_EQ(graph.Stop(), S_OK);
  }
}

// Taken out of the graph, the filter takes the burn-in filter with it and the
// video goes straight to the renderer again, with its type.
TEST_F(BurnInGraphTest, LeavesTheGraphWithTheFilter) {
  CFilterGraph graph(Options(MEDIASUBTYPE_YUY2));
  ASSERT_EQ(graph.Result(), S_OK);
  ASSERT_EQ(graph.Pause(), S_OK);
  ASSERT_EQ(graph.Stop(), S_OK);
  ASSERT_EQ(UpstreamOfRenderer(graph.Renderer()), CLSID_ZorviBurnIn);
  ComPtr<IBaseFilter> zorvi;
  ASSERT_EQ(graph.Filter()->NonDelegatingQueryInterface(
                IID_IBaseFilter, reinterpret_cast<void**>(zorvi.GetAddressOf())),
            S_OK);
  ASSERT_EQ(graph.Graph()->RemoveFilter(zorvi.Get()), S_OK);

  ComPtr<IPin> peer;
  ASSERT_EQ(FindPin(graph.Renderer(), PINDIR_INPUT)->ConnectedTo(&peer), S_OK);
  EXPECT_EQ(peer.Get(), graph.Source()->Pin(SourceStream::kVideo));
  AM_MEDIA_TYPE type{};
  ASSERT_EQ(peer->ConnectionMediaType(&type), S_OK);
  EXPECT_EQ(type.subtype, MEDIASUBTYPE_YUY2);
  FreeMediaType(type);
  ComPtr<IEnumFilters> filters;
  ASSERT_EQ(graph.Graph()->EnumFilters(&filters), S_OK);
  ComPtr<IBaseFilter> filter;
  while (filters->Next(1, filter.ReleaseAndGetAddressOf(), nullptr) == S_OK) {
    CLSID clsid = GUID_NULL;
    filter->GetClassID(&clsid);
    EXPECT_NE(clsid, CLSID_ZorviBurnIn);
  }
}

}  // namespace
}  // namespace zorvi::test
