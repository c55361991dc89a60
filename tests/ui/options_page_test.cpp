// The options page in the program's sheet, driven through its real controls
// and the real font and colour dialogs.
#include "ui/options_page.h"

#include <colordlg.h>
#include <commdlg.h>
#include <commctrl.h>

#include <gtest/gtest.h>

#include "framework/module_strings.h"
#include "resources/resource.h"
#include "tests/ui/sheet_fixture.h"
#include "ui/options_sheet.h"
#include "ui/tray_controller.h"

namespace zorvi {
namespace {

using test::Click;
using test::CurrentPage;
using test::FindThreadDialog;
using test::ItemText;
using test::RunSoon;
using test::StoredNumber;
using test::StoreNumber;

// Describes the page's class to the suite's registration, with CreateInstance as the function that
// makes a page.
const CFactoryTemplate kOptionsRow = {L"Zorvi Filter Option", &CLSID_ZorviOptionsPage,
                                      &COptionsPage::CreateInstance, nullptr, nullptr};

// Each test stores settings under a key of its own, runs the real sheet through Show, and then
// looks at two results: the records that control_ was given and the numbers left in the store.
class OptionsPageTest : public ::testing::Test {
 protected:
  // Runs once, before any sheet is opened. COM has to be ready before the class is registered, the
  // tab and up-down window classes before a dialog uses them, and the tray title because it is
  // part of the sheet's caption.
  static void SetUpTestSuite() {
    CoInitialize(nullptr);
    INITCOMMONCONTROLSEX controls = {sizeof(controls), ICC_TAB_CLASSES | ICC_UPDOWN_CLASS};
    InitCommonControlsEx(&controls);
    LoadTrayTitle(ModuleInstance());
    registration_ = new test::CScopedClassRegistration(&kOptionsRow);
  }
  static void TearDownTestSuite() {
    // The registration is taken back while COM is still initialised.
    delete registration_;
    CoUninitialize();
  }

  // Shows the options sheet over `control` and runs `steps` with the sheet and
  // its page; the steps end the sheet. Returns the sheet's result.
  // A sheet without its page ends at once, failed.
  HRESULT Show(ISubtitleControl* control, std::function<void(HWND sheet, HWND page)> steps) {
    test::CDialogWatchdog watchdog;
    // The steps must be queued before the sheet opens, because ShowOptionsSheet returns only once
    // the sheet has ended. They run while that call is still in progress, so a test may let them
    // capture its local variables by reference.
    RunSoon(nullptr, [steps](HWND sheet) {
      const HWND page = CurrentPage(sheet);
      EXPECT_NE(page, nullptr) << "the sheet shows no page";
      if (page != nullptr) steps(sheet, page);
      // Ends a sheet that the steps left open, as Cancel would. A dialog that has ended is hidden
      // first and destroyed later, so being a window is not enough to count as open.
      if (IsWindow(sheet) && IsWindowVisible(sheet)) PostMessageW(sheet, WM_COMMAND, IDCANCEL, 0);
    });
    return ShowOptionsSheet(nullptr, control);
  }

  // Apply is enabled exactly while the page counts as changed, so the tests read this button to
  // see whether the page is dirty.
  static bool ApplyEnabled(HWND sheet) {
    return IsWindowEnabled(GetDlgItem(sheet, IDC_SHEET_APPLY)) != FALSE;
  }

  // Tests that open several sheets declare a key, and mostly a control, inside their loop, so that
  // no case sees what an earlier one stored.
  test::CScopedSettingsKey key_{L"OptionsPage"};
  test::CRecordingControl control_;

