// The tray window's commands and the graph menu's choices on the real filter
// in a real playback graph: what reaches the running filter, the settings
// store, and the graph's other stream selectors; and the window's end when the
// filter leaves its graph on another thread.
#include <windows.h>
#include <dshow.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "filter/subtitle_control.h"
#include "filter/subtitle_filter.h"
#include "filter/subtitle_media_types.h"
#include "framework/module_strings.h"
#include "render/win32/settings_store.h"
#include "resources/resource.h"
#include "tests/filter/filter_graph_fixture.h"
#include "tests/support/scoped_settings_key.h"
#include "tests/support/shell_icon_keeper.h"
#include "tests/support/test_files.h"
#include "tests/ui/menu_reader.h"
#include "tests/ui/stream_selector_filter.h"
#include "ui/dialog_placement.h"
#include "ui/graph_menus.h"
#include "ui/tray_controller.h"

namespace zorvi::test {
namespace {

// The initialiser registers the environment before main runs, and GoogleTest then owns and deletes
// the object. The pointer itself is only there to make the call happen.
const auto* const kIconKeeper = ::testing::AddGlobalTestEnvironment(new CShellIconKeeper);

// One cue, shown from second 1 to second 2, is enough for a file to count as a subtitle that
// loads.
std::string Srt(const std::string& text) {
  return "1\n00:00:01,000 --> 00:00:02,000\n" + text + "\n";
}

// Passes every call on to the filter's control and counts SetSettings.
class CCountingControl : public ISubtitleControl {
 public:
  // The inner control is borrowed and the reference counts are its own, so this object does not
  // live by them: it must outlast the tray that uses it. QueryInterface hands out the inner
  // object, so calls made through an interface obtained that way are not counted.
  explicit CCountingControl(ISubtitleControl* inner) : inner_(inner) {}
  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    return inner_->QueryInterface(riid, ppv);
  }
  STDMETHODIMP_(ULONG) AddRef() override { return inner_->AddRef(); }
  STDMETHODIMP_(ULONG) Release() override { return inner_->Release(); }
  STDMETHODIMP LoadSubtitle(LPCWSTR path) override { return inner_->LoadSubtitle(path); }
  STDMETHODIMP GetSubtitleFile(LPWSTR* path) override { return inner_->GetSubtitleFile(path); }
  STDMETHODIMP GetSettings(SubtitleSettings* settings) override {
    return inner_->GetSettings(settings);
  }
  STDMETHODIMP SetSettings(const SubtitleSettings* settings) override {
    ++setCalls;
    return inner_->SetSettings(settings);
  }
  int setCalls = 0;

 private:
  ISubtitleControl* inner_;
};

class TrayCommandsTest : public ::testing::Test {
 protected:
  // The two subtitle files are written before the graph is built, so they already lie beside
  // movie.avi when the filter looks for them; the tests rely on one of them being loaded from the
  // start. A failed assertion here keeps the test body from running.
  void SetUp() override {
    ASSERT_TRUE(SUCCEEDED(com_.Result()));
    SetTrayTitle(LoadModuleString(IDS_TRAY_TITLE));
    TaskbarCreatedMessage();
    dir_.Write("movie.srt", Srt("plain"));
    dir_.Write("movie.chs.srt", Srt("chs"));
    FilterGraphOptions options;
    options.source = AudioVideoSource(dir_.PathOf("movie.avi"));
    graph_ = std::make_unique<CFilterGraph>(options);
    ASSERT_EQ(graph_->Result(), S_OK);
    ASSERT_EQ(graph_->Graph()->SetDefaultSyncSource(), S_OK);
    // Borrowed without a reference: it is good only while the graph keeps its filter.
    control_ = static_cast<ISubtitleControl*>(graph_->Filter());
    ASSERT_NE(Window(), nullptr);
  }

  // Asks the tray anew each time and gives null once the filter has left its graph. Tests that
  // look at the window after that keep the handle in a local first.
  HWND Window() { return graph_->Tray().Window(); }
  // The window belongs to the test's thread, so SendMessageW runs the command before it returns.
  // For a command that opens a modal dialog this means the call blocks until some other thread
  // ends that dialog.
  LRESULT Command(UINT id) { return SendMessageW(Window(), WM_COMMAND, id, 0); }

  // The returned pointer is borrowed. `base` holds a reference only until the function ends; from
  // then on the graph's reference keeps the filter alive, so the pointer is valid while the filter
  // stays in the graph.
  CStreamSelectorFilter* AddSelector(std::vector<SelectorStream> streams, const wchar_t* name) {
    auto* filter = new CStreamSelectorFilter(std::move(streams));
    ComPtr<IBaseFilter> base;
    filter->NonDelegatingQueryInterface(IID_IBaseFilter,
                                        reinterpret_cast<void**>(base.GetAddressOf()));
    EXPECT_EQ(graph_->Graph()->AddFilter(base.Get(), name), S_OK);
    return filter;
  }

  SubtitleSettings Live() {
    SubtitleSettings settings;
    InitSettings(settings);
    EXPECT_EQ(control_->GetSettings(&settings), S_OK);
    return settings;
  }

  // The path arrives in COM task memory and is copied before it is freed. No loaded file reads as
  // an empty text, whether the control gives null or an empty string, and CoTaskMemFree accepts
  // null.
  Text SubtitleFile() {
    LPWSTR path = nullptr;
    EXPECT_EQ(control_->GetSubtitleFile(&path), S_OK);
    const Text file = path != nullptr ? Text(path) : Text();
    CoTaskMemFree(path);
    return file;
  }

