// Zorvi.dll as COM loads it for a player: never linked in, only registered.
#include <windows.h>
#include <dshow.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/installed_server.h"

namespace zorvi::test {
namespace {

// Two fixtures reach the DLL by different routes. One registers it and lets CoCreateInstance find
// and load it, which puts creation, aggregation, unloading and self-registration through COM's own
// loader; the other maps it by path and calls its exports through function pointers. Reference
// counts tie the checks together: a live object, factory or lock must keep the module in memory,
// so interfaces are released before a test expects unloading to be allowed.
constexpr GUID kFilterClsid = {
    0x3a42ef03, 0x8561, 0x4077, {0xa3, 0xfb, 0xd0, 0x98, 0x54, 0x3f, 0x57, 0x0f}};
constexpr GUID kOptionsPageClsid = {
    0x586bbfef, 0xd71d, 0x42f2, {0xa3, 0x6b, 0x85, 0xb3, 0x51, 0x24, 0x18, 0x0d}};
constexpr GUID kPinInfoPageClsid = {
    0xf5f7f9d3, 0x62c6, 0x4842, {0x9a, 0x52, 0xd3, 0xc2, 0x1a, 0x4b, 0x17, 0xbf}};
constexpr GUID kUnknownClsid = {
    0x12345678, 0x1234, 0x1234, {0x12, 0x34, 0x12, 0x34, 0x12, 0x34, 0x12, 0x34}};

// GetModuleHandleW takes no reference on the module, so asking does not itself keep the DLL
// loaded.
bool IsDllLoaded() { return GetModuleHandleW(L"Zorvi.dll") != nullptr; }

// An outer object that aggregates whatever inner unknown it is given.
class COuter : public IUnknown {
 public:
  // IUnknown is answered with the outer object itself, which gives the aggregate a single
  // identity; other interfaces come from the inner object. Before inner_ is set those requests
  // fail and *ppv stays as it was.
  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    if (riid == IID_IUnknown) {
      *ppv = this;
      AddRef();
      return S_OK;
    }
    return inner_ != nullptr ? inner_->QueryInterface(riid, ppv) : E_NOINTERFACE;
  }
  // The count is only recorded and reaching zero deletes nothing, because the object lives on the
  // test's stack.
  STDMETHODIMP_(ULONG) AddRef() override { return ++references_; }
  STDMETHODIMP_(ULONG) Release() override { return --references_; }

  // Holds a reference to the inner object's own IUnknown. No destructor gives it back, so the test
  // must release it.
  IUnknown* inner_ = nullptr;
  ULONG references_ = 1;
};

// Names come back in enumerator order, which the caller compares too; a failed EnumPins gives an
// empty list.
std::vector<std::wstring> PinNames(IBaseFilter* filter) {
  std::vector<std::wstring> names;
  IEnumPins* pins = nullptr;
  if (FAILED(filter->EnumPins(&pins))) return names;
  IPin* pin = nullptr;
  while (pins->Next(1, &pin, nullptr) == S_OK) {
    PIN_INFO info = {};
    if (SUCCEEDED(pin->QueryPinInfo(&info))) {
      names.push_back(info.achName);
      // QueryPinInfo hands out pFilter with a reference added. Kept, it would hold the filter
      // alive and the DLL could not unload later in the test.
      if (info.pFilter != nullptr) info.pFilter->Release();
    }
    pin->Release();
  }
  pins->Release();
  return names;
}

class ComServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    // A failed registration ends the test here: gtest skips the body but still runs TearDown,
    // which balances CoInitializeEx.
    ASSERT_EQ(registration_.Result(), 0);
  }
  void TearDown() override {
    // The zero delay asks COM to drop idle DLLs at once instead of after its usual wait, so the
    // next test starts without a leftover module.
    CoFreeUnusedLibrariesEx(0, 0);
    CoUninitialize();
  }

  // As a member it is built before SetUp and destroyed after TearDown, so the registration spans
  // the whole test.
  CScopedRegistration registration_;
};