 private:
  static inline test::CScopedClassRegistration* registration_ = nullptr;
};

// Values are chosen so that each control has something to show. A colour is stored as 0x00BBGGRR:
// 0x00336699 has red 0x99, green 0x66 and blue 0x33, and reads RGB(153,102,51). Fade mode 2 is
// fade-out alone, and position 0 is the top.
TEST_F(OptionsPageTest, ShowsTheStoredRecordInEveryControl) {
  StoreNumber(key_, L"FontHeight", 77);
  StoreNumber(key_, L"TextColor", 0x00336699);
  StoreNumber(key_, L"TextStyle", 2);
  StoreNumber(key_, L"FadeMode", 2);
  StoreNumber(key_, L"Position", 0);
  StoreNumber(key_, L"Margin", 12);
  const HRESULT result = Show(&control_, [](HWND sheet, HWND page) {
    wchar_t caption[64] = {};
    GetWindowTextW(sheet, caption, 64);
    EXPECT_EQ(std::wstring(caption), L"Zorvi 字幕插件 属性");
    EXPECT_EQ(ItemText(page, IDC_FONT_HEIGHT), L"77");
    EXPECT_EQ(ItemText(page, IDC_COLOUR_BUTTON), L"RGB(153,102,51)");
    EXPECT_EQ(IsDlgButtonChecked(page, IDC_STYLE_SHADOW), BST_CHECKED);
    EXPECT_EQ(IsDlgButtonChecked(page, IDC_FADE_IN), BST_UNCHECKED);
    EXPECT_EQ(IsDlgButtonChecked(page, IDC_FADE_OUT), BST_CHECKED);
    EXPECT_EQ(IsDlgButtonChecked(page, IDC_POSITION_TOP), BST_CHECKED);
    EXPECT_EQ(ItemText(page, IDC_MARGIN), L"12");
    const HWND list = GetDlgItem(page, IDC_OPACITY);
    ASSERT_EQ(SendMessageW(list, CB_GETCOUNT, 0, 0), 10);
    wchar_t item[16] = {};
    SendMessageW(list, CB_GETLBTEXT, 0, reinterpret_cast<LPARAM>(item));
    EXPECT_EQ(std::wstring(item), L"10%");
    SendMessageW(list, CB_GETLBTEXT, 9, reinterpret_cast<LPARAM>(item));
    EXPECT_EQ(std::wstring(item), L"100%");
    // No Alpha was stored, so the list stands on its last item, 100%.
    EXPECT_EQ(SendMessageW(list, CB_GETCURSEL, 0, 0), 9);
    const HWND upDown = GetDlgItem(page, IDC_FONT_HEIGHT_SPIN);
    int low = 0, high = 0;
    SendMessageW(upDown, UDM_GETRANGE32, reinterpret_cast<WPARAM>(&low),
                 reinterpret_cast<LPARAM>(&high));
    EXPECT_EQ(low, 5);
    EXPECT_EQ(high, 500);
    // There is room for one entry more than the three expected. The last of them makes the steps
    // 50 once the button has been held for 3 seconds.
    UDACCEL accel[4] = {};
    EXPECT_EQ(SendMessageW(upDown, UDM_GETACCEL, 4, reinterpret_cast<LPARAM>(accel)), 3);
    EXPECT_EQ(accel[2].nSec, 3u);
    EXPECT_EQ(accel[2].nInc, 50u);
    SendMessageW(GetDlgItem(page, IDC_MARGIN_SPIN), UDM_GETRANGE32, reinterpret_cast<WPARAM>(&low),
                 reinterpret_cast<LPARAM>(&high));
    EXPECT_EQ(low, 0);
    EXPECT_EQ(high, 500);
    // Nothing is dirty until the user does something.
    EXPECT_FALSE(ApplyEnabled(sheet));
  });
  EXPECT_EQ(result, 1);  // Cancel
  EXPECT_TRUE(control_.applied.empty());
}

struct EdgeCase {
  int box;
  const wchar_t* text;
  bool accepted;
};

// Tries both sides of each limit, and an empty size box. 4294967296 is 2 to the power of 32, which
// would turn into an acceptable 0 if it were cut to 32 bits, so it must be refused as too large.
TEST_F(OptionsPageTest, ApplyAcceptsSizesFrom5To500AndMarginsTo500) {
  const EdgeCase cases[] = {
      {IDC_FONT_HEIGHT, L"4", false},     {IDC_FONT_HEIGHT, L"5", true},
      {IDC_FONT_HEIGHT, L"500", true},    {IDC_FONT_HEIGHT, L"501", false},
      {IDC_FONT_HEIGHT, L"", false},      {IDC_MARGIN, L"0", true},
      {IDC_MARGIN, L"500", true},         {IDC_MARGIN, L"501", false},
      {IDC_MARGIN, L"4294967296", false},
  };
  for (const EdgeCase& edge : cases) {
    SCOPED_TRACE(testing::Message() << edge.box << " = \"" << edge.text << "\"");
    test::CScopedSettingsKey key(L"OptionsEdge");
    test::CRecordingControl control;
    Show(&control, [&edge](HWND sheet, HWND page) {
      SetDlgItemTextW(page, edge.box, edge.text);
      // Setting the text is enough to make the page dirty, even when the value is going to be
      // refused.
      EXPECT_TRUE(ApplyEnabled(sheet));
      Click(sheet, IDC_SHEET_APPLY);
      // Apply goes grey in both cases. A refused value shows only in the focus moving to its box
      // and in nothing being applied.
      EXPECT_FALSE(ApplyEnabled(sheet));
      if (!edge.accepted) {
        EXPECT_EQ(GetFocus(), GetDlgItem(page, edge.box));
      }
    });
    const bool isSize = edge.box == IDC_FONT_HEIGHT;
    if (edge.accepted) {
      ASSERT_EQ(control.applied.size(), 1u);
      const DWORD expected = static_cast<DWORD>(_wtoi(edge.text));
      EXPECT_EQ(
          static_cast<DWORD>(isSize ? control.applied[0].FontHeight : control.applied[0].Margin),
          expected);
      EXPECT_EQ(StoredNumber(key, isSize ? L"FontHeight" : L"Margin"), expected);
    } else {
      EXPECT_TRUE(control.applied.empty());
      // FontHeight serves as the probe for the margin cases too: one refused box keeps the whole
      // record from being stored.
      EXPECT_FALSE(StoredNumber(key, L"FontHeight").has_value());
    }
  }
}

// OK differs from Apply here: the sheet closes although the size is refused, and it returns 0 as
// for any OK, where Cancel returns 1. The refused record reaches neither the control nor the
// store.
TEST_F(OptionsPageTest, OkWithARefusedSizeClosesWithoutApplying) {
  const HRESULT result = Show(&control_, [](HWND sheet, HWND page) {
    SetDlgItemTextW(page, IDC_FONT_HEIGHT, L"4");
    Click(sheet, IDOK);
    EXPECT_FALSE(IsWindow(sheet) && IsWindowVisible(sheet));
  });
  EXPECT_EQ(result, 0);
  EXPECT_TRUE(control_.applied.empty());
  EXPECT_FALSE(StoredNumber(key_, L"FontHeight").has_value());
}

// Item i stands for i + 1 tenths of 255, rounded down: item 0 gives 25, item 4 gives 127 and item
// 8 gives 229. The other way, the expected items fit the nearest tenth: 13 is 0.51 tenths and
// shows item 0, 38 is 1.49 tenths and shows item 0 as well, and 10 is 0.39 tenths, which selects
// nothing and is applied as 0.
TEST_F(OptionsPageTest, OpacityListMapsAlphaBothWays) {
  struct Case {
    DWORD stored;
    LRESULT shown;
    DWORD applied;
  };
  const Case cases[] = {{10, CB_ERR, 0}, {13, 0, 25},   {38, 0, 25},
                        {127, 4, 127},   {229, 8, 229}, {255, 9, 255}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored);
    test::CScopedSettingsKey key(L"OptionsAlpha");
    StoreNumber(key, L"Alpha", c.stored);
    test::CRecordingControl control;
    Show(&control, [&c](HWND sheet, HWND page) {
      EXPECT_EQ(SendDlgItemMessageW(page, IDC_OPACITY, CB_GETCURSEL, 0, 0), c.shown);
      // Moving the focus into the size box makes the page dirty without changing a value, so Apply
      // sends the record just as the page shows it.
      SetFocus(GetDlgItem(page, IDC_FONT_HEIGHT));
      Click(sheet, IDC_SHEET_APPLY);
    });
    ASSERT_EQ(control.applied.size(), 1u);
    EXPECT_EQ(control.applied[0].Alpha, static_cast<std::int32_t>(c.applied));
    EXPECT_EQ(StoredNumber(key, L"Alpha"), c.applied);
  }
  // Each item applies as its tenth of 255.
  Show(&control_, [](HWND sheet, HWND page) {
    // CB_SETCURSEL does not notify the parent, so the selection change is sent by hand, as it
    // would come from a user's choice.
    SendDlgItemMessageW(page, IDC_OPACITY, CB_SETCURSEL, 2, 0);
    SendMessageW(page, WM_COMMAND, MAKEWPARAM(IDC_OPACITY, CBN_SELCHANGE),
                 reinterpret_cast<LPARAM>(GetDlgItem(page, IDC_OPACITY)));
    Click(sheet, IDC_SHEET_APPLY);
  });
  ASSERT_EQ(control_.applied.size(), 1u);
  // Item 2 is three tenths of 255, 76.5 rounded down.
  EXPECT_EQ(control_.applied[0].Alpha, 76);
}

// Position 5 and text style 7 are outside what the page offers. Both are shown as 1, bottom and
// outline, and Apply passes on and stores those values in place of the bad ones.
TEST_F(OptionsPageTest, OutOfRangeStoredValuesShowAndApplyAsTheValidatedRecord) {
  StoreNumber(key_, L"Position", 5);
  StoreNumber(key_, L"TextStyle", 7);
  Show(&control_, [](HWND sheet, HWND page) {
    EXPECT_EQ(IsDlgButtonChecked(page, IDC_POSITION_BOTTOM), BST_CHECKED);
    EXPECT_EQ(IsDlgButtonChecked(page, IDC_STYLE_OUTLINE), BST_CHECKED);
    // The focus marks the page dirty. The test edits nothing, so what is applied is the corrected
    // record itself.
    SetFocus(GetDlgItem(page, IDC_MARGIN));
    Click(sheet, IDC_SHEET_APPLY);
  });
  ASSERT_EQ(control_.applied.size(), 1u);
  EXPECT_EQ(control_.applied[0].Position, 1);
  EXPECT_EQ(control_.applied[0].TextStyle, 1);
  EXPECT_EQ(StoredNumber(key_, L"Position"), 1u);
  EXPECT_EQ(StoredNumber(key_, L"TextStyle"), 1u);
}

// Entering the box counts as a change, even if nothing is typed. Other tests use this to enable
// Apply without altering the record.
TEST_F(OptionsPageTest, FocusIntoTheSizeBoxEnablesApply) {
  Show(&control_, [](HWND sheet, HWND page) {
    EXPECT_FALSE(ApplyEnabled(sheet));
    SetFocus(GetDlgItem(page, IDC_FONT_HEIGHT));
    EXPECT_TRUE(ApplyEnabled(sheet));
  });
}

TEST_F(OptionsPageTest, SizeUpDownWrapsFrom500ToTheLowEnd) {
  StoreNumber(key_, L"FontHeight", 500);
  Show(&control_, [](HWND, HWND page) {
    const HWND box = GetDlgItem(page, IDC_FONT_HEIGHT);
    // The key goes to the edit box, and the up-down control attached to it does the stepping.
    SendMessageW(box, WM_KEYDOWN, VK_UP, 0);
    SendMessageW(box, WM_KEYUP, VK_UP, 0);
    // Windows' up-down lands on 5; Wine's carries the step of 5 past the
    // end and lands on 9. Without wrapping it would stay at 500.
    const int shown = _wtoi(ItemText(page, IDC_FONT_HEIGHT).c_str());
    EXPECT_GE(shown, 5);
    EXPECT_LE(shown, 9);
  });
}

// With no control to take the record, OK still succeeds and the page itself writes the store.
TEST_F(OptionsPageTest, WithoutAnObjectApplyOnlyWritesTheStore) {
  Show(nullptr, [](HWND sheet, HWND page) {
    SetDlgItemTextW(page, IDC_MARGIN, L"44");
    Click(sheet, IDOK);
  });
  EXPECT_EQ(StoredNumber(key_, L"Margin"), 44u);
}

// The record is saved once: by the filter that takes it, else by the page.
// (The control here stores nothing itself, so what the store holds is the
// page's own saving.)
TEST_F(OptionsPageTest, PageSavesOnlyWhatTheFilterDidNotTake) {
  // The filter's answer decides who saves. In both cases the record is offered to the control
  // exactly once.
  struct Case {
    const char* label;
    HRESULT result;
    bool pageSaves;
  };
  const Case cases[] = {{"taken", S_OK, false}, {"refused", E_NOINTERFACE, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    test::CScopedSettingsKey key(L"OptionsSaving");
    test::CRecordingControl control;
    control.result = c.result;
    // Keeps the recording control from writing the store, so a number found there was written by
    // the page.
    control.stores = false;
    Show(&control, [](HWND sheet, HWND page) {
      SetDlgItemTextW(page, IDC_FONT_HEIGHT, L"66");
      Click(sheet, IDOK);
    });
    ASSERT_EQ(control.applied.size(), 1u);
    EXPECT_EQ(control.applied[0].FontHeight, 66);
    // An empty optional means that the value was never written, which is what the "taken" case
    // expects.
    EXPECT_EQ(StoredNumber(key, L"FontHeight"),
              c.pageSaves ? std::optional<DWORD>(66) : std::nullopt);
  }
}

// Presses `button` in the common dialog the page opens, after `prepare`.
void AnswerCommonDialog(HWND sheet, int button, std::function<void(HWND)> prepare = nullptr) {
  // Has to be called before the click that opens the dialog: that click does not return until the
  // dialog is closed, so an answer queued afterwards would come too late.
  RunSoon(sheet, [button, prepare](HWND dialog) {
    // Runs ahead of the button, while the dialog is open and its controls can be read or filled.
    if (prepare) prepare(dialog);
    SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(button, BN_CLICKED),
                 reinterpret_cast<LPARAM>(GetDlgItem(dialog, button)));
  });
}

// The font dialog's style list (cmb2): picks the entry named `style`.
void PickFontStyle(HWND dialog, int index) {
  // The entry is chosen by its position in the list, counted from 0, and the caller has to know
  // that the position exists.
  const HWND styles = GetDlgItem(dialog, 0x471);
  SendMessageW(styles, CB_SETCURSEL, index, 0);
  // Selecting by message raises no notification, so the dialog would go on using the old style
  // without this.
  SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(0x471, CBN_SELCHANGE),
               reinterpret_cast<LPARAM>(styles));
}