  // The id the menu gives the subtitle stream named `name`; 0 when missing.
  UINT SubtitleStreamId(const GraphMenuState& state, const wchar_t* name) {
    for (const MenuItem& item : ReadMenu(state.subtitleMenu))
      if (item.text == name) return item.id;
    // Callers check for 0 before they run the id, so a missing item fails as such and not as a
    // command that did nothing.
    return 0;
  }

  // Members are destroyed from the last to the first: the graph goes before the directory with its
  // files, the settings key and, at the very end, the COM scope it was created in.
  CComScope com_;
  CScopedSettingsKey key_{L"TrayCommands", L"Tahoma"};
  CTempDirectory dir_;
  std::unique_ptr<CFilterGraph> graph_;
  ISubtitleControl* control_ = nullptr;
};

// A member pointer picks the setting, so a single loop covers font height, margin and position.
struct AdjustCase {
  UINT command;
  std::int32_t SubtitleSettings::*field;
  std::int32_t before;
  std::int32_t after;
};

TEST_F(TrayCommandsTest, AdjustCommandsKeepTheirLimitsInTheFilterAndTheStore) {
  using S = SubtitleSettings;
  // Sizes move by 5, and a step that would cross a limit is dropped, not cut short. From 495 the
  // font grows to 500, but 496 would become 501 and stays 496. Downwards 10 becomes 5, while 9
  // would become 4 and stays 9; a margin of 7 stays 7 likewise.
  const AdjustCase cases[] = {
      {ID_FONT_BIGGER, &S::FontHeight, 495, 500}, {ID_FONT_BIGGER, &S::FontHeight, 496, 496},
      {ID_FONT_BIGGER, &S::FontHeight, 499, 499}, {ID_FONT_BIGGER, &S::FontHeight, 500, 500},
      {ID_FONT_BIGGER, &S::FontHeight, 40, 45},   {ID_FONT_SMALLER, &S::FontHeight, 10, 5},
      {ID_FONT_SMALLER, &S::FontHeight, 9, 9},    {ID_FONT_SMALLER, &S::FontHeight, 5, 5},
      {ID_MARGIN_BIGGER, &S::Margin, 495, 500},   {ID_MARGIN_BIGGER, &S::Margin, 496, 496},
      {ID_MARGIN_SMALLER, &S::Margin, 10, 5},     {ID_MARGIN_SMALLER, &S::Margin, 7, 7},
      {ID_MARGIN_SMALLER, &S::Margin, 0, 0},      {ID_POSITION_TOP, &S::Position, 1, 0},
      {ID_POSITION_BOTTOM, &S::Position, 0, 1},
  };
  for (const AdjustCase& c : cases) {
    SCOPED_TRACE(::testing::Message() << "command " << c.command << " from " << c.before);
    SubtitleSettings start = Live();
    // Each case begins from the live settings with just this field replaced, so the cases do not
    // depend on one another's results.
    start.*c.field = c.before;
    ASSERT_EQ(control_->SetSettings(&start), S_OK);
    EXPECT_EQ(Command(c.command), S_OK);
    SubtitleSettings expected = start;
    expected.*c.field = c.after;
    EXPECT_EQ(Live().*c.field, c.after);
    const SubtitleSettings live = Live();
    // The whole structure is compared, so a command that also changed some other setting would
    // fail here even with the right value in its own field.
    EXPECT_EQ(std::memcmp(&live, &expected, sizeof(expected)), 0);
    // Read back from the store into a fresh structure, since the live value alone would not show
    // that the command saved it.
    SubtitleSettings stored;
    InitSettings(stored);
    LoadSettings(stored);
    EXPECT_EQ(stored.*c.field, c.after);
  }
}

TEST_F(TrayCommandsTest, TopWhenAlreadyTopStillSetsOnce) {
  SubtitleSettings top = Live();
  top.Position = 0;
  ASSERT_EQ(control_->SetSettings(&top), S_OK);
  // Declared before the tray that uses it, so it is destroyed after it. The starting position was
  // set on control_ directly, so the count begins with the command.
  CCountingControl counting(control_);
  CTrayController tray;
  ASSERT_TRUE(tray.CreateTrayWindow(graph_->Graph(), &counting));
  EXPECT_EQ(SendMessageW(tray.Window(), WM_COMMAND, ID_POSITION_TOP, 0), S_OK);
  // Choosing the position already in use is still passed on to the control, exactly once; it is
  // not skipped as a change of nothing.
  EXPECT_EQ(counting.setCalls, 1);
  EXPECT_EQ(Live().Position, 0);
  DestroyWindow(tray.Window());
}

TEST_F(TrayCommandsTest, AdjustWithoutControlDoesNothing) {
  CTrayController tray;
  ASSERT_TRUE(tray.CreateTrayWindow(graph_->Graph(), nullptr));
  const SubtitleSettings before = Live();
  // S_OK is 0 as well, so this result alone would not tell a dropped command from one that worked.
  // The comparison of the settings below does.
  EXPECT_EQ(SendMessageW(tray.Window(), WM_COMMAND, ID_FONT_BIGGER, 0), 0);
  const SubtitleSettings after = Live();
  EXPECT_EQ(std::memcmp(&after, &before, sizeof(before)), 0);
  DestroyWindow(tray.Window());
}

TEST_F(TrayCommandsTest, EmbeddedStreamUnloadsTheFileFirst) {
  ASSERT_FALSE(SubtitleFile().empty());
  CStreamSelectorFilter* splitter =
      AddSelector({{MEDIATYPE_Subtitle, MEDIASUBTYPE_UTF8, L"embedded"}}, L"Splitter");
  // Starts as a text that is no path, so a callback that never ran cannot be mistaken for one that
  // found no file loaded.
  Text fileWhenEnabled = L"(not called)";
  // The callback runs at the start of Enable, so it reads the loaded file at the moment of the
  // switch. An empty text there proves that the file was unloaded before the stream was enabled,
  // not after.
  splitter->OnEnable([&](LONG) { fileWhenEnabled = SubtitleFile(); });
  HMENU menu = LoadMenuW(ModuleInstance(), MAKEINTRESOURCEW(IDR_TRAY_MENU));
  {
    // The braces end the menu state before the menu that it filled is destroyed.
    GraphMenuState state = FillGraphMenu(GetSubMenu(menu, 0), graph_->Graph());
    const UINT id = SubtitleStreamId(state, L"embedded");
    ASSERT_NE(id, 0u);
    EXPECT_TRUE(RunGraphCommand(state, id, control_, nullptr));
  }
  DestroyMenu(menu);
  EXPECT_EQ(fileWhenEnabled, L"");
  EXPECT_EQ(splitter->EnableCalls().size(), 1u);
}

TEST_F(TrayCommandsTest, FoundFileChosenInTheMenuLoads) {
  HMENU menu = LoadMenuW(ModuleInstance(), MAKEINTRESOURCEW(IDR_TRAY_MENU));
  {
    GraphMenuState state = FillGraphMenu(GetSubMenu(menu, 0), graph_->Graph());
    const auto items = ReadMenu(state.subtitleMenu);
    // Open, close, separator, then the filter's two files, the loaded one checked.
    ASSERT_EQ(items.size(), 5u);
    EXPECT_TRUE(items[3].checked);
    EXPECT_FALSE(items[4].checked);
    const UINT id = items[4].id;
    // The texts are taken before the command runs, as the command changes what is loaded.
    const std::wstring name = items[4].text;
    EXPECT_TRUE(RunGraphCommand(state, id, control_, nullptr));
    // Narrowing the name character by character works because the fixture's file names are plain
    // ASCII. The menu shows the name without its directory, which PathOf puts back.
    EXPECT_EQ(SubtitleFile(), dir_.PathOf(std::string(name.begin(), name.end())));
  }
  DestroyMenu(menu);
}

TEST_F(TrayCommandsTest, CloseUnloadsAndResetsEverySelector) {
  // The entry without a type is the selector's "none". It stands at index 1 here and at index 0 in
  // the second filter, so a reset that assumed a fixed place would fail in one of them.
  CStreamSelectorFilter* first = AddSelector(
      {{MEDIATYPE_Subtitle, MEDIASUBTYPE_UTF8, L"s0", true}, {GUID_NULL, GUID_NULL, L"none"}},
      L"First");
  CStreamSelectorFilter* second = AddSelector(
      {{GUID_NULL, GUID_NULL, L"none"}, {MEDIATYPE_Audio, GUID_NULL, L"a1", true}}, L"Second");
  EXPECT_EQ(Command(ID_CLOSE_SUBTITLE), 0);
  EXPECT_EQ(SubtitleFile(), L"");
  using Calls = std::vector<std::pair<LONG, DWORD>>;
  // The exact list is compared: a single Enable on each selector, aimed at its "none" entry and at
  // no other stream.
  EXPECT_EQ(first->EnableCalls(), (Calls{{1, AMSTREAMSELECTENABLE_ENABLE}}));
  EXPECT_EQ(second->EnableCalls(), (Calls{{0, AMSTREAMSELECTENABLE_ENABLE}}));
}

TEST_F(TrayCommandsTest, AboutRaisesTheInfoBalloon) {
  EXPECT_EQ(Command(ID_APP_ABOUT), 0);
  const NOTIFYICONDATAW record = graph_->Tray().NotifyRecord();
  EXPECT_EQ(record.dwInfoFlags, static_cast<DWORD>(NIIF_INFO));
  EXPECT_EQ(record.uTimeout, 50000u);
  // szInfo has room for 256 characters with the terminator, so a longer text is expected cut to
  // its first 255.
  EXPECT_EQ(std::wstring(record.szInfo), LoadModuleString(IDS_ABOUT_TEXT).substr(0, 255));
  EXPECT_EQ(std::wstring(record.szInfoTitle), LoadModuleString(IDS_TRAY_TITLE));
}

// Each step reaches the running filter at once and says the new delay in a
// balloon; the bounds hold, and reset goes back to none.
TEST_F(TrayCommandsTest, DelayCommandsShiftTheFilterAndSayTheNewDelay) {
  ComPtr<ISubtitleDelay> delay;
  ASSERT_EQ(
      control_->QueryInterface(IID_ISubtitleDelay, reinterpret_cast<void**>(delay.GetAddressOf())),
      S_OK);
  struct Step {
    UINT command;
    LONG delayMs;
    const wchar_t* balloon;
  };
  // The steps build on each other, so their order matters: three times later adds 500 ms each and
  // gives 1500, reset returns to 0, and twice earlier goes down to -1000.
  const Step steps[] = {
      {ID_DELAY_LATER, 500, L"字幕延迟: +0.5 秒"},
      {ID_DELAY_LATER, 1000, L"字幕延迟: +1.0 秒"},
      {ID_DELAY_LATER, 1500, L"字幕延迟: +1.5 秒"},
      {ID_DELAY_RESET, 0, L"字幕延迟: 0.0 秒"},
      {ID_DELAY_EARLIER, -500, L"字幕延迟: -0.5 秒"},
      {ID_DELAY_EARLIER, -1000, L"字幕延迟: -1.0 秒"},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.balloon);
    EXPECT_EQ(Command(step.command), 0);
    // A value that no step expects, so a getter that left it untouched would fail the comparison.
    LONG now = 12345;
    ASSERT_EQ(delay->GetSubtitleDelay(&now), S_OK);
    EXPECT_EQ(now, step.delayMs);
    const NOTIFYICONDATAW record = graph_->Tray().NotifyRecord();
    EXPECT_EQ(record.dwInfoFlags, static_cast<DWORD>(NIIF_INFO));
    EXPECT_EQ(std::wstring(record.szInfo), step.balloon);
  }
  // One step from here would give 600300. Unlike the font size, the delay is cut to its limit: the
  // first command reaches 600000 and the second stays there.
  ASSERT_EQ(delay->SetSubtitleDelay(599800), S_OK);
  EXPECT_EQ(Command(ID_DELAY_LATER), 0);
  EXPECT_EQ(Command(ID_DELAY_LATER), 0);
  LONG held = 0;
  ASSERT_EQ(delay->GetSubtitleDelay(&held), S_OK);
  EXPECT_EQ(held, 600000) << "ten minutes at most";
  EXPECT_EQ(std::wstring(graph_->Tray().NotifyRecord().szInfo), L"字幕延迟: +600.0 秒");
  // A value far out of range is accepted with S_OK and held at the lower bound.
  EXPECT_EQ(delay->SetSubtitleDelay(-2000000), S_OK);
  ASSERT_EQ(delay->GetSubtitleDelay(&held), S_OK);
  EXPECT_EQ(held, -600000);
}

