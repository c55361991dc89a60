/*
 * Shows the stored subtitle settings in the controls of a property page and takes them back on
 * apply. The page works on its own copy of the record, loaded when the dialog is created. The font
 * and colour dialogs change that copy as soon as they are confirmed, while the edit fields, radio
 * buttons, check boxes and opacity list are read only on apply. Apply then hands the whole record
 * to the connected filter, or saves it directly when that does not work.
 */
#include "ui/options_page.h"

#include <commctrl.h>
#include <commdlg.h>

#include <algorithm>
#include <cwchar>
#include <new>

#include "filter/subtitle_control.h"
#include "render/settings_ranges.h"
#include "render/win32/settings_store.h"
#include "resources/resource.h"

namespace zorvi {
namespace {

constexpr int kOpacityItems = 10;
// Each pair is the seconds an arrow has been held and the step from then on: 5 after one second,
// 10 after two, 50 after three.
constexpr UDACCEL kAcceleration[] = {{1, 5}, {2, 10}, {3, 50}};
constexpr int kBold = 700;

// The opacity list's item for an Alpha value; -1 for none.
int OpacityItem(std::int32_t alpha) { return (alpha * 10 + 127) / 255 - 1; }
// The division truncates, and OpacityItem rounds to the nearest tenth to get back: item 4 (50%)
// gives 5 * 255 / 10 = 127, and (1270 + 127) / 255 - 1 is 4 again.
std::int32_t AlphaOfItem(int item) { return (item + 1) * 255 / 10; }

// Being called at all is the answer, since only matching faces are enumerated; returning 0 stops
// after the first.
int CALLBACK NoteFamily(const LOGFONTW*, const TEXTMETRICW*, DWORD, LPARAM found) {
  *reinterpret_cast<bool*>(found) = true;
  return 0;
}

// A horizontal face the screen has: the font dialog cannot start on any other.
bool IsInstalledFace(const wchar_t* face) {
  // The length check keeps the copy below inside lfFaceName with room for its terminator, which
  // the zeroed structure already holds.
  const std::size_t length = std::wcslen(face);
  if (length == 0 || length >= LF_FACESIZE || face[0] == L'@') return false;
  LOGFONTW wanted = {};
  wanted.lfCharSet = DEFAULT_CHARSET;
  std::wmemcpy(wanted.lfFaceName, face, length);
  bool found = false;
  const HDC screen = GetDC(nullptr);
  if (screen == nullptr) return false;
  EnumFontFamiliesExW(screen, &wanted, &NoteFamily, reinterpret_cast<LPARAM>(&found), 0);
  ReleaseDC(nullptr, screen);
  return found;
}

// The face the font dialog starts on: the stored one when it is installed;
// else the face a fresh record draws with, else a common one. Without a face
// it knows the dialog would take the first of its list, a vertical "@" face,
// at its smallest size.
Text DialogStartFace(const wchar_t* stored) {
  // The stored name is also the last resort at the end, so the result may still be a face that is
  // not installed.
  if (IsInstalledFace(stored)) return stored;
  SubtitleSettings fresh;
  InitSettings(fresh);
  const Text fallback(FontNameOf(fresh));
  if (IsInstalledFace(fallback.c_str())) return fallback;
  for (const wchar_t* common : {L"Microsoft YaHei", L"SimHei", L"Tahoma", L"Arial"})
    if (IsInstalledFace(common)) return common;
  return stored;
}

// Relies on the ids of a radio group being consecutive; 0 means that no button is checked.
int CheckedRadio(HWND window, int first, int last) {
  for (int id = first; id <= last; ++id)
    if (IsDlgButtonChecked(window, id) == BST_CHECKED) return id;
  return 0;
}

}  // namespace

CUnknown* COptionsPage::CreateInstance(IUnknown* outer, HRESULT* hr) {
  auto* page = new (std::nothrow) COptionsPage(outer);
  if (page == nullptr && hr != nullptr) *hr = E_OUTOFMEMORY;
  return page;
}

// The record holds the defaults until OnInitDialog loads the stored settings over them.
COptionsPage::COptionsPage(IUnknown* outer)
    : CDialogPage(outer, IDD_OPTIONS_PAGE, IDS_OPTIONS_PAGE_TITLE) {
  InitSettings(settings_);
}

COptionsPage::~COptionsPage() {
  ReleaseControl();
  if (buttonFont_ != nullptr) DeleteObject(buttonFont_);
  if (swatchBrush_ != nullptr) DeleteObject(swatchBrush_);
}

// One palette for all pages, kept as long as the module stays loaded. The colour dialog writes the
// user's custom colours back into it, so it must outlive the page and hold 16 entries.
COLORREF* COptionsPage::CustomColours() {
  static COLORREF colours[16] = {0x00FFFFFF, 0x00FFFFFF, 0x00FFFFFF, 0x00FFFFFF,
                                 0x00FFFFFF, 0x00FFFFFF, 0x00FFFFFF, 0x00FFFFFF,
                                 0x00FFFFFF, 0x00FFFFFF, 0x00FFFFFF, 0x00FFFFFF,
                                 0x00FFFFFF, 0x00FFFFFF, 0x00FFFFFF, 0x00FFFFFF};
  return colours;
}

// Clearing the pointer makes a second call harmless; connecting, disconnecting and the destructor
// all come through here.
void COptionsPage::ReleaseControl() {
  if (control_ != nullptr) control_->Release();
  control_ = nullptr;
}

// The old reference goes first, as connecting again would otherwise leak it. QueryInterface adds
// the new one, which the page owns until ReleaseControl.
HRESULT COptionsPage::OnConnect(IUnknown* object) {
  ReleaseControl();
  return object->QueryInterface(IID_ISubtitleControl, reinterpret_cast<void**>(&control_));
}

HRESULT COptionsPage::OnDisconnect() {
  ReleaseControl();
  // The base's flag is set although the control is gone: OnApplyChanges accepts a null control_
  // and saves the record itself.
  m_bObjectSet = true;
  return S_OK;
}

INT_PTR COptionsPage::OnReceiveMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  // Any command counts as a change, even a click on a button whose dialog is then cancelled.
  // Clearing the flag on WM_DESTROY keeps commands sent during teardown, or while a reopened page
  // is being filled, from counting.
  if (initialised_ && message == WM_COMMAND) SetDirty();
  if (message == WM_DESTROY) initialised_ = false;
  return CDialogPage::OnReceiveMessage(window, message, wParam, lParam);
}