TEST_F(OptionsPageTest, FontDialogConfirmedWithBoldItalicGivesStyle3) {
  Show(&control_, [](HWND sheet, HWND page) {
    AnswerCommonDialog(sheet, IDOK, [](HWND dialog) {
      const HWND styles = GetDlgItem(dialog, 0x471);
      ASSERT_NE(styles, nullptr);
      const LRESULT count = SendMessageW(styles, CB_GETCOUNT, 0, 0);
      // The last entry is taken as bold italic, which needs a face that offers at least four
      // styles. A failed ASSERT leaves only this inner function, and the dialog is still answered
      // with OK.
      ASSERT_GE(count, 4);
      PickFontStyle(dialog, static_cast<int>(count) - 1);
    });
    Click(page, IDC_FONT_BUTTON);
    EXPECT_TRUE(ApplyEnabled(sheet));
    Click(sheet, IDC_SHEET_APPLY);
  });
  ASSERT_EQ(control_.applied.size(), 1u);
  // Bold and italic together are stored as 3.
  EXPECT_EQ(control_.applied[0].FontStyle, 3);
  EXPECT_EQ(StoredNumber(key_, L"FontStyle"), 3u);
}

// A stored face the system lacks (settings from another machine): the dialog
// starts on a face it lists, never a vertical "@" one, at the page's size;
// cancelled, the stored face stays.
TEST_F(OptionsPageTest, FontDialogForAMissingFaceStartsOnAnInstalledOne) {
  test::CScopedSettingsKey key(L"OptionsFace", L"Zorvi No Such Face");
  std::wstring face;
  std::wstring size;
  std::wstring pageSize;
  Show(&control_, [&](HWND sheet, HWND page) {
    EXPECT_EQ(ItemText(page, IDC_FONT_BUTTON), L"Zorvi No Such Face");
    AnswerCommonDialog(sheet, IDCANCEL, [&](HWND dialog) {
      face = ItemText(dialog, 0x470);  // cmb1, the face
      size = ItemText(dialog, 0x472);  // cmb3, the size
    });
    // Works out the size the dialog should show from the page's own font. The height is in pixels
    // and negative when it means the character height, hence std::abs. At 96 dots per inch, 12
    // pixels are 12 * 72 / 96 = 9 points.
    LOGFONTW pageFont = {};
    GetObjectW(reinterpret_cast<HFONT>(SendMessageW(page, WM_GETFONT, 0, 0)), sizeof(pageFont),
               &pageFont);
    const HDC screen = GetDC(nullptr);
    pageSize =
        std::to_wstring(MulDiv(std::abs(pageFont.lfHeight), 72, GetDeviceCaps(screen, LOGPIXELSY)));
    ReleaseDC(nullptr, screen);
    Click(page, IDC_FONT_BUTTON);
    // The button goes on showing the stored name, although the dialog had started on another face.
    EXPECT_EQ(ItemText(page, IDC_FONT_BUTTON), L"Zorvi No Such Face");
  });
  // An empty text would mean that the dialog was not read, and the check of the first character
  // needs at least one.
  ASSERT_FALSE(face.empty());
  EXPECT_NE(face[0], L'@') << std::string(face.begin(), face.end());
  EXPECT_NE(face, L"Zorvi No Such Face");
  EXPECT_EQ(size, pageSize);
}