// Answers the next Open dialog of `thread` with `path`, from a thread of its
// own, and keeps the name the dialog was opened with.
class COpenDialogAnswer {
 public:
  // Create it before the command that opens the dialog, because that command blocks its thread in
  // the dialog's own message loop. The worker then finds the dialog among the windows of `thread`.
  COpenDialogAnswer(DWORD thread, std::wstring path)
      : thread_(thread), path_(std::move(path)), worker_([this] { Answer(); }) {}
  // Waits for the worker, which gives up after about ten seconds if no dialog comes.
  ~COpenDialogAnswer() { worker_.join(); }
  // The worker writes the name and the rectangle before it presses OK, so read them only after the
  // command that showed the dialog has returned.
  const std::wstring& InitialName() const { return initialName_; }
  // Where the dialog showed, in screen coordinates.
  RECT Rect() const { return rect_; }
  bool Answered() const { return answered_; }

 private:
  static constexpr int kFileNameBox = 0x47c;  // cmb13, the dialog's file name box
  // Takes the first visible window of the standard dialog class and ends the enumeration with
  // FALSE. A dialog still being set up is not visible yet and is passed over until a later round.
  static BOOL CALLBACK FindDialog(HWND window, LPARAM found) {
    wchar_t name[16] = {};
    GetClassNameW(window, name, 16);
    if (std::wstring(name) != L"#32770" || !IsWindowVisible(window)) return TRUE;
    *reinterpret_cast<HWND*>(found) = window;
    return FALSE;
  }
  void Answer() {
    HWND dialog = nullptr;
    for (int i = 0; i < 1000 && dialog == nullptr; ++i) {
      EnumThreadWindows(thread_, &FindDialog, reinterpret_cast<LPARAM>(&dialog));
      if (dialog == nullptr) Sleep(10);
    }
    if (dialog == nullptr) return;
    // Let the dialog take its place first: its rectangle the same twice.
    RECT last = {};
    // Looks every 100 ms, for about four seconds at most. The first round has no earlier rectangle
    // to compare with, hence i > 0.
    for (int i = 0; i < 40; ++i) {
      Sleep(100);
      GetWindowRect(dialog, &rect_);
      if (i > 0 && EqualRect(&rect_, &last)) break;
      last = rect_;
    }
    wchar_t initial[260] = {};
    GetDlgItemTextW(dialog, kFileNameBox, initial, 260);
    initialName_ = initial;
    SetDlgItemTextW(dialog, kFileNameBox, path_.c_str());
    // Sends what a click on OK would, but posted: the worker need not wait while the dialog closes
    // and the chosen file loads.
    PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED),
                 reinterpret_cast<LPARAM>(GetDlgItem(dialog, IDOK)));
    answered_ = true;
  }
  DWORD thread_;
  std::wstring path_;
  std::wstring initialName_;
  RECT rect_ = {};
  bool answered_ = false;
  // Declared last, so the members that the thread uses are initialised before it starts.
  std::thread worker_;
};