bool COptionsPage::ProcessPageMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam,
                                      INT_PTR& result) {
  if (message == WM_INITDIALOG) {
    // CDialogPage has stored the window by now, which the font and colour updates need for
    // PageWindow(). TRUE lets the system set the initial focus.
    OnInitDialog(window);
    result = TRUE;
    return true;
  }
  if (message == WM_CTLCOLORSTATIC &&
      reinterpret_cast<HWND>(lParam) == GetDlgItem(window, IDC_COLOUR_SWATCH)) {
    // The system paints the swatch's background with the returned brush but does not take it over;
    // the page still has to delete it.
    result = reinterpret_cast<INT_PTR>(SwatchBrush());
    return true;
  }
  if (message == WM_COMMAND && HIWORD(wParam) == BN_CLICKED) {
    if (LOWORD(wParam) == IDC_FONT_BUTTON) {
      ChooseFaceDialog();
      result = TRUE;
      return true;
    }
    if (LOWORD(wParam) == IDC_COLOUR_BUTTON) {
      ChooseColourDialog();
      result = TRUE;
      return true;
    }
  }
  return false;
}

void COptionsPage::OnInitDialog(HWND window) {
  LoadSettings(settings_);
  UpdateFontButton();
  UpdateColourButton();
  SetDlgItemInt(window, IDC_FONT_HEIGHT, static_cast<UINT>(settings_.FontHeight), FALSE);
  sizeUpDown_ = GetDlgItem(window, IDC_FONT_HEIGHT_SPIN);
  SetUpDown(sizeUpDown_, kMinFontHeight, kMaxFontHeight);
  // The style is stored as an offset from IDC_STYLE_PLAIN, so the order of the button ids must
  // follow the style values; OnApplyChanges subtracts the same base.
  CheckRadioButton(window, IDC_STYLE_PLAIN, IDC_STYLE_SHADOW,
                   IDC_STYLE_PLAIN + settings_.TextStyle);
  opacityList_ = GetDlgItem(window, IDC_OPACITY);
  // Item i has to stand for (i + 1) * 10 percent, so the list must keep this order; sorted as
  // text, 100% would come before 20%.
  for (int percent = 10; percent <= kOpacityItems * 10; percent += 10) {
    wchar_t item[8];
    std::swprintf(item, 8, L"%d%%", percent);
    SendMessageW(opacityList_, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item));
  }
  // An Alpha from 0 to 12 gives item -1, which clears the selection; an apply then reads CB_ERR
  // and stores 0.
  SendMessageW(opacityList_, CB_SETCURSEL, static_cast<WPARAM>(OpacityItem(settings_.Alpha)), 0);
  CheckDlgButton(window, IDC_FADE_IN, (settings_.FadeMode & kFadeIn) ? BST_CHECKED : 0);
  CheckDlgButton(window, IDC_FADE_OUT, (settings_.FadeMode & kFadeOut) ? BST_CHECKED : 0);
  CheckRadioButton(window, IDC_POSITION_TOP, IDC_POSITION_BOTTOM,
                   settings_.Position == kPositionBottom ? IDC_POSITION_BOTTOM : IDC_POSITION_TOP);
  SetDlgItemInt(window, IDC_MARGIN, static_cast<UINT>(settings_.Margin), FALSE);
  marginUpDown_ = GetDlgItem(window, IDC_MARGIN_SPIN);
  SetUpDown(marginUpDown_, kMinMargin, kMaxMargin);
  // Set last, because filling the edit fields above sends WM_COMMAND notifications that
  // OnReceiveMessage would take for the user's changes.
  initialised_ = true;
}