// Opens both dialogs in turn and cancels each. The page becomes dirty both times, while the
// applied records still hold the stored colour and the plain font style.
TEST_F(OptionsPageTest, CancelledDialogsChangeNothingButMarkThePageDirty) {
  StoreNumber(key_, L"TextColor", 0x00112233);
  Show(&control_, [](HWND sheet, HWND page) {
    AnswerCommonDialog(sheet, IDCANCEL);
    Click(page, IDC_FONT_BUTTON);
    EXPECT_TRUE(ApplyEnabled(sheet));
    Click(sheet, IDC_SHEET_APPLY);
    // Confirms that Apply is grey again, so that its being enabled below can only come from the
    // colour dialog.
    EXPECT_FALSE(ApplyEnabled(sheet));
    AnswerCommonDialog(sheet, IDCANCEL);
    Click(page, IDC_COLOUR_BUTTON);
    EXPECT_TRUE(ApplyEnabled(sheet));
    // 0x00112233 read from the low byte up is red 0x33, green 0x22, blue 0x11, which gives 51, 34
    // and 17.
    EXPECT_EQ(ItemText(page, IDC_COLOUR_BUTTON), L"RGB(51,34,17)");
    Click(sheet, IDC_SHEET_APPLY);
  });
  ASSERT_EQ(control_.applied.size(), 2u);
  EXPECT_EQ(control_.applied[1].TextColor, 0x00112233u);
  EXPECT_EQ(control_.applied[1].FontStyle, 0);
}