TEST_F(ComServerTest, CreatesTheFilterByItsClassIdAndUnloadsWhenItIsGone) {
  IBaseFilter* filter = nullptr;
  ASSERT_HRESULT_SUCCEEDED(CoCreateInstance(kFilterClsid, nullptr, CLSCTX_INPROC_SERVER,
                                            IID_IBaseFilter, reinterpret_cast<void**>(&filter)));
  EXPECT_TRUE(IsDllLoaded());
  CLSID clsid = GUID_NULL;
  EXPECT_HRESULT_SUCCEEDED(filter->GetClassID(&clsid));
  EXPECT_EQ(clsid, kFilterClsid);
  EXPECT_EQ(PinNames(filter),
            (std::vector<std::wstring>{L"Media Input", L"Media Output", L"Subtitle Input"}));

  // COM asks the DLL whether it can go, and the living filter must make it refuse; after the
  // Release below, the same call must unload it.
  CoFreeUnusedLibrariesEx(0, 0);
  EXPECT_TRUE(IsDllLoaded()) << "unloaded while an object lives";
  filter->Release();
  CoFreeUnusedLibrariesEx(0, 0);
  EXPECT_FALSE(IsDllLoaded());
}

TEST_F(ComServerTest, AggregatesOnlyThroughTheInnerUnknown) {
  COuter outer;
  IBaseFilter* refused = nullptr;
  // An aggregating caller may ask for IUnknown only, since it needs the inner object's own,
  // non-delegating one. A request for IBaseFilter must fail and leave a null pointer.
  EXPECT_EQ(CoCreateInstance(kFilterClsid, &outer, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                             reinterpret_cast<void**>(&refused)),
            E_NOINTERFACE);
  EXPECT_EQ(refused, nullptr);

  // Storing the result straight in outer.inner_ is what lets the outer QueryInterface forward the
  // next request.
  ASSERT_HRESULT_SUCCEEDED(CoCreateInstance(kFilterClsid, &outer, CLSCTX_INPROC_SERVER,
                                            IID_IUnknown, reinterpret_cast<void**>(&outer.inner_)));
  IBaseFilter* filter = nullptr;
  ASSERT_HRESULT_SUCCEEDED(
      outer.QueryInterface(IID_IBaseFilter, reinterpret_cast<void**>(&filter)));
  // The filter's own IUnknown methods are the outer object's.
  const ULONG before = outer.references_;
  IUnknown* identity = nullptr;
  ASSERT_HRESULT_SUCCEEDED(
      filter->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&identity)));
  EXPECT_EQ(identity, static_cast<IUnknown*>(&outer));
  // The identity is the outer object, whose QueryInterface calls AddRef once, hence exactly one
  // more than before.
  EXPECT_EQ(outer.references_, before + 1);
  identity->Release();
  filter->Release();
  // Zero shows that the filter pointer was counted on the outer object, not here. This comes last
  // because it destroys the inner object that filter points into.
  EXPECT_EQ(outer.inner_->Release(), 0u);
}

// Whether the filter has its entry in the DirectShow filter category, as the
// graph builder looks for it.
bool IsInFilterCategory() {
  IMoniker* moniker = nullptr;
  wchar_t clsid[40] = {};
  StringFromGUID2(kFilterClsid, clsid, ARRAYSIZE(clsid));
  // The display name joins the category and the class id. StringFromGUID2 writes 38 characters and
  // a terminator, so 40 are enough.
  const std::wstring name =
      std::wstring(L"@device:sw:{083863F1-70DE-11D0-BD40-00A0C911CE86}\\") + clsid;
  IBindCtx* context = nullptr;
  ULONG eaten = 0;
  bool found = false;
  if (SUCCEEDED(CreateBindCtx(0, &context)) &&
      SUCCEEDED(MkParseDisplayName(context, name.c_str(), &eaten, &moniker))) {
    IPropertyBag* bag = nullptr;
    if (SUCCEEDED(moniker->BindToStorage(context, nullptr, IID_IPropertyBag,
                                         reinterpret_cast<void**>(&bag)))) {
      VARIANT friendly;
      VariantInit(&friendly);
      // Only a readable FriendlyName counts as an entry; obtaining a moniker or a property bag is
      // not enough.
      found = SUCCEEDED(bag->Read(L"FriendlyName", &friendly, nullptr));
      VariantClear(&friendly);
      bag->Release();
    }
    moniker->Release();
  }
  // Released outside the block above because the context may exist even when parsing the name
  // failed.
  if (context != nullptr) context->Release();
  return found;
}

TEST_F(ComServerTest, FilterUnregistersAndRegistersItselfThroughMovieSetup) {
  ASSERT_TRUE(IsInFilterCategory());
  IAMovieSetup* setup = nullptr;
  ASSERT_HRESULT_SUCCEEDED(CoCreateInstance(kFilterClsid, nullptr, CLSCTX_INPROC_SERVER,
                                            IID_IAMovieSetup, reinterpret_cast<void**>(&setup)));
  EXPECT_EQ(setup->Unregister(), S_OK);
  EXPECT_FALSE(IsInFilterCategory());
  // Registering again through the same object also puts back the entry that the fixture had made.
  EXPECT_EQ(setup->Register(), S_OK);
  EXPECT_TRUE(IsInFilterCategory());
  setup->Release();
}

