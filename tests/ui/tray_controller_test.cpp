/*
 * Exercises CTrayController against the live Windows shell and window manager instead of mocks. A
 * typical test joins with CreateTrayWindow, copies NotifyRecord, acts on the window and then
 * compares the controller's own view, IsIconAdded, with the shell's, ShellHasIcon. The tray title
 * lives outside the controllers and is shared by the tests, so the fixture loads it before the
 * suite and again after each test. A hook-based helper makes the first add fail, and a
 * parameterized suite covers the cutting of balloon texts.
 */
#include "ui/tray_controller.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <thread>

#include "framework/module_strings.h"
#include "resources/resource.h"
#include "tests/support/shell_icon_keeper.h"
#include "tests/support/test_files.h"

namespace zorvi {
namespace {

using test::T;
using test::Utf8;

// The controller only stores these two pointers; it never calls them.
int graphStandIn;
int controlStandIn;
// Two distinct non-null addresses, so the equality checks can tell graph, control and null apart.
// Dereferencing either one would be undefined behaviour.
IFilterGraph* const kGraph = reinterpret_cast<IFilterGraph*>(&graphStandIn);
ISubtitleControl* const kControl = reinterpret_cast<ISubtitleControl*>(&controlStandIn);

// Asks the shell itself whether it holds an icon for this window and id: a
// modification without any field succeeds only for an existing icon.
bool ShellHasIcon(HWND window, UINT id) {
  NOTIFYICONDATAW probe = {};
  probe.cbSize = kNotifyRecordSize;
  probe.hWnd = window;
  probe.uID = id;
  return Shell_NotifyIconW(NIM_MODIFY, &probe) != FALSE;
}

// Uses the handle and id alone, so a record copied before the window was destroyed can still be
// looked up afterwards.
bool ShellHasIcon(const NOTIFYICONDATAW& record) { return ShellHasIcon(record.hWnd, record.uID); }

Text WindowTitle(HWND window) {
  wchar_t buffer[256] = {};
  GetWindowTextW(window, buffer, 256);
  return buffer;
}

// Registered during static initialization, because environments have to be added before the tests
// run. GoogleTest takes ownership, so nothing here may delete the object.
const auto* const keeper = ::testing::AddGlobalTestEnvironment(new test::CShellIconKeeper);

// GoogleTest runs the static setup once per suite, and again for the derived balloon suite, so
// neither depends on the other having run.
class TrayControllerTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // What the module start does.
    ASSERT_TRUE(LoadTrayTitle(ModuleInstance()));
    // A zero id would be WM_NULL, and the tests that send this message would then say nothing
    // about the taskbar handling.
    ASSERT_NE(TaskbarCreatedMessage(), 0u);
  }
  // Some tests replace the shared title; loading it again keeps them from changing what later
  // tests see, whatever the order.
  void TearDown() override { LoadTrayTitle(ModuleInstance()); }
};

TEST_F(TrayControllerTest, JoinAddsIconAndLeaveDeletesIt) {
  CTrayController tray;
  EXPECT_EQ(tray.NotifyRecord().cbSize, kNotifyRecordSize);
  EXPECT_FALSE(tray.IsIconAdded());

  ASSERT_TRUE(tray.CreateTrayWindow(kGraph, kControl));
  const HWND window = tray.Window();
  ASSERT_TRUE(IsWindow(window));
  EXPECT_EQ(tray.Graph(), kGraph);
  EXPECT_EQ(tray.Control(), kControl);
  EXPECT_TRUE(tray.IsIconAdded());

  // A copy, since the checks after the window's destruction need the old handle.
  const NOTIFYICONDATAW record = tray.NotifyRecord();
  EXPECT_EQ(record.cbSize, kNotifyRecordSize);
  EXPECT_EQ(record.hWnd, window);
  EXPECT_EQ(record.uFlags, static_cast<UINT>(NIF_MESSAGE | NIF_ICON | NIF_TIP));
  EXPECT_EQ(record.uCallbackMessage, 0x8001u);
  EXPECT_EQ(Text(record.szTip), T("Zorvi 字幕插件"));
  EXPECT_TRUE(ShellHasIcon(record));

  // The icon is our own, at the small-icon size.
  ICONINFO info = {};
  // GetIconInfo creates two new bitmaps that belong to the caller, hence the two DeleteObject
  // calls below. If the icon had no colour bitmap, the zeroed BITMAP would stay 0 by 0 and the
  // size checks would fail.
  ASSERT_TRUE(GetIconInfo(record.hIcon, &info));
  BITMAP bitmap = {};
  GetObjectW(info.hbmColor, sizeof(bitmap), &bitmap);
  EXPECT_EQ(bitmap.bmWidth, GetSystemMetrics(SM_CXSMICON));
  EXPECT_EQ(bitmap.bmHeight, GetSystemMetrics(SM_CYSMICON));
  DeleteObject(info.hbmColor);
  DeleteObject(info.hbmMask);

  // Destroying the window directly is enough to leave: its destruction messages are handled before
  // DestroyWindow returns, so the checks can follow without a message loop.
  ASSERT_TRUE(DestroyWindow(window));
  EXPECT_EQ(tray.Window(), nullptr);
  EXPECT_EQ(tray.Graph(), nullptr);
  EXPECT_EQ(tray.Control(), nullptr);
  EXPECT_FALSE(tray.IsIconAdded());
  EXPECT_FALSE(ShellHasIcon(record));
}

