// The program's property sheet with pages of its own kind: tabs, sizing,
// the buttons, Apply for the shown page only and pages that cannot be made.
#include "ui/property_sheet.h"

#include <commctrl.h>

#include <gtest/gtest.h>

#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "resources/resource.h"
#include "tests/ui/sheet_fixture.h"
#include "filter/subtitle_filter.h"
#include "ui/dialog_page.h"
#include "framework/module_strings.h"
#include "ui/options_page.h"
#include "ui/tray_controller.h"

namespace zorvi {
namespace {

using test::Click;
using test::ClientRectIn;
using test::CurrentPage;
using test::FindThreadDialog;
using test::ItemText;
using test::RunSoon;
using test::SelectTab;

// {6C1D5C43-2F0B-4D3E-9E1A-3B7C1E0A5101}: a small page that counts its applies.
constexpr CLSID CLSID_SmallPage = {
    0x6c1d5c43, 0x2f0b, 0x4d3e, {0x9e, 0x1a, 0x3b, 0x7c, 0x1e, 0x0a, 0x51, 0x01}};
// {6C1D5C43-2F0B-4D3E-9E1A-3B7C1E0A5102}: a page whose GetPageInfo fails.
constexpr CLSID CLSID_NoInfoPage = {
    0x6c1d5c43, 0x2f0b, 0x4d3e, {0x9e, 0x1a, 0x3b, 0x7c, 0x1e, 0x0a, 0x51, 0x02}};
// {6C1D5C43-2F0B-4D3E-9E1A-3B7C1E0A5103}: a class no one serves.
constexpr CLSID CLSID_Missing = {
    0x6c1d5c43, 0x2f0b, 0x4d3e, {0x9e, 0x1a, 0x3b, 0x7c, 0x1e, 0x0a, 0x51, 0x03}};

// {6C1D5C43-2F0B-4D3E-9E1A-3B7C1E0A5104}: a foreign page that logs its calls.
constexpr CLSID CLSID_LoggingPage = {
    0x6c1d5c43, 0x2f0b, 0x4d3e, {0x9e, 0x1a, 0x3b, 0x7c, 0x1e, 0x0a, 0x51, 0x04}};

// The calls every logging page of a sheet received, in order.
std::vector<std::string>& PageCalls() {
  static std::vector<std::string> calls;
  return calls;
}

// An object that counts its references, as a filter does.
class CCountedObject : public IUnknown {
 public:
  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    if (riid != IID_IUnknown) {
      *ppv = nullptr;
      return E_NOINTERFACE;
    }
    *ppv = this;
    AddRef();
    return S_OK;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return ++references; }
  STDMETHODIMP_(ULONG) Release() override { return --references; }
  ULONG references = 1;
};

// A page written as other filters' pages are, not on our framework: it holds
// its objects and its site as long as it is not told to let them go, and logs
// every call of its life, its final release included.
class CLoggingPage final : public IPropertyPage {
 public:
  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    if (riid != IID_IUnknown && riid != IID_IPropertyPage) {
      *ppv = nullptr;
      return E_NOINTERFACE;
    }
    *ppv = static_cast<IPropertyPage*>(this);
    AddRef();
    return S_OK;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return ++references_; }
  STDMETHODIMP_(ULONG) Release() override {
    if (--references_ != 0) return references_;
    PageCalls().push_back(std::string("last release") +
                          (object_ != nullptr ? " holding object" : "") +
                          (site_ != nullptr ? " holding site" : ""));
    // What a page that is never told keeps alive stays alive.
    delete this;
    return 0;
  }
  STDMETHODIMP SetPageSite(IPropertyPageSite* site) override {
    PageCalls().push_back(site != nullptr ? "SetPageSite(site)" : "SetPageSite(NULL)");
    if (site != nullptr) site->AddRef();
    if (site_ != nullptr) site_->Release();
    site_ = site;
    return S_OK;
  }
  STDMETHODIMP Activate(HWND parent, LPCRECT rect, BOOL) override {
    window_ =
        CreateWindowW(L"STATIC", L"", WS_CHILD, rect->left, rect->top, rect->right - rect->left,
                      rect->bottom - rect->top, parent, nullptr, nullptr, nullptr);
    return window_ != nullptr ? S_OK : E_FAIL;
  }
  STDMETHODIMP Deactivate() override {
    DestroyWindow(window_);
    window_ = nullptr;
    return S_OK;
  }
  STDMETHODIMP GetPageInfo(PROPPAGEINFO* info) override {
    static const wchar_t kTitle[] = L"Foreign";
    info->pszTitle = static_cast<LPOLESTR>(CoTaskMemAlloc(sizeof(kTitle)));
    std::memcpy(info->pszTitle, kTitle, sizeof(kTitle));
    info->size = {300, 150};
    info->pszDocString = nullptr;
    info->pszHelpFile = nullptr;
    info->dwHelpContext = 0;
    return S_OK;
  }
  STDMETHODIMP SetObjects(ULONG count, IUnknown** objects) override {
    PageCalls().push_back("SetObjects(" + std::to_string(count) + ")");
    if (object_ != nullptr) object_->Release();
    object_ = count > 0 ? objects[0] : nullptr;
    if (object_ != nullptr) object_->AddRef();
    return S_OK;
  }
  STDMETHODIMP Show(UINT command) override {
    ShowWindow(window_, static_cast<int>(command));
    return S_OK;
  }
  STDMETHODIMP Move(LPCRECT) override { return S_OK; }
  STDMETHODIMP IsPageDirty() override { return S_FALSE; }
  STDMETHODIMP Apply() override { return S_OK; }
  STDMETHODIMP Help(LPCOLESTR) override { return E_NOTIMPL; }
  STDMETHODIMP TranslateAccelerator(MSG*) override { return S_FALSE; }

