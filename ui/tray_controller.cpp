/*
 * Keeps an icon in the notification area through a hidden window and turns the shell's callbacks
 * into the tray menu, commands and balloons. Creating the window leads through WindowProc to
 * WM_CREATE, which fills the notification record and adds the icon; destroying or detaching the
 * window removes it. The record belongs to the controller, not the window, so the icon id and
 * tooltip carry over to a later window. The tray title has to be set before the first window is
 * created, because that window's title becomes the lasting tooltip.
 */
#include "ui/tray_controller.h"

#include <atomic>
#include <cstddef>
#include <cwchar>

#include "framework/exception_guard.h"
#include "framework/module_strings.h"
#include "resources/resource.h"

namespace zorvi {
namespace {

static_assert(WM_TRAYNOTIFY == 0x8001);
#if defined(_WIN64)
static_assert(kNotifyRecordSize == 968, "x64 layout ending with guidItem");
#else
static_assert(kNotifyRecordSize == 952, "x86 layout ending with guidItem");
#endif
static_assert(kNotifyRecordSize == offsetof(NOTIFYICONDATAW, guidItem) + sizeof(GUID));

// Without NIF_INFO, so a record sent with just these flags raises no balloon, whatever text it
// still holds.
constexpr UINT kBasicFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
// No WS_VISIBLE: the window is there to receive messages, not to be seen.
constexpr DWORD kWindowStyle = WS_POPUP | WS_CLIPSIBLINGS | WS_CLIPCHILDREN;
constexpr DWORD kWindowExStyle = WS_EX_TRANSPARENT;

// The shell tells icons apart by window and id. Atomic, so controllers made on different threads
// get different ids.
std::atomic<UINT> nextIconId{1};

constexpr UINT kNoticeTimeoutMs = 3000;

std::mutex& TitleLock() {
  static std::mutex lock;
  return lock;
}

// Built on first use, so it is ready even for a caller that runs during static initialisation.
// Touch it only while holding TitleLock.
Text& TitleStorage() {
  static Text title;
  return title;
}

bool IsHighSurrogate(wchar_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }

// Field sizes as the shell's first layouts had them: the tooltip keeps 63
// characters even though the record has room for more.
constexpr std::size_t kTipCapacity = 64;
constexpr std::size_t kInfoCapacity = 256;
constexpr std::size_t kInfoTitleCapacity = 64;
static_assert(kTipCapacity <= ARRAYSIZE(NOTIFYICONDATAW{}.szTip));
static_assert(kInfoCapacity <= ARRAYSIZE(NOTIFYICONDATAW{}.szInfo));
static_assert(kInfoTitleCapacity <= ARRAYSIZE(NOTIFYICONDATAW{}.szInfoTitle));

// Copies at most `capacity` - 1 units and terminates; a surrogate pair that
// would be cut in half is left out whole.
void CopyTruncated(wchar_t* field, std::size_t capacity, const wchar_t* source) {
  std::size_t length = 0;
  if (source != nullptr) {
    while (length + 1 < capacity && source[length] != 0) ++length;
    // With capacity 64 and a longer source, length stops at 63. If unit 62 is a high surrogate,
    // its partner at 63 would be lost, so only 62 units are copied. A source that ends exactly at
    // 63 is not shortened.
    if (length > 0 && source[length] != 0 && IsHighSurrogate(source[length - 1])) --length;
    wmemcpy(field, source, length);
  }
  field[length] = 0;
}

bool EnsureTrayWindowClass(HINSTANCE instance, WNDPROC windowProc) {
  WNDCLASSEXW existing = {};
  existing.cbSize = sizeof(existing);
  // True from the second window on: the class stays registered after its windows are gone.
  if (GetClassInfoExW(instance, kTrayWindowClass, &existing)) return true;
  WNDCLASSEXW windowClass = {};
  windowClass.cbSize = sizeof(windowClass);
  windowClass.lpfnWndProc = windowProc;
  windowClass.hInstance = instance;
  windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  windowClass.lpszClassName = kTrayWindowClass;
  // Another thread may have registered it in the meantime.
  return RegisterClassExW(&windowClass) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
}

}  // namespace

Text TrayTitle() {
  std::lock_guard<std::mutex> guard(TitleLock());
  // The copy is made before the guard lets go, so the caller's text is independent of later
  // changes.
  return TitleStorage();
}

void SetTrayTitle(const Text& title) {
  std::lock_guard<std::mutex> guard(TitleLock());
  TitleStorage() = title;
}

bool LoadTrayTitle(HINSTANCE module) {
  Text title = LoadModuleString(IDS_TRAY_TITLE, module);
  // A module without the string leaves the earlier title in place.
  if (title.empty()) return false;
  SetTrayTitle(title);
  return true;
}

UINT TaskbarCreatedMessage() {
  static const UINT message = RegisterWindowMessageW(L"TaskbarCreated");
  return message;
}

bool IsTrayCommand(UINT id) {
  switch (id) {
    case ID_OPEN_SUBTITLE:
    case ID_CLOSE_SUBTITLE:
    case ID_OPTIONS:
    case ID_APP_ABOUT:
    case ID_DELAY_EARLIER:
    case ID_DELAY_LATER:
    case ID_DELAY_RESET:
      return true;
    default:
      // Relies on the look commands having consecutive ids. A new id inside this range is accepted
      // here and, without its own case in AdjustSettings, moves the subtitles to the bottom.
      return id >= ID_FONT_BIGGER && id <= ID_POSITION_BOTTOM;
  }
}

// The zeroed record matters: an empty szTip is the sign for AddIcon to fill in the tooltip.
CTrayController::CTrayController() : record_{} {
  record_.cbSize = kNotifyRecordSize;
  record_.uID = nextIconId++;
}

CTrayController::~CTrayController() {
  // The window must not outlive the object its procedure points to.
  DestroyTrayWindow();
  // The flag is still set here only if the shell refused the earlier delete, so this is a second
  // attempt.
  if (IsIconAdded() && NotifyShell(NIM_DELETE, false)) {
    std::lock_guard<std::mutex> guard(recordLock_);
    iconAdded_ = false;
  }
  ReleaseIconImage();
}

bool CTrayController::CreateTrayWindow(IFilterGraph* graph, ISubtitleControl* control) {
  if (window_ != nullptr) return false;
  // Set before the window exists, so its first messages already find both pointers.
  graph_ = graph;
  control_ = control;
  const HINSTANCE instance = ModuleInstance();
  HWND window = nullptr;
  if (EnsureTrayWindowClass(instance, &CTrayController::WindowProc)) {
    // Without memory for the title there is no window.
    window = CallGuarded(
        [&] {
          // window_ is not assigned here: WindowProc stores it on WM_NCCREATE, before WM_CREATE
          // makes AddIcon use it.
          const Text title = TrayTitle();
          return CreateWindowExW(kWindowExStyle, kTrayWindowClass, title.c_str(), kWindowStyle, 0,
                                 0, 0, 0, nullptr, nullptr, instance, this);
        },
        [](HRESULT) -> HWND { return nullptr; });
  }
  if (window == nullptr) {
    graph_ = nullptr;
    control_ = nullptr;
    return false;
  }
  return true;
}

void CTrayController::DestroyTrayWindow() {
  {
    // After this no command can take a reference on the leaving filter.
    std::lock_guard<std::mutex> guard(pointerLock_);
    graph_ = nullptr;
    control_ = nullptr;
  }
  const HWND window = window_.load();
  if (window == nullptr) return;
  // DestroyWindow fails on any thread but the window's own.
  if (GetWindowThreadProcessId(window, nullptr) == GetCurrentThreadId()) {
    // Sends WM_DESTROY and WM_NCDESTROY before it returns, so the icon is deleted and window_
    // emptied by the time the caller goes on.
    DestroyWindow(window);
  } else {
    DetachWindow();
  }
}

void CTrayController::DetachWindow() {
  // The exchange hands the window to one caller; a second call finds null and leaves.
  const HWND window = window_.exchange(nullptr);
  if (window == nullptr) return;
  SetWindowLongPtrW(window, GWLP_USERDATA, 0);
  // Has to happen here: with the user data cleared, the window's WM_DESTROY no longer reaches
  // HandleMessage.
  DeleteIcon();
  // Without its controller the window runs the default procedure, which
  // destroys it on WM_CLOSE.
  PostMessageW(window, WM_CLOSE, 0, 0);
}

bool CTrayController::ShowBalloon(DWORD infoFlags, const wchar_t* text, const wchar_t* title,
                                  UINT timeoutMs) {
  NOTIFYICONDATAW record;
  {
    std::lock_guard<std::mutex> guard(recordLock_);
    // NIF_INFO stays in the record until NotifyShell resets the flags. Text stored while there is
    // no icon therefore does not pop up when the icon is added later.
    record_.uFlags |= NIF_INFO;
    record_.dwInfoFlags = infoFlags;
    record_.uTimeout = timeoutMs;
    CopyTruncated(record_.szInfo, kInfoCapacity, text);
    CopyTruncated(record_.szInfoTitle, kInfoTitleCapacity, title);
    if (!iconAdded_) return true;
    record = record_;
  }
  return Shell_NotifyIconW(NIM_MODIFY, &record) != FALSE;
}

void CTrayController::FilterJoinedGraph(IFilterGraph* graph, ISubtitleControl* control) {
  if (Window() == nullptr) CreateTrayWindow(graph, control);
}

void CTrayController::FilterLeftGraph() { DestroyTrayWindow(); }

void CTrayController::Notify(NoticeKind kind, const Text& text) {
  const DWORD icon = kind == NoticeKind::kError ? NIIF_ERROR : NIIF_INFO;
  ShowBalloon(icon, text.c_str(), TrayTitle().c_str(), kNoticeTimeoutMs);
}

bool CTrayController::IsIconAdded() const {
  std::lock_guard<std::mutex> guard(recordLock_);
  return iconAdded_;
}

NOTIFYICONDATAW CTrayController::NotifyRecord() const {
  std::lock_guard<std::mutex> guard(recordLock_);
  return record_;
}

LRESULT CALLBACK CTrayController::WindowProc(HWND window, UINT message, WPARAM wParam,
                                             LPARAM lParam) {
  CTrayController* self = nullptr;
  if (message == WM_NCCREATE) {
    self = static_cast<CTrayController*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
    if (self != nullptr) self->window_ = window;
  } else {
    self = reinterpret_cast<CTrayController*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  }
  // Holds for messages that arrive before WM_NCCREATE and for those after a detach or
  // WM_NCDESTROY.
  if (self == nullptr) return DefWindowProcW(window, message, wParam, lParam);
  if (message == WM_NCDESTROY) {
    SetWindowLongPtrW(window, GWLP_USERDATA, 0);
    HWND own = window;
    // Empties window_ only if it still names this window.
    self->window_.compare_exchange_strong(own, nullptr);
    return DefWindowProcW(window, message, wParam, lParam);
  }
  // Menus, dialogs and texts allocate; what they throw must not leave through
  // the system's message dispatch.
  return CallGuarded([&] { return self->HandleMessage(message, wParam, lParam); },
                     [&](HRESULT) { return DefWindowProcW(window, message, wParam, lParam); });
}

LRESULT CTrayController::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_CREATE:
      AddIcon();
      return 0;
    case WM_DESTROY:
      // Also covers a window destroyed by another route than DestroyTrayWindow, such as a
      // WM_CLOSE.
      graph_ = nullptr;
      control_ = nullptr;
      DeleteIcon();
      return 0;
    case WM_TRAYNOTIFY: {
      const UINT event = LOWORD(lParam);
      return event == WM_LBUTTONUP || event == WM_RBUTTONUP ? ShowTrayMenu() : 0;
    }
    case WM_COMMAND:
      if (IsTrayCommand(LOWORD(wParam))) return RunCommand(LOWORD(wParam));
      break;
    default:
      break;
  }
  const UINT taskbarCreated = TaskbarCreatedMessage();
  // A failed registration gives 0, which is also WM_NULL; without the first test each WM_NULL
  // would add the icon again.
  if (taskbarCreated != 0 && message == taskbarCreated) {
    AddIconAgain();
    return 0;
  }
  return DefWindowProcW(window_, message, wParam, lParam);
}