TEST_F(TrayControllerTest, ControlPointerMayBeNull) {
  CTrayController tray;
  ASSERT_TRUE(tray.CreateTrayWindow(kGraph, nullptr));
  EXPECT_EQ(tray.Control(), nullptr);
  EXPECT_TRUE(tray.IsIconAdded());
  DestroyWindow(tray.Window());
}

TEST_F(TrayControllerTest, EachControllerHasItsOwnIcon) {
  CTrayController first;
  CTrayController second;
  ASSERT_TRUE(first.CreateTrayWindow(kGraph, kControl));
  ASSERT_TRUE(second.CreateTrayWindow(kGraph, kControl));
  EXPECT_NE(first.NotifyRecord().uID, second.NotifyRecord().uID);
  EXPECT_TRUE(first.IsIconAdded());
  EXPECT_TRUE(second.IsIconAdded());

  // A second join while a window exists makes no second window.
  const HWND window = first.Window();
  // A refused join returns false and leaves the existing window in place.
  EXPECT_FALSE(first.CreateTrayWindow(kGraph, kControl));
  EXPECT_EQ(first.Window(), window);

  DestroyWindow(first.Window());
  // The saved handle is needed because first.Window() is already null, while the record still
  // holds its uID.
  EXPECT_FALSE(ShellHasIcon(window, first.NotifyRecord().uID));
  EXPECT_TRUE(ShellHasIcon(second.NotifyRecord()));
  DestroyWindow(second.Window());
}

TEST_F(TrayControllerTest, WindowIsHiddenPopupOfReusedClass) {
  CTrayController first;
  CTrayController second;
  ASSERT_TRUE(first.CreateTrayWindow(kGraph, kControl));
  ASSERT_TRUE(second.CreateTrayWindow(kGraph, kControl));
  const HWND window = first.Window();

  EXPECT_EQ(static_cast<DWORD>(GetWindowLongW(window, GWL_STYLE)), 0x86000000u);
  EXPECT_EQ(static_cast<DWORD>(GetWindowLongW(window, GWL_EXSTYLE)), 0x20u);
  EXPECT_FALSE(IsWindowVisible(window));
  // For a popup GetParent reports the owner, so this and the GW_OWNER check both show that the
  // window belongs to no other window.
  EXPECT_EQ(GetParent(window), nullptr);
  EXPECT_EQ(GetWindow(window, GW_OWNER), nullptr);
  EXPECT_EQ(GetMenu(window), nullptr);
  RECT rect = {};
  GetWindowRect(window, &rect);
  EXPECT_EQ(rect.right - rect.left, 0);
  EXPECT_EQ(rect.bottom - rect.top, 0);
  EXPECT_EQ(WindowTitle(window), T("Zorvi 字幕插件"));
  // The creating thread handles the window's messages and is the only one that may destroy it.
  EXPECT_EQ(GetWindowThreadProcessId(window, nullptr), GetCurrentThreadId());

  wchar_t className[64] = {};
  GetClassNameW(window, className, 64);
  EXPECT_EQ(Text(className), Text(kTrayWindowClass));
  EXPECT_EQ(GetClassLongPtrW(window, GCL_STYLE), 0u);
  EXPECT_EQ(reinterpret_cast<HCURSOR>(GetClassLongPtrW(window, GCLP_HCURSOR)),
            LoadCursorW(nullptr, IDC_ARROW));
  EXPECT_EQ(GetClassLongPtrW(window, GCLP_HICON), 0u);
  EXPECT_EQ(GetClassLongPtrW(window, GCLP_HBRBACKGROUND), 0u);
  // One class for both windows.
  EXPECT_EQ(GetClassLongPtrW(window, GCW_ATOM), GetClassLongPtrW(second.Window(), GCW_ATOM));

  DestroyWindow(first.Window());
  DestroyWindow(second.Window());

  // The class stays registered and serves the next window.
  WNDCLASSEXW existing = {};
  // GetClassInfoExW needs the structure size filled in before the call.
  existing.cbSize = sizeof(existing);
  EXPECT_TRUE(GetClassInfoExW(ModuleInstance(), kTrayWindowClass, &existing));
  CTrayController third;
  ASSERT_TRUE(third.CreateTrayWindow(kGraph, kControl));
  EXPECT_TRUE(third.IsIconAdded());
  DestroyWindow(third.Window());
}