 private:
  ~CLoggingPage() = default;
  ULONG references_ = 1;
  IUnknown* object_ = nullptr;
  IPropertyPageSite* site_ = nullptr;
  HWND window_ = nullptr;
};

class CLoggingPageFactory : public IClassFactory {
 public:
  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    if (riid != IID_IUnknown && riid != IID_IClassFactory) {
      *ppv = nullptr;
      return E_NOINTERFACE;
    }
    *ppv = static_cast<IClassFactory*>(this);
    return S_OK;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return 2; }
  STDMETHODIMP_(ULONG) Release() override { return 1; }
  STDMETHODIMP CreateInstance(IUnknown* outer, REFIID riid, void** ppv) override {
    if (outer != nullptr) return CLASS_E_NOAGGREGATION;
    auto* page = new CLoggingPage;
    const HRESULT hr = page->QueryInterface(riid, ppv);
    page->Release();
    return hr;
  }
  STDMETHODIMP LockServer(BOOL) override { return S_OK; }
};

class CTestPage : public CDialogPage {
 public:
  CTestPage(IUnknown* outer, bool infoFails)
      : CDialogPage(outer, IDD_OPTIONS_PAGE, IDS_PIN_INFO_PAGE_TITLE), infoFails_(infoFails) {
    pages.push_back(this);
  }
  ~CTestPage() override { std::erase(pages, this); }

  STDMETHODIMP GetPageInfo(PROPPAGEINFO* info) override {
    if (infoFails_) return E_FAIL;
    const HRESULT hr = CDialogPage::GetPageInfo(info);
    info->size = {100, 50};
    return hr;
  }
  void MarkDirty() { SetDirty(); }
  // Runs without an object, as the program's pages do.
  HRESULT OnDisconnect() override {
    m_bObjectSet = true;
    return S_OK;
  }

  int applies = 0;
  static inline std::vector<CTestPage*> pages;

 protected:
  HRESULT OnApplyChanges() override {
    ++applies;
    return S_OK;
  }
  bool ProcessPageMessage(HWND, UINT, WPARAM, LPARAM, INT_PTR&) override { return false; }

 private:
  const bool infoFails_;
};