void COptionsPage::SetUpDown(HWND upDown, int low, int high) {
  SendMessageW(upDown, UDM_SETRANGE32, static_cast<WPARAM>(low), static_cast<LPARAM>(high));
  SendMessageW(upDown, UDM_SETACCEL, ARRAYSIZE(kAcceleration),
               reinterpret_cast<LPARAM>(kAcceleration));
}

// Shows the chosen face on the button itself. The height and the rest come from the dialog's font,
// so the button matches its neighbours whatever the subtitle size; only face, weight and italic
// come from the settings.
void COptionsPage::UpdateFontButton() {
  const HWND window = PageWindow();
  const auto dialogFont = reinterpret_cast<HFONT>(SendMessageW(window, WM_GETFONT, 0, 0));
  LOGFONTW base = {};
  if (dialogFont != nullptr && GetObjectW(dialogFont, sizeof(base), &base) == sizeof(base))
    font_ = base;
  const TextView face = FontNameOf(settings_);
  // A longer name is cut to 31 characters, leaving room for the terminator.
  const size_t length = std::min<size_t>(face.size(), LF_FACESIZE - 1);
  std::wmemcpy(font_.lfFaceName, face.data(), length);
  font_.lfFaceName[length] = L'\0';
  font_.lfWeight = (settings_.FontStyle & kFontStyleBold) ? kBold : FW_NORMAL;
  font_.lfItalic = (settings_.FontStyle & kFontStyleItalic) ? TRUE : FALSE;
  if (buttonFont_ != nullptr) DeleteObject(buttonFont_);
  buttonFont_ = CreateFontIndirectW(&font_);
  const HWND button = GetDlgItem(window, IDC_FONT_BUTTON);
  SendMessageW(button, WM_SETFONT, reinterpret_cast<WPARAM>(buttonFont_), FALSE);
  SetWindowTextW(button, Text(face).c_str());
}

void COptionsPage::UpdateColourButton() {
  wchar_t text[32];
  const COLORREF colour = settings_.TextColor;
  // The lowest byte is red: 0x000080FF reads RGB(255,128,0).
  std::swprintf(text, 32, L"RGB(%d,%d,%d)", GetRValue(colour), GetGValue(colour),
                GetBValue(colour));
  SetDlgItemTextW(PageWindow(), IDC_COLOUR_BUTTON, text);
  // The brush is only dropped here. Invalidating the swatch brings a WM_CTLCOLORSTATIC, and
  // SwatchBrush then makes a new one from the current colour.
  if (swatchBrush_ != nullptr) DeleteObject(swatchBrush_);
  swatchBrush_ = nullptr;
  InvalidateRect(GetDlgItem(PageWindow(), IDC_COLOUR_SWATCH), nullptr, TRUE);
}

HBRUSH COptionsPage::SwatchBrush() {
  // The record may come unchecked from the store: only the colour bytes count.
  if (swatchBrush_ == nullptr)
    swatchBrush_ = CreateSolidBrush(static_cast<COLORREF>(settings_.TextColor) & 0x00FFFFFF);
  return swatchBrush_;
}

