// The graph helpers over the real filter graph manager and the real registry.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "framework/graph_helpers.h"
#include "tools/graph_support/graph_util.h"
#include "tests/support/filters/test_source.h"

namespace zorvi::test {
namespace {

TEST(GraphHelpersTest, GuidToStringIsTheRegistryForm) {
  // The mixed digits show the form: upper case, leading zeros kept (0x0f becomes 0F), and the
  // first two bytes of the last field split off as their own group, A3FB.
  const GUID mixed = {0x3a42ef03, 0x8561, 0x4077, {0xa3, 0xfb, 0xd0, 0x98, 0x54, 0x3f, 0x57, 0x0f}};
  EXPECT_EQ(GuidToString(mixed), L"{3A42EF03-8561-4077-A3FB-D098543F570F}");
  EXPECT_EQ(GuidToString(GUID_NULL), L"{00000000-0000-0000-0000-000000000000}");
}

TEST(GraphHelpersTest, RegistryStringsGrowAndRefuseBadValues) {
  // The process id keeps test runs going on at the same time out of each other's key.
  const std::wstring path =
      L"Software\\ZorviTests\\GraphHelpers" + std::to_wstring(GetCurrentProcessId());
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                            &key, nullptr),
            ERROR_SUCCESS);
  // 700 characters are well beyond MAX_PATH (260), so a reader with a fixed buffer of that size
  // would fail.
  const std::wstring longName(700, L'名');
  auto put = [&](const wchar_t* name, DWORD type, const void* data, DWORD bytes) {
    RegSetValueExW(key, name, 0, type, static_cast<const BYTE*>(data), bytes);
  };
  // The size is in bytes and includes the terminator: (700 + 1) * 2 = 1402.
  put(L"Long", REG_SZ, longName.c_str(), static_cast<DWORD>((longName.size() + 1) * 2));
  // Six characters and the terminator make 14 bytes. The text is expected back as stored, with the
  // variable not expanded.
  put(L"Expand", REG_EXPAND_SZ, L"%TEMP%", 14);
  // "abc" with its terminator takes 8 bytes; 7 cuts the terminator in half, so the data is no
  // whole number of characters and must read as empty.
  put(L"Odd", REG_SZ, L"abc", 7);
  const DWORD number = 7;
  put(L"Number", REG_DWORD, &number, 4);
  RegCloseKey(key);
  EXPECT_EQ(ReadRegistryString(HKEY_CURRENT_USER, path.c_str(), L"Long"), longName);
  EXPECT_EQ(ReadRegistryString(HKEY_CURRENT_USER, path.c_str(), L"Expand"), L"%TEMP%");
  EXPECT_EQ(ReadRegistryString(HKEY_CURRENT_USER, path.c_str(), L"Odd"), L"");
  EXPECT_EQ(ReadRegistryString(HKEY_CURRENT_USER, path.c_str(), L"Number"), L"");
  EXPECT_EQ(ReadRegistryString(HKEY_CURRENT_USER, path.c_str(), L"Missing"), L"");
  // Here the key itself is missing, not just the value.
  EXPECT_EQ(ReadRegistryString(HKEY_CURRENT_USER, (path + L"\\Nope").c_str(), L"Long"), L"");
  RegDeleteTreeW(HKEY_CURRENT_USER, path.c_str());
}

TEST(GraphHelpersTest, NoGraphHasNoFiltersAndNoFile) {
  EXPECT_TRUE(GraphFilters(nullptr).empty());
  EXPECT_EQ(GraphMediaFileName(nullptr), L"");
}

// Sources that give no file (no IFileSourceFilter, GetCurFile failing) are
// passed over; of two that give one, the first the graph lists wins.
TEST(GraphHelpersTest, EveryFilterOnceAndTheFirstReportedFile) {
  CComScope com;
  ASSERT_TRUE(SUCCEEDED(com.Result()));
  ComPtr<IGraphBuilder> graph;
  ASSERT_EQ(CreateFilterGraph(&graph), S_OK);
  EXPECT_TRUE(GraphFilters(graph.Get()).empty());
  EXPECT_EQ(GraphMediaFileName(graph.Get()), L"");

  struct Source {
    const wchar_t* name;
    const wchar_t* file;
    bool offersFile;
  };
  // The first source has a file name set but does not offer the interface, so seeing hidden.avi
  // would mean the name came from somewhere other than IFileSourceFilter.
  const Source sources[] = {{L"no interface", L"C:\\media\\hidden.avi", false},
                            {L"no file", L"", true},
                            {L"first", L"C:\\media\\first.avi", true},
                            {L"second", L"C:\\media\\second.avi", true}};
  // Kept in the same order as `sources`, so added[2] belongs to sources[2]; the references also
  // allow comparing by pointer below.
  std::vector<ComPtr<CTestSource>> added;
  for (const Source& source : sources) {
    TestSourceOptions options;
    options.fileName = source.file;
    options.offerFileSource = source.offersFile;
    ComPtr<CTestSource> filter;
    ASSERT_EQ(CTestSource::Create(options, filter.GetAddressOf()), S_OK);
    ASSERT_EQ(graph->AddFilter(filter.Get(), source.name), S_OK);
    added.push_back(filter);
  }

  const auto listed = GraphFilters(graph.Get());
  ASSERT_EQ(listed.size(), added.size());
  for (const auto& filter : added) {
    // Pointers are compared as IBaseFilter, the interface the list holds. A count of one for each,
    // with the equal sizes checked above, rules out missing, doubled and foreign filters.
    EXPECT_EQ(std::count_if(listed.begin(), listed.end(),
                            [&](const auto& held) {
                              return held.Get() == static_cast<IBaseFilter*>(filter.Get());
                            }),
              1);
  }
  // The order in which the graph lists its filters is not assumed to be the order of adding. The
  // expected file is taken from the listing itself: if "second" is listed before "first",
  // second.avi must win.
  const auto reporting = std::find_if(listed.begin(), listed.end(), [&](const auto& held) {
    return held.Get() == static_cast<IBaseFilter*>(added[2].Get()) ||
           held.Get() == static_cast<IBaseFilter*>(added[3].Get());
  });
  ASSERT_NE(reporting, listed.end());
  const wchar_t* expected = reporting->Get() == static_cast<IBaseFilter*>(added[2].Get())
                                ? sources[2].file
                                : sources[3].file;
  EXPECT_EQ(GraphMediaFileName(graph.Get()), expected);
}

}  // namespace
}  // namespace zorvi::test