void CTrayController::AddIcon() {
  ReleaseIconImage();
  ownedIcon_ = static_cast<HICON>(LoadImageW(ModuleInstance(), MAKEINTRESOURCEW(IDI_TRAY_ICON),
                                             IMAGE_ICON, GetSystemMetrics(SM_CXSMICON),
                                             GetSystemMetrics(SM_CYSMICON), LR_DEFAULTCOLOR));
  // The fallback is the window's own icon. It is not stored in ownedIcon_, so ReleaseIconImage
  // does not destroy it.
  HICON icon = ownedIcon_;
  if (icon == nullptr)
    icon = reinterpret_cast<HICON>(SendMessageW(window_, WM_GETICON, ICON_SMALL, 0));
  // One unit more for the terminator: a title of 5 units gets a buffer of 6, and the resize cuts
  // it back to the 5 that were copied.
  Text windowTitle(static_cast<std::size_t>(GetWindowTextLengthW(window_)) + 1, L'\0');
  windowTitle.resize(
      GetWindowTextW(window_, windowTitle.data(), static_cast<int>(windowTitle.size())));
  {
    std::lock_guard<std::mutex> guard(recordLock_);
    record_.hWnd = window_;
    record_.uFlags = kBasicFlags;
    record_.uCallbackMessage = WM_TRAYNOTIFY;
    record_.hIcon = icon;
    // The tooltip of the first window stays for every later one.
    if (record_.szTip[0] == 0) CopyTruncated(record_.szTip, kTipCapacity, windowTitle.c_str());
  }
  // The block above must be closed first: NotifyShell takes recordLock_ itself, and locking a
  // std::mutex twice on one thread is undefined and usually hangs.
  if (NotifyShell(NIM_ADD, true)) {
    std::lock_guard<std::mutex> guard(recordLock_);
    iconAdded_ = true;
  }
}