TEST_F(TrayControllerTest, SecondJoinMakesNewWindowWithFirstTooltip) {
  CTrayController tray;
  ASSERT_TRUE(tray.CreateTrayWindow(kGraph, kControl));
  DestroyWindow(tray.Window());
  ASSERT_FALSE(tray.IsIconAdded());

  // Only the window title follows this change. The record keeps the tip from the first join, so
  // the two texts differ after the second one.
  SetTrayTitle(T("another title"));
  ASSERT_TRUE(tray.CreateTrayWindow(kGraph, nullptr));
  EXPECT_EQ(WindowTitle(tray.Window()), T("another title"));
  const NOTIFYICONDATAW record = tray.NotifyRecord();
  EXPECT_EQ(record.hWnd, tray.Window());
  EXPECT_EQ(Text(record.szTip), T("Zorvi 字幕插件"));
  EXPECT_EQ(tray.Graph(), kGraph);
  EXPECT_EQ(tray.Control(), nullptr);
  EXPECT_TRUE(tray.IsIconAdded());
  EXPECT_TRUE(ShellHasIcon(record));
  DestroyWindow(tray.Window());
}

TEST_F(TrayControllerTest, LongTooltipIsCutTo63) {
  // Set before the first join, because a later change no longer reaches the tip. Of the 100
  // characters the first 63 remain, and the icon is still added.
  SetTrayTitle(Text(100, L't'));
  CTrayController tray;
  ASSERT_TRUE(tray.CreateTrayWindow(kGraph, kControl));
  EXPECT_EQ(Text(tray.NotifyRecord().szTip), Text(63, L't'));
  EXPECT_TRUE(tray.IsIconAdded());
  DestroyWindow(tray.Window());
}

TEST_F(TrayControllerTest, TaskbarCreatedAddsLostIconAgain) {
  CTrayController tray;
  ASSERT_TRUE(tray.CreateTrayWindow(kGraph, kControl));
  // Puts NIF_INFO into the stored record first; adding the icon again with those flags unchanged
  // would repeat the balloon.
  ASSERT_TRUE(tray.ShowBalloon(NIIF_INFO, L"text", L"title", 3000));
  const NOTIFYICONDATAW record = tray.NotifyRecord();
  ASSERT_TRUE(record.uFlags & NIF_INFO);

  // A restarted shell has forgotten the icon.
  NOTIFYICONDATAW lost = record;
  // Deletes the icon behind the controller's back, which is how a shell restart looks to it: the
  // controller is not told until the message below arrives.
  ASSERT_TRUE(Shell_NotifyIconW(NIM_DELETE, &lost));
  ASSERT_FALSE(ShellHasIcon(record));

  // On the window's own thread SendMessageW calls the window procedure directly, so the icon is
  // back by the time it returns.
  EXPECT_EQ(SendMessageW(tray.Window(), TaskbarCreatedMessage(), 0, 0), 0);
  EXPECT_TRUE(ShellHasIcon(record));
  EXPECT_TRUE(tray.IsIconAdded());
  // The balloon is not shown again with the icon.
  EXPECT_EQ(tray.NotifyRecord().uFlags, static_cast<UINT>(NIF_MESSAGE | NIF_ICON | NIF_TIP));
  DestroyWindow(tray.Window());
  EXPECT_FALSE(ShellHasIcon(record));
}