TEST_F(TrayCommandsTest, OpenedFilesThatGiveNothingRaiseTheLoadBalloon) {
  dir_.Write("empty.srt", "");
  // Two ways to get nothing: a file that exists but is empty, and one that was never written.
  const Text chosen[] = {dir_.PathOf("empty.srt"), dir_.PathOf("missing.srt")};
  for (const Text& path : chosen) {
    SCOPED_TRACE(::testing::Message() << Utf8(path));
    // Closing first gives both rounds the same start. Otherwise the second dialog would open with
    // the first round's file, since a file that fails to load still stays the current one.
    EXPECT_EQ(Command(ID_CLOSE_SUBTITLE), 0);
    std::wstring initial;
    {
      // The helper's scope ends with its thread joined, so the name is copied out before that.
      COpenDialogAnswer answer(GetCurrentThreadId(), path);
      EXPECT_EQ(Command(ID_OPEN_SUBTITLE), 0);
      initial = answer.InitialName();
    }
    // With nothing loaded, the media's path without its extension.
    EXPECT_TRUE(initial.size() >= 5 && initial.substr(initial.size() - 5) == L"movie")
        << Utf8(initial);
    // The chosen path is kept as the current file even though loading it gave nothing.
    EXPECT_EQ(SubtitleFile(), path);
    EXPECT_EQ(graph_->BalloonText(),
              FormatMessageText(LoadModuleString(IDS_LOAD_SUBTITLE_FAILED), {path}));
  }
}