// The requests of the colour dialogs this thread opened, as each dialog got it.
std::vector<CHOOSECOLORW>& ColourRequests() {
  // Shared between the hook, which has no other way to hand over its finds, and the test, which
  // clears the list before each sheet. The entries are copies of the structure, but pointers
  // inside them still refer to the page's data.
  static std::vector<CHOOSECOLORW> requests;
  return requests;
}

// The colour dialog gets its request with WM_INITDIALOG; it is told from other
// dialogs by its red and blue boxes, there before that message.
LRESULT CALLBACK RecordColourRequest(int code, WPARAM wParam, LPARAM lParam) {
  const auto* call = reinterpret_cast<const CWPSTRUCT*>(lParam);
  // The message may be looked at only for HC_ACTION, so the code is tested before `call` is used.
  // The test for a null lParam skips dialogs opened without any request.
  if (code == HC_ACTION && call->message == WM_INITDIALOG && call->lParam != 0 &&
      GetDlgItem(call->hwnd, COLOR_RED) != nullptr && GetDlgItem(call->hwnd, COLOR_BLUE) != nullptr)
    ColourRequests().push_back(*reinterpret_cast<const CHOOSECOLORW*>(call->lParam));
  // Passed on in each case, because other hooks may be waiting behind this one.
  return CallNextHookEx(nullptr, code, wParam, lParam);
}