// Holds the shell's place for the icon of the next tray window made on this
// thread: the shell then refuses that window's own first add, as it would
// while it is not up yet. Release gives the place back.
class CIconSquatter {
 public:
  // The hook callback receives no user data, so the id and the record are static. Only one
  // squatter may therefore exist at a time.
  explicit CIconSquatter(UINT iconId) {
    iconId_ = iconId;
    squatted_ = {};
    hook_ = SetWindowsHookExW(WH_CBT, &CIconSquatter::Hook, nullptr, GetCurrentThreadId());
  }
  ~CIconSquatter() { Release(); }
  CIconSquatter(const CIconSquatter&) = delete;
  CIconSquatter& operator=(const CIconSquatter&) = delete;

  static bool Squatted() { return squatted_.hWnd != nullptr; }
  void Release() {
    // Unhooking comes first, so no later window can be squatted once the record is cleared. A
    // second call, such as the destructor's after an explicit Release, finds nothing left to do.
    if (hook_ != nullptr) UnhookWindowsHookEx(hook_);
    hook_ = nullptr;
    if (Squatted()) Shell_NotifyIconW(NIM_DELETE, &squatted_);
    squatted_ = {};
  }

 private:
  // Called as the window is made, before its WM_CREATE adds the icon.
  static LRESULT CALLBACK Hook(int code, WPARAM wParam, LPARAM lParam) {
    const auto window = reinterpret_cast<HWND>(wParam);
    wchar_t className[64] = {};
    // The code is tested first because wParam is the new window's handle for HCBT_CREATEWND but
    // means other things for other codes. Once one icon is held, further windows pass untouched.
    if (code == HCBT_CREATEWND && !Squatted() && GetClassNameW(window, className, 64) > 0 &&
        Text(className) == kTrayWindowClass) {
      NOTIFYICONDATAW record = {};
      record.cbSize = kNotifyRecordSize;
      record.hWnd = window;
      record.uID = iconId_;
      // The shell refuses a second add for the same window and id, which is what makes the
      // controller's own add fail. The record is kept only on success, so Squatted() proves that
      // the place is really taken.
      if (Shell_NotifyIconW(NIM_ADD, &record)) squatted_ = record;
    }
    // A nonzero result for HCBT_CREATEWND would stop the window from being created, so the hook
    // passes on the next hook's answer.
    return CallNextHookEx(nullptr, code, wParam, lParam);
  }

  static inline UINT iconId_ = 0;
  static inline NOTIFYICONDATAW squatted_ = {};
  HHOOK hook_ = nullptr;
};

TEST_F(TrayControllerTest, TaskbarCreatedAddsAnIconWhoseFirstAddFailed) {
  CTrayController tray;
  // The id is already in the record before the join, so the squatter can claim the very pair the
  // controller will use.
  CIconSquatter squatter(tray.NotifyRecord().uID);
  // The join succeeds although the icon is refused: the window must survive to receive the taskbar
  // message later.
  ASSERT_TRUE(tray.CreateTrayWindow(kGraph, kControl));
  ASSERT_TRUE(squatter.Squatted());
  EXPECT_FALSE(tray.IsIconAdded());
  // Nothing to show a balloon over yet.
  EXPECT_TRUE(tray.ShowBalloon(NIIF_ERROR, L"text", L"title", 3000));

  // The shell comes up (empty) and says so.
  squatter.Release();
  const NOTIFYICONDATAW record = tray.NotifyRecord();
  ASSERT_FALSE(ShellHasIcon(record));
  EXPECT_EQ(SendMessageW(tray.Window(), TaskbarCreatedMessage(), 0, 0), 0);
  EXPECT_TRUE(tray.IsIconAdded());
  EXPECT_TRUE(ShellHasIcon(record));
  EXPECT_TRUE(tray.ShowBalloon(NIIF_ERROR, L"text", L"title", 3000));
  DestroyWindow(tray.Window());
  EXPECT_FALSE(tray.IsIconAdded());
  EXPECT_FALSE(ShellHasIcon(record));
}

