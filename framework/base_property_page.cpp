/*
 * Implements a COM property page as a modeless dialog built from a resource template. A host gives
 * a site and one object, then calls Activate, which creates the window, lets the derived page fill
 * it and places it; Deactivate destroys it again. DialogProc finds the page through a pointer kept
 * in the window and passes messages on to OnReceiveMessage. An edit reported with SetDirty sets
 * the flag that Apply later clears. Calls into the derived page go through exception guards, so a
 * throw comes back as a result instead of crossing COM or the window procedure.
 */
#include "framework/base_property_page.h"

#include <cwchar>

#include "framework/code_module.h"
#include "framework/exception_guard.h"

namespace zorvi {
namespace {

// A copy of string `id` in task memory; an empty one when there is none.
LPOLESTR LoadTaskString(int id) {
  // With a buffer size of 0, LoadStringW stores a pointer to the resource text itself and returns
  // its length. That text is read-only and need not end in a null, hence the counted copy: 5
  // characters take 6 * 2 = 12 bytes, the last two for the terminator.
  const wchar_t* resource = nullptr;
  int length =
      LoadStringW(CodeModule(), static_cast<UINT>(id), reinterpret_cast<LPWSTR>(&resource), 0);
  if (length < 0 || resource == nullptr) length = 0;
  auto* copy = static_cast<LPOLESTR>(CoTaskMemAlloc((length + 1) * sizeof(wchar_t)));
  if (copy == nullptr) return nullptr;
  if (length > 0) std::wmemcpy(copy, resource, static_cast<size_t>(length));
  copy[length] = L'\0';
  return copy;
}

// Handles nothing, so the dialog created only for measuring never reaches a page object.
INT_PTR CALLBACK MeasureProc(HWND, UINT, WPARAM, LPARAM) { return FALSE; }

}  // namespace

CBasePropertyPage::CBasePropertyPage(IUnknown* outer, int dialogId, int titleId)
    : CUnknown(outer), dialogId_(dialogId), titleId_(titleId) {}

CBasePropertyPage::~CBasePropertyPage() {
  // The derived part is already gone here, so messages sent during this call reach the base
  // OnReceiveMessage.
  if (m_hwnd != nullptr) DestroyWindow(m_hwnd);
  if (m_pPageSite != nullptr) m_pPageSite->Release();
}

STDMETHODIMP CBasePropertyPage::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  if (riid == IID_IPropertyPage) return GetInterface(static_cast<IPropertyPage*>(this), ppv);
  return CUnknown::NonDelegatingQueryInterface(riid, ppv);
}

STDMETHODIMP CBasePropertyPage::SetPageSite(IPropertyPageSite* site) {
  if (site == nullptr) {
    if (m_pPageSite == nullptr) return E_UNEXPECTED;
    m_pPageSite->Release();
    m_pPageSite = nullptr;
    return S_OK;
  }
  if (m_pPageSite != nullptr) return E_UNEXPECTED;
  m_pPageSite = site;
  m_pPageSite->AddRef();
  return S_OK;
}

STDMETHODIMP CBasePropertyPage::Activate(HWND parent, LPCRECT rect, BOOL /*modal*/) {
  if (rect == nullptr) return E_POINTER;
  if (!m_bObjectSet || m_hwnd != nullptr) return E_UNEXPECTED;
  // The page pointer travels as the creation parameter and arrives with WM_INITDIALOG. m_hwnd is
  // still null while that message is handled, so a handler must use the window it is passed.
  const HWND window = CreateDialogParamW(CodeModule(), MAKEINTRESOURCEW(dialogId_), parent,
                                         &DialogProc, reinterpret_cast<LPARAM>(this));
  if (window == nullptr) return E_OUTOFMEMORY;
  m_hwnd = window;
  // What the page answers is not asked; a page that throws is not shown.
  HRESULT thrown = S_OK;
  CallGuarded([this] { return OnActivate(); }, [&thrown](HRESULT hr) { return thrown = hr; });
  if (FAILED(thrown)) {
    // Cleared before the destruction, so handlers running during it already see a page without a
    // window.
    m_hwnd = nullptr;
    DestroyWindow(window);
    return thrown;
  }
  // Move and Show both refuse without m_hwnd, and moving first makes the page appear in its final
  // place.
  Move(rect);
  return Show(SW_SHOWNORMAL);
}

STDMETHODIMP CBasePropertyPage::Deactivate() {
  if (m_hwnd == nullptr) return E_UNEXPECTED;
  HRESULT thrown = S_OK;
  // Runs while the window still exists, so the page can read its controls. A failure it returns is
  // dropped; only a thrown one is reported, and the window goes either way.
  CallGuarded([this] { return OnDeactivate(); }, [&thrown](HRESULT hr) { return thrown = hr; });
  const HWND window = m_hwnd;
  m_hwnd = nullptr;
  DestroyWindow(window);
  return thrown;
}

