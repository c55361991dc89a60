// What Wine's own video renderers show, as a user sees it: a player process
// that knows nothing of us renders a film of one still picture with a
// `.chs.srt` beside it, pauses at a time with lines due and at one without,
// and reads back the picture the renderer's window shows on the (Xvfb)
// screen. Wine's renderers cannot mix a second stream, so the
// subtitle reaches them burnt into the frames. Run once without the plug-in
// and once with Zorvi.dll registered: the picture without a line due is the
// same to the byte; the one with lines due differs by the text's white and its
// dark outline only where the file puts them: one line at the top, and at the
// bottom two entries stacked, three lines of text.
#include <gtest/gtest.h>

#include <control.h>
#include <d3d9.h>
#include <dshow.h>
#include <vmr9.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "filter/burn_in_filter.h"
#include "render/video_frame.h"
#include "tests/installed/installed_support.h"
#include "tools/graph_support/graph_util.h"
#include "tests/support/installed_server.h"
#include "tests/support/test_files.h"
#include "tools/preview/picture_file.h"

namespace zorvi::test {
namespace {

constexpr REFERENCE_TIME kMs = 10000;
constexpr REFERENCE_TIME kLineDue = 2000 * kMs;  // still_bars.chs.srt: all three due
constexpr REFERENCE_TIME kNothingDue = 300 * kMs;
constexpr wchar_t kStillFilm[] = L"still_bars.avi";
constexpr wchar_t kRendererVariable[] = L"ZORVI_RENDERER";
constexpr wchar_t kPicturesVariable[] = L"ZORVI_PICTURES";

std::wstring Environment(const wchar_t* name) {
  wchar_t value[MAX_PATH] = L"";
  const DWORD length = GetEnvironmentVariableW(name, value, MAX_PATH);
  return length > 0 && length < MAX_PATH ? value : L"";
}

// The picture in the client area of `window` as the screen (Xvfb) shows it:
// a BITMAPINFOHEADER of a top-down 32-bit picture, then B, G, R, X rows.
std::vector<BYTE> CaptureWindow(HWND window) {
  RECT client{};
  POINT origin{0, 0};
  if (!GetClientRect(window, &client) || !ClientToScreen(window, &origin)) return {};
  BITMAPINFOHEADER header{sizeof(BITMAPINFOHEADER), client.right, -client.bottom, 1, 32, BI_RGB};
  header.biSizeImage = static_cast<DWORD>(4 * client.right * client.bottom);
  std::vector<BYTE> image(sizeof(header) + header.biSizeImage);
  HDC screen = GetDC(nullptr);
  HDC memory = CreateCompatibleDC(screen);
  void* bits = nullptr;
  HBITMAP bitmap = CreateDIBSection(screen, reinterpret_cast<BITMAPINFO*>(&header), DIB_RGB_COLORS,
                                    &bits, nullptr, 0);
  const HGDIOBJ previous = SelectObject(memory, bitmap);
  const bool copied = bits != nullptr && BitBlt(memory, 0, 0, client.right, client.bottom, screen,
                                                origin.x, origin.y, SRCCOPY);
  GdiFlush();
  if (copied) {
    std::memcpy(image.data(), &header, sizeof(header));
    std::memcpy(image.data() + sizeof(header), bits, header.biSizeImage);
  }
  SelectObject(memory, previous);
  DeleteObject(bitmap);
  DeleteDC(memory);
  ReleaseDC(nullptr, screen);
  return copied ? image : std::vector<BYTE>{};
}

// The renderer's own window: found by a caption of ours, put where nothing
// covers it. (Wine's IBasicVideo::GetCurrentImage hands back bytes that are
// not the picture its header describes, so the window is read instead.)
HWND VideoWindowOf(IGraphBuilder* graph) {
  ComPtr<IVideoWindow> window;
  if (FAILED(
          graph->QueryInterface(IID_IVideoWindow, reinterpret_cast<void**>(window.GetAddressOf()))))
    return nullptr;
  wchar_t caption[] = L"Zorvi test: the renderer's window";
  BSTR text = SysAllocString(caption);
  window->put_Caption(text);
  SysFreeString(text);
  long left = 0, top = 0, width = 0, height = 0;
  window->GetWindowPosition(&left, &top, &width, &height);
  // Clear of the balloons, which Wine shows at the top left of the screen.
  window->SetWindowPosition(400, 400, width, height);
  window->put_Visible(OATRUE);
  HWND found = FindWindowW(nullptr, caption);
  if (found != nullptr)
    SetWindowPos(found, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_SHOWWINDOW);
  return found;
}

// Stopped, sought, paused: the picture of that moment. Wine 8 seeks safely
// only while stopped.
std::vector<BYTE> PictureAt(IGraphBuilder* graph, HWND window, REFERENCE_TIME position) {
  ComPtr<IMediaControl> control;
  ComPtr<IMediaSeeking> seeking;
  graph->QueryInterface(IID_IMediaControl, reinterpret_cast<void**>(control.GetAddressOf()));
  graph->QueryInterface(IID_IMediaSeeking, reinterpret_cast<void**>(seeking.GetAddressOf()));
  if (!control || !seeking || FAILED(control->Stop())) return {};
  if (FAILED(seeking->SetPositions(&position, AM_SEEKING_AbsolutePositioning, nullptr,
                                   AM_SEEKING_NoPositioning)))
    return {};
  control->Pause();
  OAFilterState state;
  WaitForGraphState(graph, &state, 10000);
  PumpMessagesFor(1000);
  return CaptureWindow(window);
}

void SaveBytes(const std::wstring& path, const std::vector<BYTE>& bytes) {
  std::ofstream out(path.c_str(), std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
}

std::vector<BYTE> LoadBytes(const std::wstring& path) {
  std::ifstream in(path.c_str(), std::ios::binary);
  return std::vector<BYTE>(std::istreambuf_iterator<char>(in), {});
}

bool HasFilterOf(IGraphBuilder* graph, const CLSID& clsid) {
  ComPtr<IEnumFilters> filters;
  if (FAILED(graph->EnumFilters(&filters))) return false;
  ComPtr<IBaseFilter> filter;
  while (filters->Next(1, filter.ReleaseAndGetAddressOf(), nullptr) == S_OK) {
    CLSID found = GUID_NULL;
    if (SUCCEEDED(filter->GetClassID(&found)) && found == clsid) return true;
  }
  return false;
}

// Runs in the fresh player process (see RunInFreshProcess): renders the film
// (into a VMR-9 put in first when asked, else whatever renderer the graph
// builder picks), plays it a moment so the graph hands out its clock, then
// saves the pictures at the two times.
TEST(DISABLED_PicturePlayer, SavesTheRenderersPictures) {
  const std::wstring film = FilmOfThisProcess();
  const std::wstring pictures = Environment(kPicturesVariable);
  ASSERT_FALSE(film.empty());
  ASSERT_FALSE(pictures.empty());
  ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
  {
    CWatchdog watchdog(120000, "the renderer's pictures");
    ComPtr<IGraphBuilder> graph;
    ASSERT_EQ(CreateFilterGraph(&graph), S_OK);
    if (Environment(kRendererVariable) == L"vmr9") {
      ComPtr<IBaseFilter> vmr9;
      ASSERT_EQ(CoCreateInstance(CLSID_VideoMixingRenderer9, nullptr, CLSCTX_INPROC_SERVER,
                                 IID_IBaseFilter, reinterpret_cast<void**>(vmr9.GetAddressOf())),
                S_OK);
      ASSERT_EQ(graph->AddFilter(vmr9.Get(), L"Video Mixing Renderer 9"), S_OK);
    }
    ASSERT_TRUE(SUCCEEDED(graph->RenderFile(film.c_str(), nullptr)));
    const HWND window = VideoWindowOf(graph.Get());
    ASSERT_NE(window, nullptr);
    ComPtr<IMediaControl> control;
    ASSERT_EQ(graph.As(&control), S_OK);
    ASSERT_TRUE(SUCCEEDED(control->Run()));
    PumpMessagesFor(1000);
    const std::vector<BYTE> due = PictureAt(graph.Get(), window, kLineDue);
    const std::vector<BYTE> none = PictureAt(graph.Get(), window, kNothingDue);
    std::printf("burn-in filter in the graph: %s\n",
                HasFilterOf(graph.Get(), CLSID_ZorviBurnIn) ? "yes" : "no");
    EXPECT_EQ(control->Stop(), S_OK);
    ASSERT_GT(due.size(), sizeof(BITMAPINFOHEADER));
    ASSERT_GT(none.size(), sizeof(BITMAPINFOHEADER));
    SaveBytes(pictures + L"_due.dib", due);
    SaveBytes(pictures + L"_none.dib", none);
  }
  CoUninitialize();
}

struct Picture {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> bgra;  // top row first
  std::vector<BYTE> raw;
};

bool LayoutOfHeader(const BITMAPINFOHEADER& header, VideoFrameLayout& layout) {
  struct Known {
    DWORD compression;
    WORD bits;
    VideoFormat format;
  };
  static const Known kKnown[] = {
      {MAKEFOURCC('Y', 'V', '1', '2'), 12, VideoFormat::kYv12},
      {MAKEFOURCC('I', '4', '2', '0'), 12, VideoFormat::kI420},
      {MAKEFOURCC('I', 'Y', 'U', 'V'), 12, VideoFormat::kI420},
      {MAKEFOURCC('N', 'V', '1', '2'), 12, VideoFormat::kNv12},
      {MAKEFOURCC('Y', 'U', 'Y', '2'), 16, VideoFormat::kYuy2},
      {MAKEFOURCC('U', 'Y', 'V', 'Y'), 16, VideoFormat::kUyvy},
      {BI_RGB, 32, VideoFormat::kBgrx32},
      {BI_RGB, 24, VideoFormat::kBgr24},
  };
  for (const Known& known : kKnown) {
    if (header.biCompression != known.compression || header.biBitCount != known.bits) continue;
    layout = {known.format, header.biWidth, std::abs(header.biHeight), header.biHeight > 0};
    return true;
  }
  return false;
}

bool ReadPicture(const std::wstring& path, Picture& picture) {
  picture.raw = LoadBytes(path);
  if (picture.raw.size() < sizeof(BITMAPINFOHEADER)) return false;
  BITMAPINFOHEADER header;
  std::memcpy(&header, picture.raw.data(), sizeof(header));
  std::printf("%s: %ldx%ld, %u bits, compression %08lx, %lu bytes of %zu\n",
              Utf8(Text(path.begin(), path.end())).c_str(), header.biWidth, header.biHeight,
              header.biBitCount, header.biCompression, header.biSizeImage, picture.raw.size());
  VideoFrameLayout layout;
  if (!LayoutOfHeader(header, layout)) return false;
  picture.width = layout.width;
  picture.height = layout.height;
  return FrameToBgra(picture.raw.data() + header.biSize, picture.raw.size() - header.biSize, layout,
                     picture.bgra);
}

struct Difference {
  int pixels = 0;
  int top = 1 << 30;  // first row with a difference
  int bottom = -1;    // last row with one
  int bright = 0;     // differing pixels turned near white
  int dark = 0;       // and near black

  int Rows() const { return bottom - top + 1; }
};

// The differences in rows [first, end) of the two pictures.
Difference Compare(const Picture& with, const Picture& without, int first, int end) {
  Difference difference;
  for (int y = first; y < end; ++y) {
    for (int x = 0; x < with.width; ++x) {
      const std::size_t at = 4 * (static_cast<std::size_t>(y) * with.width + x);
      int delta = 0;
      for (int c = 0; c < 3; ++c)
        delta = std::max(delta, std::abs(with.bgra[at + c] - without.bgra[at + c]));
      if (delta <= 24) continue;
      ++difference.pixels;
      difference.top = std::min(difference.top, y);
      difference.bottom = y;
      const int least = std::min({with.bgra[at], with.bgra[at + 1], with.bgra[at + 2]});
      const int most = std::max({with.bgra[at], with.bgra[at + 1], with.bgra[at + 2]});
      if (least > 200) ++difference.bright;
      if (most < 50) ++difference.dark;
    }
  }
  return difference;
}

struct RendererCase {
  const char* label;
  const wchar_t* renderer;  // ZORVI_RENDERER
};

class RendererPictureTest : public ::testing::TestWithParam<RendererCase> {};

TEST_P(RendererPictureTest, ShowsTheSubtitleInTheRenderersPicture) {
  CTempDirectory dir;
  const std::wstring film = FilmPath(kStillFilm);
  SetEnvironmentVariableW(kRendererVariable, GetParam().renderer);
  const std::wstring base(dir.Path().begin(), dir.Path().end());
  // A face with Chinese glyphs, as the user would choose on the options page.
  CRestoredUserSettings restored;
  CRestoredUserSettings::StoreFontName(L"WenQuanYi Micro Hei");

  SetEnvironmentVariableW(kPicturesVariable, (base + L"\\without").c_str());
  ASSERT_TRUE(RunInFreshProcess("DISABLED_PicturePlayer.SavesTheRenderersPictures", film));
  {
    CScopedRegistration registration;
    ASSERT_EQ(registration.Result(), 0) << "regsvr32 /s Zorvi.dll";
    SetEnvironmentVariableW(kPicturesVariable, (base + L"\\with").c_str());
    ASSERT_TRUE(RunInFreshProcess("DISABLED_PicturePlayer.SavesTheRenderersPictures", film));
  }
  SetEnvironmentVariableW(kPicturesVariable, nullptr);
  SetEnvironmentVariableW(kRendererVariable, nullptr);

  Picture withDue, withoutDue, withNone, withoutNone;
  ASSERT_TRUE(ReadPicture(base + L"\\with_due.dib", withDue));
  ASSERT_TRUE(ReadPicture(base + L"\\without_due.dib", withoutDue));
  ASSERT_TRUE(ReadPicture(base + L"\\with_none.dib", withNone));
  ASSERT_TRUE(ReadPicture(base + L"\\without_none.dib", withoutNone));
  ASSERT_GE(withDue.width, 640);
  ASSERT_GE(withDue.height, 360);
  ASSERT_EQ(withDue.width, withoutDue.width);
  ASSERT_EQ(withDue.height, withoutDue.height);

  EXPECT_TRUE(withNone.raw == withoutNone.raw) << "no line due: the picture as without the plug-in";
  EXPECT_TRUE(withoutDue.raw == withoutNone.raw) << "a still film: every picture the same";
  const int half = withDue.height / 2;
  const Difference upper = Compare(withDue, withoutDue, 0, half);
  const Difference lower = Compare(withDue, withoutDue, half, withDue.height);
  EXPECT_GT(upper.pixels, 500) << "the line the file puts at the top";
  EXPECT_LT(upper.bottom, withDue.height / 4) << "at the top edge, nothing below it";
  EXPECT_GT(upper.bright, 100) << "its white";
  EXPECT_GT(upper.dark, 100) << "its dark outline";
  EXPECT_GT(lower.pixels, 3000) << "the bottom entries' three lines";
  EXPECT_GE(lower.top, withDue.height * 3 / 4) << "in the subtitle band at the bottom";
  EXPECT_GE(lower.Rows() * 2, upper.Rows() * 5) << "the later entry stacked above the first";
  EXPECT_GT(lower.bright, 300) << "the text's white";
  EXPECT_GT(lower.dark, 300) << "its dark outline";

  const std::wstring still = std::wstring(ZORVI_PREVIEWS_DIR) + L"\\wine_" +
                             std::wstring(GetParam().renderer) + L"_picture.png";
  EXPECT_TRUE(
      SavePng(Text(still.begin(), still.end()), withDue.width, withDue.height, withDue.bgra));
  std::printf("the renderer's picture: %s\n", Utf8(Text(still.begin(), still.end())).c_str());
}

INSTANTIATE_TEST_SUITE_P(WineRenderers, RendererPictureTest,
                         ::testing::Values(RendererCase{"Vmr7FromRenderFile", L"vmr7"},
                                           RendererCase{"Vmr9Windowed", L"vmr9"}),
                         [](const auto& info) { return std::string(info.param.label); });

}  // namespace
}  // namespace zorvi::test
