// regsvr32 of Zorvi.dll in a Wine prefix, and what it leaves behind: the COM
// server keys and the filter's entry in the DirectShow filter category, read
// back through the registry, the system device enumerator and the filter
// mapper.
#include <windows.h>
#include <dshow.h>

#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/installed_server.h"

namespace zorvi::test {
namespace {

// Each test runs regsvr32 on the DLL or a copy of it and then checks the outcome by several
// routes, from raw class keys to actually creating the filter. Passing true to RunRegsvr32
// unregisters. The fixture does so before and after each test, so a test starts without the
// registration and makes its own. The lookup helpers report a failed COM call as an empty list or
// false, and they need the COM initialisation that the fixture holds.
constexpr wchar_t kFilterClsid[] = L"{3A42EF03-8561-4077-A3FB-D098543F570F}";
// The same class id as kFilterClsid in binary form, for CoCreateInstance; the two must stay equal.
constexpr GUID kFilterClsidValue = {
    0x3a42ef03, 0x8561, 0x4077, {0xa3, 0xfb, 0xd0, 0x98, 0x54, 0x3f, 0x57, 0x0f}};
constexpr GUID kSubtitleMajorType = {
    0xe487eb08, 0x6b26, 0x4be9, {0x9d, 0xd3, 0x99, 0x34, 0x34, 0xd3, 0x13, 0xfd}};

std::wstring ClassKey() { return std::wstring(L"CLSID\\") + kFilterClsid; }

// A null name reads the key's default value. The size passed is in bytes, 2048 for 1024
// characters, and a missing value, another type or a longer string gives nullopt.
std::optional<std::wstring> ReadString(const std::wstring& path, const wchar_t* name) {
  wchar_t value[1024] = {};
  DWORD size = sizeof(value);
  if (RegGetValueW(HKEY_CLASSES_ROOT, path.c_str(), name, RRF_RT_REG_SZ, nullptr, value, &size) !=
      ERROR_SUCCESS)
    return std::nullopt;
  return std::wstring(value);
}

bool KeyExists(const std::wstring& path) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_CLASSES_ROOT, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
    return false;
  RegCloseKey(key);
  return true;
}

// As a fixture member it closes COM only after TearDown, so interface pointers taken in a test
// must be released before the test ends.
class CComScope {
 public:
  CComScope() { CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED); }
  ~CComScope() { CoUninitialize(); }
};

// One entry of the DirectShow filter category, as the graph builder sees it.
struct CategoryEntry {
  std::wstring friendlyName;
  std::vector<BYTE> filterData;
};

// All matching entries are returned, not just whether one exists, so that a duplicate registration
// shows up as a second element.
std::vector<CategoryEntry> CategoryEntriesOfFilter() {
  std::vector<CategoryEntry> entries;
  ICreateDevEnum* devices = nullptr;
  if (FAILED(CoCreateInstance(CLSID_SystemDeviceEnum, nullptr, CLSCTX_INPROC_SERVER,
                              IID_ICreateDevEnum, reinterpret_cast<void**>(&devices))))
    return entries;
  IEnumMoniker* monikers = nullptr;
  // Compared with S_OK because an empty category gives S_FALSE, a success code that comes with a
  // null enumerator.
  if (devices->CreateClassEnumerator(CLSID_LegacyAmFilterCategory, &monikers, 0) == S_OK) {
    IMoniker* moniker = nullptr;
    while (monikers->Next(1, &moniker, nullptr) == S_OK) {
      IPropertyBag* bag = nullptr;
      if (SUCCEEDED(moniker->BindToStorage(nullptr, nullptr, IID_IPropertyBag,
                                           reinterpret_cast<void**>(&bag)))) {
        VARIANT clsid, name, data;
        // All three are initialised before the first Read, so the VariantClear calls below are
        // valid even when the entry belongs to another filter and two were never filled.
        VariantInit(&clsid);
        VariantInit(&name);
        VariantInit(&data);
        // The type is checked before bstrVal is touched, because a VARIANT is a union. The
        // comparison ignores case since hex digits in a class id may be written either way.
        if (SUCCEEDED(bag->Read(L"CLSID", &clsid, nullptr)) && clsid.vt == VT_BSTR &&
            _wcsicmp(clsid.bstrVal, kFilterClsid) == 0) {
          CategoryEntry entry;
          if (SUCCEEDED(bag->Read(L"FriendlyName", &name, nullptr)) && name.vt == VT_BSTR)
            entry.friendlyName = name.bstrVal;
          if (SUCCEEDED(bag->Read(L"FilterData", &data, nullptr)) &&
              data.vt == (VT_ARRAY | VT_UI1)) {
            // The bytes are copied out because VariantClear frees the array. Its first bound gives
            // the length.
            const auto* bytes = static_cast<const BYTE*>(data.parray->pvData);
            entry.filterData.assign(bytes, bytes + data.parray->rgsabound[0].cElements);
          }
          entries.push_back(entry);
        }
        VariantClear(&clsid);
        VariantClear(&name);
        VariantClear(&data);
        bag->Release();
      }
      moniker->Release();
    }
    monikers->Release();
  }
  devices->Release();
  return entries;
}