TEST_F(TrayCommandsTest, OpenedFileLoads) {
  dir_.Write("other.srt", Srt("other"));
  const Text path = dir_.PathOf("other.srt");
  {
    COpenDialogAnswer answer(GetCurrentThreadId(), path);
    EXPECT_EQ(Command(ID_OPEN_SUBTITLE), 0);
    // The loaded file is where the dialog starts.
    EXPECT_NE(answer.InitialName().find(L"movie"), std::wstring::npos)
        << Utf8(answer.InitialName());
  }
  EXPECT_EQ(SubtitleFile(), path);
}

// Cancels the next dialog of `thread` from a thread of its own, keeping its caption.
class CDialogCancel {
 public:
  // Like COpenDialogAnswer, it must exist before the call that shows the dialog. The thread id is
  // captured by value, because the constructor's parameter is gone while the worker still runs.
  explicit CDialogCancel(DWORD thread)
      : worker_([this, thread] {
          HWND dialog = nullptr;
          for (int i = 0; i < 1000 && dialog == nullptr; ++i) {
            EnumThreadWindows(thread, &FindDialog, reinterpret_cast<LPARAM>(&dialog));
            if (dialog == nullptr) Sleep(10);
          }
          if (dialog == nullptr) return;
          wchar_t caption[256] = {};
          GetWindowTextW(dialog, caption, 256);
          caption_ = caption;
          PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED),
                       reinterpret_cast<LPARAM>(GetDlgItem(dialog, IDCANCEL)));
        }) {}
  ~CDialogCancel() { Join(); }
  // Waits for the worker before reading, so the caption is complete. Call it after the dialog has
  // closed: earlier it would hold up the very thread that has to open the dialog. An empty caption
  // means that no dialog was found.
  std::wstring Caption() {
    Join();
    return caption_;
  }

 private:
  static BOOL CALLBACK FindDialog(HWND window, LPARAM found) {
    wchar_t name[16] = {};
    GetClassNameW(window, name, 16);
    if (std::wstring(name) != L"#32770" || !IsWindowVisible(window)) return TRUE;
    *reinterpret_cast<HWND*>(found) = window;
    return FALSE;
  }
  void Join() {
    // Caption may have joined already, and joining a thread twice is an error, so the destructor's
    // call must find this harmless.
    if (worker_.joinable()) worker_.join();
  }
  std::wstring caption_;
  std::thread worker_;
};

TEST_F(TrayCommandsTest, OptionsCommandShowsTheSheetCaptionedWithTheTrayTitle) {
  CDialogCancel cancel(GetCurrentThreadId());
  // Returns only when the sheet has been cancelled by the other thread.
  EXPECT_EQ(Command(ID_OPTIONS), 1);
  EXPECT_EQ(cancel.Caption(),
            LoadModuleString(IDS_TRAY_TITLE) + L" " + LoadModuleString(IDS_PROPERTIES));
}

TEST_F(TrayCommandsTest, FilterChosenInTheMenuOpensItsSheet) {
  const Text name = GetFilterDisplayName(static_cast<IBaseFilter*>(graph_->Filter()));
  ASSERT_FALSE(name.empty());
  HMENU menu = LoadMenuW(ModuleInstance(), MAKEINTRESOURCEW(IDR_TRAY_MENU));
  {
    GraphMenuState state = FillGraphMenu(GetSubMenu(menu, 0), graph_->Graph());
    UINT id = 0;
    // The item is found by its text, which must equal the filter's display name. If two filters
    // shared a name, the last one would be taken.
    for (const MenuItem& item : ReadMenu(state.filtersMenu))
      if (item.text == name) id = item.id;
    ASSERT_NE(id, 0u);
    CDialogCancel cancel(GetCurrentThreadId());
    EXPECT_TRUE(RunGraphCommand(state, id, control_, nullptr));
    EXPECT_EQ(cancel.Caption(), name + L" " + LoadModuleString(IDS_PROPERTIES));
  }
  DestroyMenu(menu);
}

// #32768 is the window class of menus. The search goes over the top-level windows of the whole
// desktop, each call continuing after the window found before, so a menu that another program
// shows counts as well.
int VisibleMenus() {
  int count = 0;
  for (HWND menu = FindWindowExW(nullptr, nullptr, L"#32768", nullptr); menu != nullptr;
       menu = FindWindowExW(nullptr, menu, L"#32768", nullptr))
    if (IsWindowVisible(menu)) ++count;
  return count;
}

// Polls every 10 ms for at most `rounds` rounds, so 500 rounds are about five seconds. The number
// must match exactly: waiting for 1 fails while a submenu is open too.
bool WaitForMenus(int count, int rounds) {
  for (int i = 0; i < rounds; ++i) {
    if (VisibleMenus() == count) return true;
    Sleep(10);
  }
  return false;
}

// Types into the menu loop of `window`'s thread, from a thread of its own, once
// the popup shows: `letters` as characters, then `keys`.
class CMenuKeys {
 public:
  // Create it before the message that opens the menu, as that message does not return while the
  // menu is up. The arguments are captured by value because the worker outlives the constructor's
  // parameters.
  CMenuKeys(HWND window, std::wstring letters, std::vector<UINT> keys, int rounds = 500)
      : worker_([=, this] {
          shown_ = WaitForMenus(1, rounds);
          if (!shown_) return;
          for (wchar_t letter : letters) {
            const int before = VisibleMenus();
            PostMessageW(window, WM_CHAR, letter, 0);
            // A letter is expected to open a submenu, and the next key must not arrive before it
            // shows. The result is ignored: with no new menu after about two seconds the worker
            // simply goes on.
            WaitForMenus(before + 1, 200);
          }
          // These are posted without waiting; the message queue keeps them in order.
          for (UINT key : keys) PostMessageW(window, WM_KEYDOWN, key, 0);
        }) {}
  ~CMenuKeys() { Join(); }
  // Joins first, so the answer is final. False means that no popup came up in time and nothing was
  // typed.
  bool Shown() {
    Join();
    return shown_;
  }