// An empty optional is passed to ShowBalloon as a null pointer, which is expected to give an empty
// field.
struct BalloonCase {
  const char* name;
  std::optional<Text> text;
  std::optional<Text> title;
  Text expectedText;
  Text expectedTitle;
};

// Together the two units encode U+1F600. A wchar_t has 16 bits on Windows, so such a character
// takes two places and a cut can fall between them.
const wchar_t kHighSurrogate = 0xD83D;
const wchar_t kLowSurrogate = 0xDE00;

// The offset must be at most length - 2, as the pair fills offset and offset + 1. WithPairAt(253,
// 255) puts it in the last two places.
Text WithPairAt(std::size_t offset, std::size_t length) {
  Text text(length, L'x');
  text[offset] = kHighSurrogate;
  text[offset + 1] = kLowSurrogate;
  return text;
}

class BalloonTest : public TrayControllerTest, public ::testing::WithParamInterface<BalloonCase> {};

TEST_P(BalloonTest, FieldsAreCutToTheirSize) {
  const BalloonCase& c = GetParam();
  CTrayController tray;
  ASSERT_TRUE(tray.CreateTrayWindow(kGraph, kControl));
  EXPECT_TRUE(tray.ShowBalloon(NIIF_ERROR, c.text ? c.text->c_str() : nullptr,
                               c.title ? c.title->c_str() : nullptr, 3000));
  const NOTIFYICONDATAW record = tray.NotifyRecord();
  EXPECT_EQ(Text(record.szInfo), c.expectedText);
  EXPECT_EQ(Text(record.szInfoTitle), c.expectedTitle);
  EXPECT_EQ(record.uFlags, static_cast<UINT>(NIF_MESSAGE | NIF_ICON | NIF_TIP | NIF_INFO));
  EXPECT_EQ(record.dwInfoFlags, static_cast<DWORD>(NIIF_ERROR));
  EXPECT_EQ(record.uTimeout, 3000u);
  DestroyWindow(tray.Window());
}

// The limits are 255 units of text and 63 of title. A text pair at 254 fills 254 and 255, so only
// its first half would fit and 254 units remain; at 253 it fills 253 and 254 and stays whole. For
// titles the same edge lies between 62 and 61. The names become part of the test names, so they
// must be unique and free of spaces.
INSTANTIATE_TEST_SUITE_P(
    Lengths, BalloonTest,
    ::testing::Values(BalloonCase{"Short", T("加载失败"), T("Zorvi"), T("加载失败"), T("Zorvi")},
                      BalloonCase{"ExactlyFull", Text(255, L'a'), Text(63, L'b'), Text(255, L'a'),
                                  Text(63, L'b')},
                      BalloonCase{"TooLong", Text(300, L'a'), Text(100, L'b'), Text(255, L'a'),
                                  Text(63, L'b')},
                      BalloonCase{"Null", std::nullopt, std::nullopt, Text(), Text()},
                      // A pair that would be cut in half is left out whole.
                      BalloonCase{"PairAcrossTheEnd", WithPairAt(254, 300), WithPairAt(62, 70),
                                  Text(254, L'x'), Text(62, L'x')},
                      BalloonCase{"PairJustInside", WithPairAt(253, 300), WithPairAt(61, 70),
                                  WithPairAt(253, 255), WithPairAt(61, 63)}),
    [](const auto& info) { return std::string(info.param.name); });