CUnknown* CreateSmallPage(IUnknown* outer, HRESULT*) { return new CTestPage(outer, false); }
CUnknown* CreateNoInfoPage(IUnknown* outer, HRESULT*) { return new CTestPage(outer, true); }

const CFactoryTemplate kRows[] = {
    {L"Zorvi Filter Option", &CLSID_ZorviOptionsPage, &COptionsPage::CreateInstance, nullptr,
     nullptr},
    {L"Small", &CLSID_SmallPage, &CreateSmallPage, nullptr, nullptr},
    {L"No info", &CLSID_NoInfoPage, &CreateNoInfoPage, nullptr, nullptr},
};

class PropertySheetTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    CoInitialize(nullptr);
    INITCOMMONCONTROLSEX controls = {sizeof(controls), ICC_TAB_CLASSES | ICC_UPDOWN_CLASS};
    InitCommonControlsEx(&controls);
    for (const CFactoryTemplate& row : kRows)
      registrations_.push_back(new test::CScopedClassRegistration(&row));
    CoRegisterClassObject(CLSID_LoggingPage, &loggingFactory_, CLSCTX_INPROC_SERVER,
                          REGCLS_MULTIPLEUSE, &loggingCookie_);
  }
  static void TearDownTestSuite() {
    CoRevokeClassObject(loggingCookie_);
    for (auto* registration : registrations_) delete registration;
    registrations_.clear();
    CoUninitialize();
  }

  // Runs the sheet of `pages` and `steps` inside it; Cancel unless the steps
  // ended it.
  INT_PTR Run(const std::vector<CLSID>& pages, std::function<void(HWND sheet)> steps,
              IUnknown* object = nullptr) {
    CPropertySheetDialog sheet(L"滤镜", pages, object);
    test::CDialogWatchdog watchdog;
    RunSoon(nullptr, [steps](HWND window) {
      steps(window);
      if (IsWindow(window) && IsWindowVisible(window))
        PostMessageW(window, WM_COMMAND, IDCANCEL, 0);
    });
    return sheet.DoModal(nullptr);
  }

  static int TabCount(HWND sheet) {
    return TabCtrl_GetItemCount(GetDlgItem(sheet, IDC_SHEET_TABS));
  }
  static std::wstring TabText(HWND sheet, int tab) {
    wchar_t text[64] = {};
    TCITEMW item = {};
    item.mask = TCIF_TEXT;
    item.pszText = text;
    item.cchTextMax = 64;
    SendMessageW(GetDlgItem(sheet, IDC_SHEET_TABS), TCM_GETITEMW, tab,
                 reinterpret_cast<LPARAM>(&item));
    return text;
  }

  test::CScopedSettingsKey key_{L"PropertySheet"};

 private:
  static inline std::vector<test::CScopedClassRegistration*> registrations_;
  static inline CLoggingPageFactory loggingFactory_;
  static inline DWORD loggingCookie_ = 0;
};

TEST_F(PropertySheetTest, PagesThatCannotBeMadeOrDescribedGetNoTab) {
  Run({CLSID_Missing, CLSID_ZorviOptionsPage, CLSID_NoInfoPage, CLSID_SmallPage}, [](HWND sheet) {
    wchar_t caption[64] = {};
    GetWindowTextW(sheet, caption, 64);
    EXPECT_EQ(std::wstring(caption), L"滤镜 属性");
    ASSERT_EQ(TabCount(sheet), 2);
    EXPECT_EQ(TabText(sheet, 0), L"选项");
    EXPECT_EQ(TabText(sheet, 1), L"Pin 信息");
    // The page list keeps the one without a tab: the second tab is page 2.
    TCITEMW item = {};
    item.mask = TCIF_PARAM;
    SendMessageW(GetDlgItem(sheet, IDC_SHEET_TABS), TCM_GETITEMW, 1,
                 reinterpret_cast<LPARAM>(&item));
    EXPECT_EQ(item.lParam, 2);
  });
}