 private:
  void Join() {
    if (worker_.joinable()) worker_.join();
  }
  std::atomic<bool> shown_{false};
  std::thread worker_;
};

TEST_F(TrayCommandsTest, ButtonReleasesOpenTheMenuOtherMouseEventsDoNot) {
  for (UINT event : {WM_LBUTTONUP, WM_RBUTTONUP}) {
    // Escape closes the popup without a choice, which lets the call below return, with 0 for no
    // command.
    CMenuKeys keys(Window(), L"", {VK_ESCAPE});
    EXPECT_EQ(SendMessageW(Window(), WM_TRAYNOTIFY, 0, event), 0);
    EXPECT_TRUE(keys.Shown()) << event;
  }
  // No key helper is needed here, since these events must return without entering a menu loop.
  for (UINT event : {WM_MOUSEMOVE, WM_LBUTTONDOWN, WM_RBUTTONDOWN, WM_LBUTTONDBLCLK}) {
    EXPECT_EQ(SendMessageW(Window(), WM_TRAYNOTIFY, 0, event), 0);
    EXPECT_EQ(VisibleMenus(), 0) << event;
  }
}

TEST_F(TrayCommandsTest, ItemChosenInThePopupRunsItsCommand) {
  SubtitleSettings start = Live();
  start.FontHeight = 40;
  ASSERT_EQ(control_->SetSettings(&start), S_OK);
  // Adjust, then its first item: bigger font.
  CMenuKeys keys(Window(), L"p", {VK_RETURN});
  // The message returns the id of the chosen item, and by then its command has run: the font
  // height has gone from 40 to 45.
  EXPECT_EQ(SendMessageW(Window(), WM_TRAYNOTIFY, 0, WM_RBUTTONUP), ID_FONT_BIGGER);
  EXPECT_TRUE(keys.Shown());
  EXPECT_EQ(Live().FontHeight, 45);
}

// The open popup's submenu whose first item has `firstId`, read back while
// it shows; empty when no such submenu is up.
std::vector<MenuItem> ShownSubmenu(UINT firstId) {
  for (HWND window = FindWindowExW(nullptr, nullptr, L"#32768", nullptr); window != nullptr;
       window = FindWindowExW(nullptr, window, L"#32768", nullptr)) {
    if (!IsWindowVisible(window)) continue;
    // Asks the menu's window for the menu it shows, so the items are read as they are on screen
    // and not from the resource.
    const auto menu = reinterpret_cast<HMENU>(SendMessageW(window, MN_GETHMENU, 0, 0));
    std::vector<MenuItem> items = menu != nullptr ? ReadMenu(menu) : std::vector<MenuItem>();
    // The main popup is among these windows too; the id of the first item tells the wanted submenu
    // from it.
    if (!items.empty() && items[0].id == firstId) return items;
  }
  return {};
}

// Opens the popup as a click on the icon does, goes to the submenu of
// `letter` and reads it while it shows; then the menu is dismissed.
std::vector<MenuItem> ReadOpenSubmenu(HWND trayWindow, wchar_t letter, UINT firstId) {
  // Filled by the reader thread and returned only after the join, so the two threads never use it
  // at the same time. It stays empty if the popup or the submenu fails to show.
  std::vector<MenuItem> items;
  std::thread reader([&] {
    if (!WaitForMenus(1, 500)) return;
    PostMessageW(trayWindow, WM_CHAR, letter, 0);
    if (WaitForMenus(2, 200)) items = ShownSubmenu(firstId);
    // One Escape closes the submenu and the second the popup, which lets the SendMessageW below
    // return.
    PostMessageW(trayWindow, WM_KEYDOWN, VK_ESCAPE, 0);
    PostMessageW(trayWindow, WM_KEYDOWN, VK_ESCAPE, 0);
  });
  SendMessageW(trayWindow, WM_TRAYNOTIFY, 0, WM_RBUTTONUP);
  reader.join();
  return items;
}