TEST_F(OptionsPageTest, ColourDialogStartsFromTheStoredColourOnlyWhenThereIsOne) {
  // Black, stored as 0, counts as no colour and opens the dialog without CC_RGBINIT. The value 1
  // is the smallest that does count, and white is the largest.
  for (const DWORD colour : {0x00000000u, 0x00112233u, 0x00FFFFFFu, 0x00000001u}) {
    SCOPED_TRACE(colour);
    test::CScopedSettingsKey key(L"OptionsColour");
    StoreNumber(key, L"TextColor", colour);
    ColourRequests().clear();
    const HHOOK hook =
        SetWindowsHookExW(WH_CALLWNDPROC, &RecordColourRequest, nullptr, GetCurrentThreadId());
    ASSERT_NE(hook, nullptr);
    Show(&control_, [](HWND sheet, HWND page) {
      AnswerCommonDialog(sheet, IDCANCEL);
      Click(page, IDC_COLOUR_BUTTON);
    });
    // Removed before the checks, so that a failed ASSERT cannot leave the hook in place for later
    // tests.
    UnhookWindowsHookEx(hook);
    ASSERT_EQ(ColourRequests().size(), 1u);
    const CHOOSECOLORW& request = ColourRequests()[0];
    // Compared as a whole, so any other flag in the request would fail the test as well.
    EXPECT_EQ(request.Flags, colour != 0 ? static_cast<DWORD>(CC_RGBINIT) : 0u);
    EXPECT_EQ(request.rgbResult, colour);
    EXPECT_EQ(request.lpCustColors, COptionsPage::CustomColours());
  }
}