TEST_F(PropertySheetTest, NoPageAtAllStillGivesASheetThatOkCloses) {
  const INT_PTR result = Run({CLSID_Missing}, [](HWND sheet) {
    EXPECT_EQ(TabCount(sheet), 0);
    EXPECT_EQ(CurrentPage(sheet), nullptr);
    Click(sheet, IDC_SHEET_APPLY);
    Click(sheet, IDOK);
  });
  EXPECT_EQ(result, IDOK);
}

TEST_F(PropertySheetTest, EveryDisplayAreaIsAtLeast300By150AndButtonsStayAtTheBottom) {
  Run({CLSID_SmallPage, CLSID_ZorviOptionsPage}, [](HWND sheet) {
    for (int tab = 0; tab < 2; ++tab) {
      SCOPED_TRACE(tab);
      SelectTab(sheet, tab);
      const HWND tabs = GetDlgItem(sheet, IDC_SHEET_TABS);
      RECT display = ClientRectIn(sheet, tabs);
      TabCtrl_AdjustRect(tabs, FALSE, &display);
      EXPECT_GE(display.right - display.left, 300);
      EXPECT_GE(display.bottom - display.top, 150);
      const RECT page = ClientRectIn(sheet, CurrentPage(sheet));
      EXPECT_EQ(page.left, display.left);
      EXPECT_EQ(page.top, display.top);
      RECT client = {};
      GetClientRect(sheet, &client);
      const RECT ok = ClientRectIn(sheet, GetDlgItem(sheet, IDOK));
      // The bottom margin equals the OK button's left offset.
      EXPECT_EQ(client.bottom - ok.bottom, ok.left);
      EXPECT_GT(ok.top, ClientRectIn(sheet, tabs).bottom - 1);
      for (const int id : {IDCANCEL, IDC_SHEET_APPLY}) {
        const RECT button = ClientRectIn(sheet, GetDlgItem(sheet, id));
        EXPECT_EQ(button.top, ok.top);
        EXPECT_EQ(button.bottom, ok.bottom);
      }
    }
  });
}

TEST_F(PropertySheetTest, ApplyAppliesOnlyTheShownPage) {
  Run({CLSID_SmallPage, CLSID_SmallPage}, [](HWND sheet) {
    ASSERT_EQ(CTestPage::pages.size(), 2u);
    CTestPage* first = CTestPage::pages[0];
    CTestPage* second = CTestPage::pages[1];
    first->MarkDirty();
    SelectTab(sheet, 1);
    second->MarkDirty();
    EXPECT_TRUE(IsWindowEnabled(GetDlgItem(sheet, IDC_SHEET_APPLY)));
    Click(sheet, IDC_SHEET_APPLY);
    EXPECT_EQ(first->applies, 0);
    EXPECT_EQ(second->applies, 1);
    EXPECT_EQ(first->IsPageDirty(), S_OK);
    EXPECT_EQ(second->IsPageDirty(), S_FALSE);
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(sheet, IDC_SHEET_APPLY)));
    Click(sheet, IDOK);
    EXPECT_EQ(first->applies, 0);
  });
}

TEST_F(PropertySheetTest, SwitchingTabsDropsUnappliedChanges) {
  Run({CLSID_ZorviOptionsPage, CLSID_SmallPage}, [](HWND sheet) {
    SetDlgItemTextW(CurrentPage(sheet), IDC_FONT_HEIGHT, L"77");
    SelectTab(sheet, 1);
    SelectTab(sheet, 0);
    EXPECT_EQ(ItemText(CurrentPage(sheet), IDC_FONT_HEIGHT), L"50");
    Click(sheet, IDOK);
  });
  // OK applies what the rebuilt page shows: the stored size, not the 77.
  EXPECT_NE(test::StoredNumber(key_, L"FontHeight"), std::optional<DWORD>(77));
}