// Also an icon whose first add failed: the shell that was missing then is up now.
void CTrayController::AddIconAgain() {
  // The window, image and tooltip are still in the record from AddIcon; resetting the flags keeps
  // an old balloon from returning with the icon.
  if (NotifyShell(NIM_ADD, true)) {
    std::lock_guard<std::mutex> guard(recordLock_);
    iconAdded_ = true;
  }
}

void CTrayController::DeleteIcon() {
  // If the shell refuses, the flag stays set and the destructor tries again.
  if (NotifyShell(NIM_DELETE, false)) {
    std::lock_guard<std::mutex> guard(recordLock_);
    iconAdded_ = false;
  }
  ReleaseIconImage();
}

bool CTrayController::NotifyShell(DWORD action, bool resetFlags) {
  NOTIFYICONDATAW record;
  {
    std::lock_guard<std::mutex> guard(recordLock_);
    // Changes the record itself, not just the copy, so a past balloon is forgotten for later calls
    // too.
    if (resetFlags) record_.uFlags = kBasicFlags;
    record = record_;
  }
  return Shell_NotifyIconW(action, &record) != FALSE;
}

void CTrayController::ShowTip(bool shown) {
  NOTIFYICONDATAW record;
  {
    std::lock_guard<std::mutex> guard(recordLock_);
    if (!iconAdded_) return;
    // The copy may still carry NIF_INFO from the last balloon; cutting its flags down to the tip
    // keeps the menu from raising that balloon again.
    record = record_;
  }
  // Only the tip changes; the record keeps its text for the way back.
  record.uFlags = NIF_TIP;
  if (!shown) record.szTip[0] = L'\0';
  Shell_NotifyIconW(NIM_MODIFY, &record);
}

void CTrayController::ReleaseIconImage() {
  if (ownedIcon_ == nullptr) return;
  {
    std::lock_guard<std::mutex> guard(recordLock_);
    // Cleared before the image is destroyed, so no later copy of the record names a dead handle. A
    // fallback icon differs from ownedIcon_ and stays.
    if (record_.hIcon == ownedIcon_) record_.hIcon = nullptr;
  }
  DestroyIcon(ownedIcon_);
  ownedIcon_ = nullptr;
}

}  // namespace zorvi