SIZE CBasePropertyPage::MeasureTemplate() const {
  // Dialog units depend on the font, so the pixel size is taken from a real window. The rectangle
  // is in screen coordinates: left 100 and right 440 give a width of 340.
  const HWND probe = CreateDialogParamW(CodeModule(), MAKEINTRESOURCEW(dialogId_),
                                        GetDesktopWindow(), &MeasureProc, 0);
  if (probe == nullptr) return kDefaultPageSize;
  RECT rect = {};
  GetWindowRect(probe, &rect);
  DestroyWindow(probe);
  return {rect.right - rect.left, rect.bottom - rect.top};
}

STDMETHODIMP CBasePropertyPage::GetPageInfo(PROPPAGEINFO* info) {
  if (info == nullptr) return E_POINTER;
  // A missing string still yields an empty title, so null here means the allocation failed. The
  // caller frees the title with CoTaskMemFree.
  LPOLESTR title = LoadTaskString(titleId_);
  if (title == nullptr) return E_OUTOFMEMORY;
  info->cb = sizeof(PROPPAGEINFO);
  info->pszTitle = title;
  info->size = MeasureTemplate();
  info->pszDocString = nullptr;
  info->pszHelpFile = nullptr;
  info->dwHelpContext = 0;
  return S_OK;
}

STDMETHODIMP CBasePropertyPage::SetObjects(ULONG count, IUnknown** objects) {
  if (count == 0) {
    // Cleared before the call, because OnDisconnect may set it again to keep the page usable
    // without an object.
    m_bObjectSet = false;
    return GuardResult([this] { return OnDisconnect(); });
  }
  if (count != 1) return E_INVALIDARG;
  if (objects == nullptr || objects[0] == nullptr) return E_POINTER;
  const HRESULT hr = GuardResult([this, objects] { return OnConnect(objects[0]); });
  // A failed connection also clears the flag left by an earlier object, which makes Activate and
  // Apply refuse.
  m_bObjectSet = SUCCEEDED(hr);
  return hr;
}

STDMETHODIMP CBasePropertyPage::Show(UINT command) {
  if (m_hwnd == nullptr) return E_UNEXPECTED;
  ShowWindow(m_hwnd, static_cast<int>(command));
  InvalidateRect(m_hwnd, nullptr, TRUE);
  return S_OK;
}

STDMETHODIMP CBasePropertyPage::Move(LPCRECT rect) {
  if (rect == nullptr) return E_POINTER;
  if (m_hwnd == nullptr) return E_UNEXPECTED;
  // MoveWindow wants a size, not corners: {10, 20, 350, 170} becomes position 10, 20 and size 340
  // by 150.
  MoveWindow(m_hwnd, rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top,
             TRUE);
  return S_OK;
}

STDMETHODIMP CBasePropertyPage::IsPageDirty() { return m_bDirty ? S_OK : S_FALSE; }

STDMETHODIMP CBasePropertyPage::Apply() {
  if (!m_bObjectSet || m_pPageSite == nullptr) return E_UNEXPECTED;
  if (!m_bDirty) return S_OK;
  const HRESULT hr = GuardResult([this] { return OnApplyChanges(); });
  // After a failure the page stays dirty, so a later Apply tries again.
  if (SUCCEEDED(hr)) m_bDirty = false;
  return hr;
}

STDMETHODIMP CBasePropertyPage::Help(LPCOLESTR /*helpDir*/) { return E_NOTIMPL; }

STDMETHODIMP CBasePropertyPage::TranslateAccelerator(MSG* /*message*/) { return E_NOTIMPL; }

INT_PTR CBasePropertyPage::OnReceiveMessage(HWND /*window*/, UINT /*message*/, WPARAM /*wParam*/,
                                            LPARAM /*lParam*/) {
  return FALSE;
}

void CBasePropertyPage::SetDirty() {
  // Set before the site is told, so a site that calls IsPageDirty from its callback gets S_OK.
  m_bDirty = true;
  if (m_pPageSite != nullptr) m_pPageSite->OnStatusChange(PROPPAGESTATUS_DIRTY);
}

INT_PTR CALLBACK CBasePropertyPage::DialogProc(HWND window, UINT message, WPARAM wParam,
                                               LPARAM lParam) {
  // Messages sent before WM_INITDIALOG find no pointer stored and are left to the default handling
  // below.
  if (message == WM_INITDIALOG) SetWindowLongPtrW(window, DWLP_USER, lParam);
  auto* page = reinterpret_cast<CBasePropertyPage*>(GetWindowLongPtrW(window, DWLP_USER));
  if (page == nullptr) return FALSE;
  // A message whose handling threw counts as not handled.
  const INT_PTR result =
      CallGuarded([&] { return page->OnReceiveMessage(window, message, wParam, lParam); },
                  [](HRESULT) -> INT_PTR { return FALSE; });
  // The window also goes with its parent, when a sheet ends: forget it then.
  if (message == WM_NCDESTROY && page->m_hwnd == window) page->m_hwnd = nullptr;
  return result;
}

}  // namespace zorvi