// The exports called directly, as COM calls them.
class ModuleExportsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    // This load holds its own reference, so the DLL stays mapped whatever canUnloadNow_ answers.
    module_ = LoadLibraryW(ProductDllPath().c_str());
    ASSERT_NE(module_, nullptr);
    getClassObject_ = reinterpret_cast<decltype(getClassObject_)>(
        reinterpret_cast<void*>(GetProcAddress(module_, "DllGetClassObject")));
    canUnloadNow_ = reinterpret_cast<decltype(canUnloadNow_)>(
        reinterpret_cast<void*>(GetProcAddress(module_, "DllCanUnloadNow")));
    ASSERT_NE(getClassObject_, nullptr);
    ASSERT_NE(canUnloadNow_, nullptr);
  }
  void TearDown() override {
    // TearDown also runs after a failed SetUp, when module_ can still be null.
    if (module_ != nullptr) FreeLibrary(module_);
    CoUninitialize();
  }

  // The caller owns the returned factory. A failure is recorded without stopping the test and may
  // give null, so callers assert on the result.
  IClassFactory* Factory() {
    IClassFactory* factory = nullptr;
    EXPECT_EQ(getClassObject_(kFilterClsid, IID_IClassFactory, reinterpret_cast<void**>(&factory)),
              S_OK);
    return factory;
  }

  HMODULE module_ = nullptr;
  HRESULT(STDAPICALLTYPE* getClassObject_)(REFCLSID, REFIID, void**) = nullptr;
  HRESULT(STDAPICALLTYPE* canUnloadNow_)() = nullptr;
};

TEST_F(ModuleExportsTest, HandsOutFactoriesForItsClassesOnly) {
  struct Case {
    const char* name;
    GUID clsid;
    IID iid;
    HRESULT expected;
  };
  const Case kCases[] = {
      {"factory", kFilterClsid, IID_IClassFactory, S_OK},
      {"as IUnknown", kFilterClsid, IID_IUnknown, S_OK},
      {"options page", kOptionsPageClsid, IID_IClassFactory, S_OK},
      {"pin information page", kPinInfoPageClsid, IID_IClassFactory, S_OK},
      {"other interface", kFilterClsid, IID_IBaseFilter, E_NOINTERFACE},
      {"unknown class", kUnknownClsid, IID_IClassFactory, CLASS_E_CLASSNOTAVAILABLE},
  };
  for (const Case& c : kCases) {
    // The non-null start value shows whether a refused call really clears the output pointer.
    void* object = reinterpret_cast<void*>(1);
    EXPECT_EQ(getClassObject_(c.clsid, c.iid, &object), c.expected) << c.name;
    if (SUCCEEDED(c.expected)) {
      ASSERT_NE(object, nullptr) << c.name;
      static_cast<IUnknown*>(object)->Release();
    } else {
      EXPECT_EQ(object, nullptr) << c.name;
    }
  }
}

TEST_F(ModuleExportsTest, CanUnloadOnlyWithoutLocksFactoriesOrObjects) {
  EXPECT_EQ(canUnloadNow_(), S_OK);
  IClassFactory* factory = Factory();
  ASSERT_NE(factory, nullptr);
  EXPECT_EQ(canUnloadNow_(), S_FALSE) << "a factory is alive";

  IBaseFilter* filter = nullptr;
  ASSERT_HRESULT_SUCCEEDED(
      factory->CreateInstance(nullptr, IID_IBaseFilter, reinterpret_cast<void**>(&filter)));
  // With the factory and filter released below, this lock is the only thing left to keep the
  // server loaded.
  EXPECT_HRESULT_SUCCEEDED(factory->LockServer(TRUE));
  factory->Release();
  filter->Release();
  EXPECT_EQ(canUnloadNow_(), S_FALSE) << "the server is locked";

  factory = Factory();
  ASSERT_NE(factory, nullptr);
  // The lock was taken through an earlier factory that is gone, so the count must belong to the
  // module, not to one factory.
  EXPECT_HRESULT_SUCCEEDED(factory->LockServer(FALSE));
  EXPECT_EQ(canUnloadNow_(), S_FALSE) << "a factory is alive";
  factory->Release();
  EXPECT_EQ(canUnloadNow_(), S_OK);
}

}  // namespace
}  // namespace zorvi::test