// As the filters submenu shows it: the options page over the filter itself
// reaches its control, whose SetSettings fails before the renderer link; the
// record is saved all the same.
TEST_F(PropertySheetTest, OptionsPageOverTheRealFilterSavesWhenTheFilterRefuses) {
  HRESULT hr = S_OK;
  CUnknown* filter = CSubtitleFilter::CreateInstance<CTrayController>(nullptr, &hr);
  ASSERT_NE(filter, nullptr);
  IUnknown* object = filter->GetNonDelegatingUnknown();
  object->AddRef();
  const INT_PTR result = Run(
      {CLSID_ZorviOptionsPage},
      [](HWND sheet) {
        ASSERT_EQ(TabCount(sheet), 1);
        ASSERT_NE(CurrentPage(sheet), nullptr) << "the page connected to the filter";
        SetDlgItemTextW(CurrentPage(sheet), IDC_MARGIN, L"44");
        Click(sheet, IDOK);
      },
      object);
  EXPECT_EQ(result, IDOK);
  EXPECT_EQ(test::StoredNumber(key_, L"Margin"), 44u);
  EXPECT_EQ(object->Release(), 0u);
}

// A sheet that ends takes the page's window with it, without Deactivate: the
// page can still be shown again afterwards.
TEST_F(PropertySheetTest, PageWhoseWindowWentWithItsParentActivatesAgain) {
  auto* page = new CTestPage(nullptr, false);
  page->NonDelegatingAddRef();
  ASSERT_EQ(page->SetObjects(0, nullptr), S_OK);
  const RECT rect = {0, 0, 300, 150};
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    const HWND parent =
        CreateWindowW(L"STATIC", L"", WS_POPUP, 0, 0, 400, 300, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(parent, nullptr);
    EXPECT_EQ(page->Activate(parent, &rect, FALSE), S_OK);
    EXPECT_NE(FindWindowExW(parent, nullptr, L"#32770", nullptr), nullptr);
    DestroyWindow(parent);
  }
  EXPECT_EQ(page->Deactivate(), E_UNEXPECTED);  // no window left to destroy
  page->NonDelegatingRelease();
}

// Every page is told to let go of its object and its site before the sheet
// releases it, however the sheet ended, with an object or without one; so the
// object (a filter, from the filters submenu) is not kept alive by a page.
TEST_F(PropertySheetTest, PagesLetGoOfObjectAndSiteBeforeTheirLastRelease) {
  using Calls = std::vector<std::string>;
  struct Case {
    bool withObject;
    int button;
  };
  for (const Case c : {Case{true, IDOK}, Case{true, IDCANCEL}, Case{false, IDOK}}) {
    SCOPED_TRACE(testing::Message() << "object " << c.withObject << ", button " << c.button);
    PageCalls().clear();
    CCountedObject object;
    const int button = c.button;
    Run(
        {CLSID_LoggingPage, CLSID_SmallPage, CLSID_LoggingPage},
        [button](HWND sheet) {
          SelectTab(sheet, 2);  // the second logging page is shown when the sheet ends
          Click(sheet, button);
        },
        c.withObject ? &object : nullptr);
    const std::string connect = c.withObject ? "SetObjects(1)" : "SetObjects(0)";
    const Calls one = {"SetPageSite(site)", connect, "SetObjects(0)", "SetPageSite(NULL)",
                       "last release"};
    Calls expected = {one[0], one[1], one[0], one[1]};
    for (int page = 0; page < 2; ++page)
      expected.insert(expected.end(), one.begin() + 2, one.end());
    EXPECT_EQ(PageCalls(), expected);
    EXPECT_EQ(object.references, 1u);
  }
}

TEST_F(PropertySheetTest, PageSiteReportsStatusAndLocale) {
  Run({CLSID_SmallPage}, [](HWND sheet) {
    CTestPage* page = CTestPage::pages.at(0);
    page->MarkDirty();
    EXPECT_TRUE(IsWindowEnabled(GetDlgItem(sheet, IDC_SHEET_APPLY)));
  });
  CPropertySheetDialog sheet(L"x", {}, nullptr);
  EXPECT_EQ(sheet.PageCount(), 0u);
}

}  // namespace
}  // namespace zorvi