void COptionsPage::ChooseFaceDialog() {
  CHOOSEFONTW dialog = {};
  dialog.lStructSize = sizeof(dialog);
  dialog.hwndOwner = PageWindow();
  // The dialog edits a copy that starts on a face it can show; the stored
  // face stays until the user confirms another.
  LOGFONTW edited = font_;
  const Text start = DialogStartFace(font_.lfFaceName);
  const std::size_t length = std::min<std::size_t>(start.size(), LF_FACESIZE - 1);
  std::wmemcpy(edited.lfFaceName, start.c_str(), length);
  edited.lfFaceName[length] = L'\0';
  dialog.lpLogFont = &edited;
  // No size can be picked here because the page has its own height field.
  dialog.Flags = CF_SCREENFONTS | CF_INITTOLOGFONTSTRUCT | CF_NOSIZESEL;
  if (!ChooseFontW(&dialog)) return;
  font_ = edited;
  SetFontName(settings_, TextView(font_.lfFaceName, std::wcslen(font_.lfFaceName)));
  // Any weight is reduced to bold or not: a face picked at 600 is stored as not bold, and
  // UpdateFontButton then rebuilds font_ with the normal weight.
  settings_.FontStyle =
      (font_.lfWeight >= kBold ? kFontStyleBold : 0) | (font_.lfItalic ? kFontStyleItalic : 0);
  UpdateFontButton();
}

void COptionsPage::ChooseColourDialog() {
  CHOOSECOLORW dialog = {};
  dialog.lStructSize = sizeof(dialog);
  dialog.hwndOwner = PageWindow();
  dialog.rgbResult = settings_.TextColor;
  dialog.lpCustColors = CustomColours();
  // Without CC_RGBINIT the dialog starts on black, which is just what a colour of 0 asks for.
  dialog.Flags = settings_.TextColor != 0 ? CC_RGBINIT : 0;
  if (!ChooseColorW(&dialog)) return;
  settings_.TextColor = dialog.rgbResult;
  UpdateColourButton();
}

// On failure `value` stays as it was and the focus moves to the field to correct. An empty field
// or a minus sign counts as unreadable, since the number is read as unsigned.
bool COptionsPage::ReadNumber(int id, UINT low, UINT high, std::int32_t& value) {
  BOOL readable = FALSE;
  const UINT number = GetDlgItemInt(PageWindow(), id, &readable, FALSE);
  if (readable && number >= low && number <= high) {
    value = static_cast<std::int32_t>(number);
    return true;
  }
  // TRUE says that wParam is a window handle. Unlike a bare SetFocus, this message also keeps the
  // dialog's default button right.
  SendMessageW(PageWindow(), WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(GetDlgItem(PageWindow(), id)),
               TRUE);
  return false;
}

HRESULT COptionsPage::OnApplyChanges() {
  const HWND window = PageWindow();
  if (!ReadNumber(IDC_FONT_HEIGHT, kMinFontHeight, kMaxFontHeight, settings_.FontHeight))
    return E_FAIL;
  // With no button checked, the style loaded from the store is kept.
  if (const int style = CheckedRadio(window, IDC_STYLE_PLAIN, IDC_STYLE_SHADOW); style != 0)
    settings_.TextStyle = style - IDC_STYLE_PLAIN;
  const LRESULT item = SendMessageW(opacityList_, CB_GETCURSEL, 0, 0);
  settings_.Alpha = item == CB_ERR ? 0 : AlphaOfItem(static_cast<int>(item));
  settings_.FadeMode = (IsDlgButtonChecked(window, IDC_FADE_IN) == BST_CHECKED ? kFadeIn : 0) +
                       (IsDlgButtonChecked(window, IDC_FADE_OUT) == BST_CHECKED ? kFadeOut : 0);
  settings_.Position = IsDlgButtonChecked(window, IDC_POSITION_BOTTOM) == BST_CHECKED
                           ? kPositionBottom
                           : kPositionTop;
  // A bad margin returns after the values above have entered settings_, but neither the filter nor
  // the store has seen them, and the next apply reads the controls again.
  if (!ReadNumber(IDC_MARGIN, kMinMargin, kMaxMargin, settings_.Margin)) return E_FAIL;
  // A running filter stores the record it takes; one that refuses it (or no
  // filter at all) leaves the saving to the page.
  if (control_ == nullptr || FAILED(control_->SetSettings(&settings_))) SaveSettings(settings_);
  return S_OK;
}

}  // namespace zorvi