// The colour the swatch beside the button is painted with.
COLORREF SwatchColour(HWND page) {
  const HWND swatch = GetDlgItem(page, IDC_COLOUR_SWATCH);
  const HDC dc = GetDC(swatch);
  const auto brush = reinterpret_cast<HBRUSH>(SendMessageW(
      page, WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(swatch)));
  ReleaseDC(swatch, dc);
  LOGBRUSH info = {};
  if (brush == nullptr || GetObjectW(brush, sizeof(info), &info) != sizeof(info)) return CLR_NONE;
  return info.lbStyle == BS_SOLID ? info.lbColor : CLR_NONE;
}

TEST_F(OptionsPageTest, SwatchBesideTheColourButtonShowsTheColour) {
  StoreNumber(key_, L"TextColor", 0x00336699);
  Show(&control_, [](HWND sheet, HWND page) {
    const HWND swatch = GetDlgItem(page, IDC_COLOUR_SWATCH);
    ASSERT_NE(swatch, nullptr);
    EXPECT_TRUE(IsWindowVisible(swatch));
    const RECT button = test::ClientRectIn(page, GetDlgItem(page, IDC_COLOUR_BUTTON));
    const RECT box = test::ClientRectIn(page, swatch);
    // The swatch has to begin at or after the button's right edge and overlap it in height. Exact
    // positions are left open.
    EXPECT_GE(box.left, button.right);
    EXPECT_LT(box.top, button.bottom);
    EXPECT_GT(box.bottom, button.top);
    EXPECT_EQ(SwatchColour(page), 0x00336699u);
    EXPECT_EQ(ItemText(page, IDC_COLOUR_BUTTON), L"RGB(153,102,51)");
    // A colour picked in the dialog shows at once.
    AnswerCommonDialog(sheet, IDOK, [](HWND dialog) {
      // Red 200 is 0xC8 and blue 10 is 0x0A, which makes 0x000A00C8 with blue in the higher byte.
      SetDlgItemInt(dialog, COLOR_RED, 200, FALSE);
      SetDlgItemInt(dialog, COLOR_GREEN, 0, FALSE);
      SetDlgItemInt(dialog, COLOR_BLUE, 10, FALSE);
    });
    Click(page, IDC_COLOUR_BUTTON);
    // Read before any Apply, so the swatch follows the page's pending colour and not the stored
    // one.
    EXPECT_EQ(SwatchColour(page), 0x000A00C8u);
  });
}