// Whether the mapper offers our filter for a pin of this type: as the graph
// builder asks when it looks for a filter to take an output pin (input side)
// or to feed a renderer (output side). The answers show the registered pins
// and their types. The minimum merit also applies to the category, and the
// DirectShow filter category has MERIT_NORMAL.
bool MapperMatches(DWORD minimumMerit, const GUID* inputMajor, BOOL inputRendered,
                   const GUID* outputMajor) {
  IFilterMapper2* mapper = nullptr;
  if (FAILED(CoCreateInstance(CLSID_FilterMapper2, nullptr, CLSCTX_INPROC_SERVER,
                              IID_IFilterMapper2, reinterpret_cast<void**>(&mapper))))
    return false;
  // Types are passed as pairs of major type and subtype, and the count of 1 below means one pair,
  // not one GUID. GUID_NULL as subtype accepts any.
  const GUID inputTypes[2] = {inputMajor ? *inputMajor : GUID_NULL, GUID_NULL};
  const GUID outputTypes[2] = {outputMajor ? *outputMajor : GUID_NULL, GUID_NULL};
  IEnumMoniker* monikers = nullptr;
  bool found = false;
  // A null major type turns off the test on that side, so its placeholder pair does not narrow the
  // search. Exact matching is off, which lets wildcards match.
  if (SUCCEEDED(mapper->EnumMatchingFilters(
          &monikers, 0, FALSE, minimumMerit, inputMajor != nullptr, 1, inputTypes, nullptr, nullptr,
          inputRendered, outputMajor != nullptr, 1, outputTypes, nullptr, nullptr)) &&
      monikers != nullptr) {
    IMoniker* moniker = nullptr;
    // The loop ends at the first hit; the moniker was already released in that pass, so stopping
    // early leaks nothing.
    while (!found && monikers->Next(1, &moniker, nullptr) == S_OK) {
      IPropertyBag* bag = nullptr;
      if (SUCCEEDED(moniker->BindToStorage(nullptr, nullptr, IID_IPropertyBag,
                                           reinterpret_cast<void**>(&bag)))) {
        VARIANT clsid;
        VariantInit(&clsid);
        found = SUCCEEDED(bag->Read(L"CLSID", &clsid, nullptr)) && clsid.vt == VT_BSTR &&
                _wcsicmp(clsid.bstrVal, kFilterClsid) == 0;
        VariantClear(&clsid);
        bag->Release();
      }
      moniker->Release();
    }
    monikers->Release();
  }
  mapper->Release();
  return found;
}

class RegistrationTest : public ::testing::Test {
 protected:
  // Clears what an interrupted run may have left. The result is ignored, as there is normally
  // nothing to remove.
  void SetUp() override { RunRegsvr32(ProductDllPath(), true); }
  // Runs even when an ASSERT ended the test early, so a registration does not leak into the next
  // one.
  void TearDown() override { RunRegsvr32(ProductDllPath(), true); }
  CComScope com_;
};

TEST_F(RegistrationTest, WritesComServerKeysOfAllThreeClassesWithTheFullPath) {
  struct Case {
    const wchar_t* clsid;
    const wchar_t* name;
  };
  const Case kClasses[] = {
      {kFilterClsid, L"Zorvi Filter"},
      {L"{586BBFEF-D71D-42F2-A36B-85B35124180D}", L"Zorvi Filter Option"},
      {L"{F5F7F9D3-62C6-4842-9A52-D3C21A4B17BF}", L"Zorvi Pin Info"},
  };
  ASSERT_EQ(RunRegsvr32(ProductDllPath()), 0);
  for (const Case& c : kClasses) {
    const std::wstring key = std::wstring(L"CLSID\\") + c.clsid;
    EXPECT_EQ(ReadString(key, nullptr), c.name);
    EXPECT_EQ(ReadString(key + L"\\InprocServer32", nullptr), ProductDllPath());
    EXPECT_EQ(ReadString(key + L"\\InprocServer32", L"ThreadingModel"), L"Both");
  }
  EXPECT_EQ(RunRegsvr32(ProductDllPath(), true), 0);
  // Looks for the keys themselves, so an emptied key left behind would also fail.
  for (const Case& c : kClasses) EXPECT_FALSE(KeyExists(std::wstring(L"CLSID\\") + c.clsid));
}