// The adjust submenu shows the position in use, checked, and the delay that
// reset takes back, as the running filter has them when the menu opens.
TEST_F(TrayCommandsTest, AdjustMenuChecksThePositionAndShowsTheDelay) {
  ComPtr<ISubtitleDelay> delay;
  ASSERT_EQ(
      control_->QueryInterface(IID_ISubtitleDelay, reinterpret_cast<void**>(delay.GetAddressOf())),
      S_OK);
  struct Case {
    std::int32_t position;
    LONG delayMs;
    const wchar_t* reset;
  };
  const Case cases[] = {
      {0, 1500, L"重置字幕延迟 (+1.5 秒)"},
      {1, -500, L"重置字幕延迟 (-0.5 秒)"},
      {1, 0, L"重置字幕延迟 (0.0 秒)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reset);
    SubtitleSettings settings = Live();
    settings.Position = c.position;
    ASSERT_EQ(control_->SetSettings(&settings), S_OK);
    ASSERT_EQ(delay->SetSubtitleDelay(c.delayMs), S_OK);
    const std::vector<MenuItem> items = ReadOpenSubmenu(Window(), L'p', ID_FONT_BIGGER);
    // The count covers separators as well, so index 11 further down is the last entry of the
    // submenu.
    ASSERT_EQ(items.size(), 12u);
    for (const MenuItem& item : items) {
      const bool inUse = item.id == (c.position == 0 ? ID_POSITION_TOP : ID_POSITION_BOTTOM);
      // Checked for every item: the position in use has the mark and all the others have none, so
      // a mark left on the other position would fail.
      EXPECT_EQ(item.checked, inUse) << item.id;
      if (inUse) {
        EXPECT_TRUE(item.radio);
      }
    }
    EXPECT_EQ(items[11].id, static_cast<UINT>(ID_DELAY_RESET));
    EXPECT_EQ(items[11].text, c.reset);
  }
  // The item still resets.
  EXPECT_EQ(Command(ID_DELAY_RESET), 0);
  LONG now = 1;
  ASSERT_EQ(delay->GetSubtitleDelay(&now), S_OK);
  EXPECT_EQ(now, 0);
}

// With a file loaded close is on; once closed, it is greyed.
TEST_F(TrayCommandsTest, CloseIsGreyedOnceNothingIsLoaded) {
  ASSERT_FALSE(SubtitleFile().empty());
  // The submenu is recognised by its first item, open; the item after it is close.
  std::vector<MenuItem> items = ReadOpenSubmenu(Window(), L's', ID_OPEN_SUBTITLE);
  ASSERT_GE(items.size(), 2u);
  EXPECT_FALSE(items[1].grayed);
  EXPECT_EQ(Command(ID_CLOSE_SUBTITLE), 0);
  items = ReadOpenSubmenu(Window(), L's', ID_OPEN_SUBTITLE);
  ASSERT_GE(items.size(), 2u);
  EXPECT_EQ(items[1].id, static_cast<UINT>(ID_CLOSE_SUBTITLE));
  EXPECT_TRUE(items[1].grayed);
  // The files beside the film are still listed, below the separator.
  EXPECT_TRUE(items.back().id >= ID_STREAM_FIRST && !items.back().separator);
}

POINT Centre(const RECT& rect) {
  return {(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2};
}

// The Open dialog goes over the player's window, wherever that is, and not
// into the screen's corner where the tray's hidden window sits.
TEST_F(TrayCommandsTest, OpenDialogShowsOverThePlayer) {
  dir_.Write("other.srt", Srt("other"));
  // A plain visible window on the test's own thread plays the player, placed away from the
  // screen's corner so that the two places can be told apart.
  const HWND player = CreateWindowExW(0, L"STATIC", L"player", WS_OVERLAPPEDWINDOW | WS_VISIBLE,
                                      300, 200, 700, 500, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(player, nullptr);
  EXPECT_EQ(PlayerWindow(Window()), player);
  RECT rect = {};
  {
    // Chosen in the popup, as a user does: the menu leaves the tray's own
    // window in the foreground.
    COpenDialogAnswer answer(GetCurrentThreadId(), dir_.PathOf("other.srt"));
    // The two helpers take turns: this one picks open in the popup, and the dialog which that
    // brings up is then answered by the other. Both wait for windows of different classes, so
    // neither takes the other's.
    CMenuKeys keys(Window(), L"s", {VK_RETURN});
    EXPECT_EQ(SendMessageW(Window(), WM_TRAYNOTIFY, 0, WM_RBUTTONUP), ID_OPEN_SUBTITLE);
    EXPECT_TRUE(keys.Shown());
    // Read after the message has returned, when the dialog is closed and its last measured place
    // is known.
    rect = answer.Rect();
  }
  EXPECT_EQ(SubtitleFile(), dir_.PathOf("other.srt"));
  RECT playerRect = {};
  GetWindowRect(player, &playerRect);
  // Over it, and not where the tray's hidden window sits. (Where exactly
  // depends on the size Wine's dialog settles on, which varies with load.)
  const POINT middle = Centre(rect);
  EXPECT_TRUE(middle.x > playerRect.left && middle.x < playerRect.right &&
              middle.y > playerRect.top && middle.y < playerRect.bottom)
      << rect.left << "," << rect.top << "-" << rect.right << "," << rect.bottom
      << " not over the player at " << playerRect.left << "," << playerRect.top;
  RECT trayRect = {};
  GetWindowRect(Window(), &trayRect);
  EXPECT_FALSE(rect.left == trayRect.left && rect.top == trayRect.top);
  // The player must be gone before the next part, which checks where the dialog goes without one.
  DestroyWindow(player);
  // Without a player, over the cursor's monitor.
  {
    COpenDialogAnswer answer(GetCurrentThreadId(), dir_.PathOf("other.srt"));
    CMenuKeys keys(Window(), L"s", {VK_RETURN});
    EXPECT_EQ(SendMessageW(Window(), WM_TRAYNOTIFY, 0, WM_RBUTTONUP), ID_OPEN_SUBTITLE);
    rect = answer.Rect();
  }
  POINT cursor = {};
  ASSERT_TRUE(GetCursorPos(&cursor));
  MONITORINFO monitor = {};
  // GetMonitorInfoW needs the structure's size filled in beforehand.
  monitor.cbSize = sizeof(monitor);
  GetMonitorInfoW(MonitorFromPoint(cursor, MONITOR_DEFAULTTONEAREST), &monitor);
  // On that monitor and away from its corner, where the tray's hidden window
  // sits. (Not the exact middle: under load Wine's dialog may take another
  // size once shown.)
  const RECT& work = monitor.rcWork;
  const POINT dialogMiddle = Centre(rect);
  EXPECT_TRUE(dialogMiddle.x > work.left && dialogMiddle.x < work.right &&
              dialogMiddle.y > work.top && dialogMiddle.y < work.bottom)
      << rect.left << "," << rect.top << "-" << rect.right << "," << rect.bottom << " on "
      << work.left << "," << work.top << "-" << work.right << "," << work.bottom;
  EXPECT_FALSE(rect.left == work.left && rect.top == work.top);
  // A hidden or minimised window is no player.
  const HWND hidden = CreateWindowExW(0, L"STATIC", L"hidden", WS_OVERLAPPEDWINDOW, 300, 200, 700,
                                      500, nullptr, nullptr, nullptr, nullptr);
  // The window differs from the earlier player in lacking WS_VISIBLE, so it is the missing
  // visibility that rules it out.
  EXPECT_EQ(PlayerWindow(Window()), nullptr);
  DestroyWindow(hidden);
}

TEST_F(TrayCommandsTest, StreamChosenInThePopupSwitchesItsSelector) {
  CStreamSelectorFilter* splitter =
      AddSelector({{MEDIATYPE_Audio, GUID_NULL, L"a0", true}, {MEDIATYPE_Audio, GUID_NULL, L"a1"}},
                  L"Splitter");
  // Audio (the first submenu with our graph's video-less selectors), then a1.
  CMenuKeys keys(Window(), L"a", {VK_DOWN, VK_RETURN});
  const LRESULT id = SendMessageW(Window(), WM_TRAYNOTIFY, 0, WM_RBUTTONUP);
  EXPECT_TRUE(keys.Shown());
  EXPECT_GE(id, ID_STREAM_FIRST);
  using Calls = std::vector<std::pair<LONG, DWORD>>;
  // Index 1 is a1 in the filter's own table, so the menu id was turned back into the right stream
  // of the right selector.
  EXPECT_EQ(splitter->EnableCalls(), (Calls{{1, AMSTREAMSELECTENABLE_ENABLE}}));
}

// Dispatches what is queued and returns without waiting. Windows lets a window be destroyed only
// by the thread that created it, so when the filter leaves on another thread, the window's end has
// to be carried out here.
void PumpMessages() {
  MSG message;
  while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
}

TEST_F(TrayCommandsTest, LeavingOnAnotherThreadEndsTheWindowOnItsOwn) {
  CStreamSelectorFilter* splitter = AddSelector({{GUID_NULL, GUID_NULL, L"none"}}, L"Splitter");
  // Kept now, because the tray gives up its handle when the filter leaves, while the window itself
  // lives on until messages are pumped.
  const HWND window = Window();
  ASSERT_TRUE(graph_->Tray().IsIconAdded());
  CSubtitleFilter* filter = graph_->Filter();
  // The graph drops its reference in RemoveFilter. This one keeps the filter, and the tray looked
  // at below, alive until the checks are done.
  filter->AddRef();
  std::thread leaver([&] {
    CComScope com;
    graph_->Graph()->RemoveFilter(static_cast<IBaseFilter*>(filter));
  });
  // The window's thread is blocked here and handles no messages, so leaving the graph must not
  // wait for it; if it did, both threads would hang.
  leaver.join();
  EXPECT_EQ(graph_->Tray().Graph(), nullptr);
  EXPECT_EQ(graph_->Tray().Control(), nullptr);
  EXPECT_EQ(graph_->Tray().Window(), nullptr);
  EXPECT_FALSE(graph_->Tray().IsIconAdded());
  // A command still queued for the old window reaches neither graph nor filter.
  SendMessageW(window, WM_COMMAND, ID_CLOSE_SUBTITLE, 0);
  // In a living tray, close would enable this selector's "none" entry. No recorded call shows that
  // the detached window did nothing.
  EXPECT_TRUE(splitter->EnableCalls().empty());
  PumpMessages();
  EXPECT_FALSE(IsWindow(window));
  filter->Release();
}

TEST_F(TrayCommandsTest, MenuOpenWhileTheFilterLeavesRunsNothing) {
  CStreamSelectorFilter* splitter =
      AddSelector({{MEDIATYPE_Audio, GUID_NULL, L"a0", true}, {MEDIATYPE_Audio, GUID_NULL, L"a1"}},
                  L"Splitter");
  CSubtitleFilter* filter = graph_->Filter();
  filter->AddRef();
  const HWND window = Window();
  std::atomic<bool> left{false};
  std::thread leaver([&] {
    if (!WaitForMenus(1, 500)) return;
    CComScope com;
    graph_->Graph()->RemoveFilter(static_cast<IBaseFilter*>(filter));
    // Set once the filter is out and before any key is typed, so the choice is made in a menu
    // whose filter has already left.
    left = true;
    // Audio, then its second stream: it would switch the splitter.
    PostMessageW(window, WM_CHAR, L'a', 0);
    // Gives the submenu time to open before the next keys; they are meant to land on its second
    // stream.
    Sleep(100);
    PostMessageW(window, WM_KEYDOWN, VK_DOWN, 0);
    PostMessageW(window, WM_KEYDOWN, VK_RETURN, 0);
  });
  SendMessageW(window, WM_TRAYNOTIFY, 0, WM_RBUTTONUP);
  leaver.join();
  // Without this, a popup that never opened would pass as well, since then nothing would have been
  // typed and no stream enabled.
  EXPECT_TRUE(left);
  EXPECT_TRUE(splitter->EnableCalls().empty());
  PumpMessages();
  EXPECT_FALSE(IsWindow(window));
  filter->Release();
}

TEST_F(TrayCommandsTest, ReleasingTheGraphOnAnotherThreadEndsTheWindow) {
  // The handle has to be taken first: Window() goes through graph_, which is null after the reset.
  const HWND window = Window();
  std::thread releaser([&] {
    CComScope com;
    // Drops the fixture's graph on a thread other than the window's. control_ must not be used
    // after this, as it was only borrowed from the graph's filter.
    graph_.reset();
  });
  releaser.join();
  PumpMessages();
  EXPECT_FALSE(IsWindow(window));
}

}  // namespace
}  // namespace zorvi::test