// What the filter sees of the tray: joining makes the window once (a second
// join keeps it and its pointers), a notice is a balloon with the tray title
// and its kind's icon for three seconds, leaving takes window and icon away.
TEST_F(TrayControllerTest, FilterNoticesGoToTheIcon) {
  CTrayController tray;
  FilterNotices& notices = tray;
  notices.FilterJoinedGraph(kGraph, kControl);
  const HWND window = tray.Window();
  ASSERT_NE(window, nullptr);
  EXPECT_TRUE(tray.IsIconAdded());
  // Passes a null control on purpose: had the second join replaced the pointers, Control() would
  // now be null.
  notices.FilterJoinedGraph(kGraph, nullptr);
  EXPECT_EQ(tray.Window(), window);
  EXPECT_EQ(tray.Control(), kControl);
  struct Case {
    NoticeKind kind;
    DWORD icon;
  };
  const Case cases[] = {{NoticeKind::kError, NIIF_ERROR}, {NoticeKind::kInformation, NIIF_INFO}};
  for (const Case& c : cases) {
    notices.Notify(c.kind, T("加载失败"));
    const NOTIFYICONDATAW record = tray.NotifyRecord();
    EXPECT_EQ(Text(record.szInfo), T("加载失败"));
    EXPECT_EQ(Text(record.szInfoTitle), T("Zorvi 字幕插件"));
    EXPECT_EQ(record.dwInfoFlags, c.icon);
    EXPECT_EQ(record.uTimeout, 3000u);
  }
  notices.FilterLeftGraph();
  EXPECT_EQ(tray.Window(), nullptr);
  EXPECT_FALSE(tray.IsIconAdded());
  EXPECT_FALSE(IsWindow(window));
}

TEST_F(TrayControllerTest, BalloonWithoutIconSucceedsAndShowsNothing) {
  // Never joined: no window and no icon.
  CTrayController standAlone;
  EXPECT_TRUE(standAlone.ShowBalloon(NIIF_INFO, L"about", L"title", 50000));
  // The text is stored in the record even though there is no icon to show it.
  EXPECT_EQ(Text(standAlone.NotifyRecord().szInfo), T("about"));
  EXPECT_EQ(standAlone.Window(), nullptr);

  // After a leave: the shell would refuse a modification, so success means
  // nothing was asked of it.
  CTrayController left;
  ASSERT_TRUE(left.CreateTrayWindow(kGraph, kControl));
  const NOTIFYICONDATAW record = left.NotifyRecord();
  DestroyWindow(left.Window());
  EXPECT_TRUE(left.ShowBalloon(NIIF_ERROR, L"failed", L"title", 3000));
  EXPECT_FALSE(ShellHasIcon(record));
}

TEST_F(TrayControllerTest, BalloonFromAnotherThreadReachesTheIcon) {
  CTrayController tray;
  ASSERT_TRUE(tray.CreateTrayWindow(kGraph, kControl));
  bool shown = false;
  std::thread filterThread(
      [&] { shown = tray.ShowBalloon(NIIF_ERROR, L"load failed", L"Zorvi", 3000); });
  // Waits before reading the flag that the other thread writes. This thread dispatches no messages
  // meanwhile, so a ShowBalloon that waited for the window's thread to answer would hang here.
  filterThread.join();
  EXPECT_TRUE(shown);
  DestroyWindow(tray.Window());
}

TEST_F(TrayControllerTest, DestroyedControllerTakesWindowAndIconAlong) {
  // Held by pointer so that the controller's life can end in mid-test, on the thread that made the
  // window, without an explicit DestroyWindow.
  auto tray = std::make_unique<CTrayController>();
  ASSERT_TRUE(tray->CreateTrayWindow(kGraph, kControl));
  const HWND window = tray->Window();
  const NOTIFYICONDATAW record = tray->NotifyRecord();
  tray.reset();
  EXPECT_FALSE(IsWindow(window));
  EXPECT_FALSE(ShellHasIcon(record));
}

TEST(TrayCommandTest, OnlyTheFixedCommandsAreTrayCommands) {
  const struct {
    UINT id;
    bool command;
  } kCases[] = {{ID_OPEN_SUBTITLE, true},
                {ID_CLOSE_SUBTITLE, true},
                {ID_OPTIONS, true},
                {40004, false},
                {40009, false},
                {ID_FONT_BIGGER, true},
                {ID_POSITION_BOTTOM, true},
                {40016, false},
                {ID_APP_ABOUT, true},
                {ID_FILTER_NONE, false},
                {ID_STREAM_NONE, false},
                {ID_STREAM_FIRST, false}};
  // The id is streamed into the message because a failure inside the loop would not otherwise tell
  // which case it was.
  for (const auto& c : kCases) EXPECT_EQ(IsTrayCommand(c.id), c.command) << c.id;
}

}  // namespace
}  // namespace zorvi