TEST_F(RegistrationTest, EntersTheFilterCategoryOnceEvenWhenRegisteredTwice) {
  ASSERT_EQ(RunRegsvr32(ProductDllPath()), 0);
  ASSERT_EQ(RunRegsvr32(ProductDllPath()), 0);  // twice: still one entry
  const std::vector<CategoryEntry> entries = CategoryEntriesOfFilter();
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].friendlyName, L"Zorvi Filter");

  // The packed record begins as REGFILTER2 does: version, merit, pin count.
  const std::vector<BYTE>& data = entries[0].filterData;
  // Three DWORDs take 12 bytes; checking that first keeps memcpy inside the record.
  ASSERT_GE(data.size(), 3 * sizeof(DWORD));
  DWORD header[3] = {};
  memcpy(header, data.data(), sizeof(header));
  // Above MERIT_NORMAL (0x00600000), the minimum the mapper tests ask for, so merit does not hide
  // the filter there.
  EXPECT_EQ(header[1], 0x00800009u) << "merit";
  EXPECT_EQ(header[2], 3u) << "pins: \"Subtitle Output\" exists at run time only";
}

TEST_F(RegistrationTest, MapperOffersTheFilterForAudioAndSubtitleStreamsOnly) {
  ASSERT_EQ(RunRegsvr32(ProductDllPath()), 0);
  constexpr DWORD kNormal = MERIT_NORMAL;
  struct Case {
    const char* name;
    DWORD merit;
    const GUID* input;
    BOOL rendered;
    const GUID* output;
    bool expected;
  };
  // The refused cases matter as much as the others: they show that the registered pins limit the
  // match and that the mapper does not offer the filter for everything.
  const Case kCases[] = {
      {"audio in, audio out", kNormal, &MEDIATYPE_Audio, FALSE, &MEDIATYPE_Audio, true},
      {"subtitle stream in", kNormal, &kSubtitleMajorType, FALSE, nullptr, true},
      {"a rendered audio pin", kNormal, &MEDIATYPE_Audio, TRUE, nullptr, true},
      {"video in", kNormal, &MEDIATYPE_Video, FALSE, nullptr, false},
      {"video out", kNormal, nullptr, FALSE, &MEDIATYPE_Video, false},
      {"subtitle out", kNormal, nullptr, FALSE, &kSubtitleMajorType, false},
  };
  for (const Case& c : kCases)
    EXPECT_EQ(MapperMatches(c.merit, c.input, c.rendered, c.output), c.expected) << c.name;
}

TEST_F(RegistrationTest, UnregisterRemovesEverythingAndSucceedsWhenNothingIsThere) {
  ASSERT_EQ(RunRegsvr32(ProductDllPath()), 0);
  EXPECT_EQ(RunRegsvr32(ProductDllPath(), true), 0);
  EXPECT_FALSE(KeyExists(ClassKey()));
  EXPECT_TRUE(CategoryEntriesOfFilter().empty());
  // The same query must succeed while the filter is registered, as the mapper test checks, so
  // false here comes from the removal.
  EXPECT_FALSE(MapperMatches(MERIT_NORMAL, &MEDIATYPE_Audio, FALSE, &MEDIATYPE_Audio));
  // Never registered (any more): the mapper's "not found" counts as success.
  EXPECT_EQ(RunRegsvr32(ProductDllPath(), true), 0);
}

TEST_F(RegistrationTest, InstallFolderWithChineseNameRegistersAndLoads) {
  // Not spellable in the Western code page Wine's processes run with here.
  const std::wstring folder = L"C:\\字幕插件 测试";
  // The copy keeps the name Zorvi.dll because GetModuleHandleW below finds the module by it.
  const std::wstring dll = folder + L"\\Zorvi.dll";
  // The result is not checked: a folder left from an earlier run will do, and a missing one makes
  // the copy below fail.
  CreateDirectoryW(folder.c_str(), nullptr);
  ASSERT_TRUE(CopyFileW(ProductDllPath().c_str(), dll.c_str(), FALSE));
  ASSERT_EQ(RunRegsvr32(dll), 0);
  EXPECT_EQ(ReadString(ClassKey() + L"\\InprocServer32", nullptr), dll);

  IBaseFilter* filter = nullptr;
  ASSERT_HRESULT_SUCCEEDED(CoCreateInstance(kFilterClsidValue, nullptr, CLSCTX_INPROC_SERVER,
                                            IID_IBaseFilter, reinterpret_cast<void**>(&filter)));
  wchar_t loaded[MAX_PATH] = {};
  GetModuleFileNameW(GetModuleHandleW(L"Zorvi.dll"), loaded, MAX_PATH);
  // Shows that COM loaded the copy and not the built DLL of the same name.
  EXPECT_EQ(_wcsicmp(loaded, dll.c_str()), 0);
  filter->Release();
  // The order counts: the DLL must be unloaded before its file can be deleted, and the file must
  // be gone before the folder can be removed.
  CoFreeUnusedLibrariesEx(0, 0);
  // Unregisters through the copy while it still exists, as regsvr32 has to load the DLL to do it.
  EXPECT_EQ(RunRegsvr32(dll, true), 0);
  DeleteFileW(dll.c_str());
  RemoveDirectoryW(folder.c_str());
}

}  // namespace
}  // namespace zorvi::test