struct LabelSearch {
  HWND page;
  std::vector<HWND> labels;
};

// Called for each child window of the page. A label is a static control whose text ends in a
// colon, which leaves out the swatch and other static controls without such a text. Returning TRUE
// keeps the enumeration going.
BOOL CALLBACK CollectLabel(HWND child, LPARAM data) {
  auto* search = reinterpret_cast<LabelSearch*>(data);
  wchar_t name[16] = {};
  GetClassNameW(child, name, 16);
  wchar_t caption[64] = {};
  GetWindowTextW(child, caption, 64);
  const std::wstring label = caption;
  if (_wcsicmp(name, L"Static") == 0 && !label.empty() && label.back() == L':')
    search->labels.push_back(child);
  return TRUE;
}

// Every "…:" label of both groups has the same left and right edge and the
// same alignment, so that the two groups line up.
TEST_F(OptionsPageTest, LabelsOfBothGroupsLineUp) {
  Show(&control_, [](HWND, HWND page) {
    LabelSearch search = {page, {}};
    EnumChildWindows(page, &CollectLabel, reinterpret_cast<LPARAM>(&search));
    // A label that lost its colon, or a new one, changes this number. Without the check the loop
    // below would pass over a missing label unnoticed.
    ASSERT_EQ(search.labels.size(), 8u);
    const RECT first = test::ClientRectIn(page, search.labels[0]);
    // The type bits of a static control's style hold its left, centre or right alignment.
    const LONG firstAlign = GetWindowLongW(search.labels[0], GWL_STYLE) & SS_TYPEMASK;
    for (const HWND label : search.labels) {
      wchar_t caption[64] = {};
      GetWindowTextW(label, caption, 64);
      SCOPED_TRACE(std::string(caption, caption + std::wcslen(caption)).size());
      const RECT rect = test::ClientRectIn(page, label);
      EXPECT_EQ(rect.left, first.left);
      EXPECT_EQ(rect.right, first.right);
      EXPECT_EQ(GetWindowLongW(label, GWL_STYLE) & SS_TYPEMASK, firstAlign);
      // The label ends before the control it names begins.
      EXPECT_LE(rect.right, test::ClientRectIn(page, GetDlgItem(page, IDC_FONT_BUTTON)).left);
    }
  });
}

// The opposite of the cancelled dialog: the three numbers typed in must reach the button's text,
// the applied record and the store.
TEST_F(OptionsPageTest, ColourDialogConfirmedSetsTheColour) {
  StoreNumber(key_, L"TextColor", 0x00112233);
  Show(&control_, [](HWND sheet, HWND page) {
    AnswerCommonDialog(sheet, IDOK, [](HWND dialog) {
      // Opened with the stored colour selected.
      EXPECT_EQ(GetDlgItemInt(dialog, COLOR_RED, nullptr, FALSE), 0x33u);
      EXPECT_EQ(GetDlgItemInt(dialog, COLOR_BLUE, nullptr, FALSE), 0x11u);
      SetDlgItemInt(dialog, COLOR_RED, 10, FALSE);
      SetDlgItemInt(dialog, COLOR_GREEN, 20, FALSE);
      SetDlgItemInt(dialog, COLOR_BLUE, 30, FALSE);
    });
    Click(page, IDC_COLOUR_BUTTON);
    EXPECT_EQ(ItemText(page, IDC_COLOUR_BUTTON), L"RGB(10,20,30)");
    Click(sheet, IDC_SHEET_APPLY);
  });
  ASSERT_EQ(control_.applied.size(), 1u);
  // 10, 20 and 30 are 0x0A, 0x14 and 0x1E. Red takes the lowest byte, so the value reads
  // 0x001E140A.
  EXPECT_EQ(control_.applied[0].TextColor, 0x001E140Au);
  EXPECT_EQ(StoredNumber(key_, L"TextColor"), 0x001E140Au);
  // The custom colours are the process's, all white, and were not touched.
  for (int i = 0; i < 16; ++i) EXPECT_EQ(COptionsPage::CustomColours()[i], 0x00FFFFFFu);
}

}  // namespace
}  // namespace zorvi
