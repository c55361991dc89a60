// The graph's part of the tray menu, filled from a real filter graph holding
// stream selectors of the tests and Wine's own filters, read back item by item.
#include <windows.h>
#include <dshow.h>
#include <uuids.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "filter/subtitle_control.h"
#include "filter/subtitle_media_types.h"
#include "framework/graph_helpers.h"
#include "framework/module_strings.h"
#include "resources/resource.h"
#include "tools/graph_support/graph_util.h"
#include "tests/ui/menu_reader.h"
#include "tests/ui/stream_selector_filter.h"
#include "ui/graph_menus.h"
#include "ui/tray_controller.h"
#include "ui/tray_menu.h"

namespace zorvi::test {
namespace {

// Wine's Null Renderer (qedit), registered in the filter category.
constexpr CLSID CLSID_NullRenderer = {
    0xc1f400a4, 0x3f08, 0x11d3, {0x9f, 0x0b, 0x00, 0x60, 0x08, 0x03, 0x9e, 0x37}};

using Texts = std::vector<std::wstring>;
using Ids = std::vector<UINT>;

// Names in these tests usually end in the stream's index within its selector ("a2" is entry 2), so
// the expected ids can be read off the names.
SelectorStream Video(const wchar_t* name, bool enabled = false) {
  return {MEDIATYPE_Video, MEDIASUBTYPE_RGB32, name, enabled};
}
SelectorStream Audio(const wchar_t* name, bool enabled = false) {
  return {MEDIATYPE_Audio, MEDIASUBTYPE_PCM, name, enabled};
}
SelectorStream Subtitle(const wchar_t* name, bool enabled = false) {
  return {MEDIATYPE_Subtitle, MEDIASUBTYPE_UTF8, name, enabled};
}
// A stream whose type and subtype are both null is the selector's "no subtitle" entry. The menu
// does not list it, and ResetSubtitleStreams enables it to turn subtitles off.
SelectorStream NoSubtitle(const wchar_t* name, bool enabled = false) {
  return {GUID_NULL, GUID_NULL, name, enabled};
}

// Each test gets an empty graph and a freshly loaded copy of the tray menu. A test adds selectors,
// calls Fill once, and then reads the popup back or runs commands against state_. Filling edits
// the popup in place, so tests that need several fills load a new menu for each.
class GraphMenuTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // SUCCEEDED rather than S_OK, because COM answers S_FALSE on a thread where it is already
    // initialised.
    ASSERT_TRUE(SUCCEEDED(com_.Result()));
    ASSERT_EQ(CreateFilterGraph(&graph_), S_OK);
    menu_ = LoadMenuW(ModuleInstance(), MAKEINTRESOURCEW(IDR_TRAY_MENU));
    ASSERT_NE(menu_, nullptr);
    // The popup belongs to menu_. DestroyMenu(menu_) takes its submenus with it, so popup_ is not
    // destroyed on its own.
    popup_ = GetSubMenu(menu_, 0);
  }
  void TearDown() override {
    // The state goes first, because it keeps submenu handles of this menu and pointers to filters
    // of the graph.
    state_ = GraphMenuState();
    if (menu_ != nullptr) DestroyMenu(menu_);
  }

  // Puts a selector into the graph and hands back a borrowed pointer. The local `base` holds a
  // reference until the function returns, and from then on the graph's own reference keeps the
  // filter alive. The pointer is therefore good while the filter stays in graph_, and the caller
  // must not delete or release it.
  CStreamSelectorFilter* AddSelector(std::vector<SelectorStream> streams, const wchar_t* name) {
    auto* filter = new CStreamSelectorFilter(std::move(streams));
    ComPtr<IBaseFilter> base;
    filter->NonDelegatingQueryInterface(IID_IBaseFilter,
                                        reinterpret_cast<void**>(base.GetAddressOf()));
    // EXPECT and not ASSERT, since an ASSERT can only be used in a function returning void.
    EXPECT_EQ(graph_->AddFilter(base.Get(), name), S_OK);
    return filter;
  }

  // Passing false gives FillGraphMenu a null graph, the state of the menu when nothing is playing.
  void Fill(bool withGraph = true) {
    state_ = FillGraphMenu(popup_, withGraph ? graph_.Get() : nullptr);
  }

  // The submenu whose item text is `text` in the popup.
  HMENU Submenu(const wchar_t* text) {
    for (const MenuItem& item : ReadMenu(popup_))
      if (item.text == text) return item.submenu;
    // A submenu that has been removed comes back as null. ReadMenu turns that into an empty list,
    // so a wrong expectation shows as a failed comparison.
    return nullptr;
  }

  // Members are destroyed in reverse order of declaration. com_ stands first so that state_ and
  // graph_ have let go of their interfaces before it goes.
  CComScope com_;
  ComPtr<IGraphBuilder> graph_;
  HMENU menu_ = nullptr;
  HMENU popup_ = nullptr;
  GraphMenuState state_;
};

// Reads the menu as loaded, without calling Fill. The positions used below follow from the ten
// texts: 0 video, 1 audio, 2 subtitle, 4 filters, 6 adjust, 8 options and 9 about, with separators
// at 3, 5 and 7.
TEST_F(GraphMenuTest, TemplateIsAsTabled) {
  EXPECT_EQ(MenuTexts(popup_), (Texts{L"视频(&V)", L"音频(&A)", L"字幕(&S)", L"-", L"滤镜(&F)",
                                      L"-", L"调整(&P)", L"-", L"选项(&O)...", L"关于(&A)..."}));
  const auto items = ReadMenu(popup_);
  EXPECT_EQ(items[8].id, static_cast<UINT>(ID_OPTIONS));
  EXPECT_EQ(items[9].id, static_cast<UINT>(ID_APP_ABOUT));
  for (int position : {0, 1}) {
    const auto placeholder = ReadMenu(items[position].submenu);
    ASSERT_EQ(placeholder.size(), 1u);
    EXPECT_EQ(placeholder[0].id, static_cast<UINT>(ID_STREAM_NONE));
    EXPECT_TRUE(placeholder[0].grayed);
  }
  EXPECT_EQ(MenuTexts(items[0].submenu), Texts{L"<无视频>"});
  EXPECT_EQ(MenuTexts(items[1].submenu), Texts{L"<无音频>"});
  EXPECT_EQ(MenuTexts(items[2].submenu), (Texts{L"打开字幕(&O)...", L"关闭字幕(&C)", L"-"}));
  // A separator reads as id 0 in these lists.
  EXPECT_EQ(MenuIds(items[2].submenu), (Ids{ID_OPEN_SUBTITLE, ID_CLOSE_SUBTITLE, 0}));
  const auto filters = ReadMenu(items[4].submenu);
  ASSERT_EQ(filters.size(), 1u);
  EXPECT_EQ(filters[0].text, L"<无滤镜>");
  EXPECT_EQ(filters[0].id, static_cast<UINT>(ID_FILTER_NONE));
  // Unlike the two stream placeholders above, the filter placeholder is not greyed in the
  // template. Without a graph it stays in the menu, yet IsGraphCommand does not claim its id.
  EXPECT_FALSE(filters[0].grayed);
  EXPECT_EQ(MenuTexts(items[6].submenu),
            (Texts{L"增大字体", L"缩小字体", L"-", L"增大边距", L"缩小边距", L"-", L"置于顶部",
                   L"置于底部", L"-", L"字幕提前 0.5 秒", L"字幕延后 0.5 秒", L"重置字幕延迟"}));
  EXPECT_EQ(MenuIds(items[6].submenu),
            (Ids{ID_FONT_BIGGER, ID_FONT_SMALLER, 0, ID_MARGIN_BIGGER, ID_MARGIN_SMALLER, 0,
                 ID_POSITION_TOP, ID_POSITION_BOTTOM, 0, ID_DELAY_EARLIER, ID_DELAY_LATER,
                 ID_DELAY_RESET}));
  for (const MenuItem& item : ReadMenu(items[6].submenu)) EXPECT_FALSE(item.checked);
}

// Without a graph the video and audio submenus are removed, which takes the ten template items
// down to eight. The subtitle and filter submenus keep their template content.
TEST_F(GraphMenuTest, NoGraphKeepsSubtitleFiltersAndCommands) {
  Fill(/*withGraph=*/false);
  EXPECT_EQ(MenuTexts(popup_), (Texts{L"字幕(&S)", L"-", L"滤镜(&F)", L"-", L"调整(&P)", L"-",
                                      L"选项(&O)...", L"关于(&A)..."}));
  // FillGraphMenu on its own leaves the separator at the end of the subtitle submenu.
  // FillTrayMenu, tested further down, is expected to remove it when no stream follows.
  EXPECT_EQ(MenuTexts(Submenu(L"字幕(&S)")), (Texts{L"打开字幕(&O)...", L"关闭字幕(&C)", L"-"}));
  EXPECT_EQ(MenuTexts(Submenu(L"滤镜(&F)")), Texts{L"<无滤镜>"});
  EXPECT_FALSE(IsGraphCommand(state_, ID_FILTER_NONE));
  EXPECT_FALSE(IsGraphCommand(state_, ID_STREAM_FIRST));
}

// One selector holds streams for three submenus. An id counts the stream's index in the selector
// and not its place in the submenu: a1 is the first audio item but has ID_STREAM_FIRST + 1, and s3
// has ID_STREAM_FIRST + 3.
TEST_F(GraphMenuTest, StreamsGoToTheirSubmenusWithChecksAndIds) {
  AddSelector({Video(L"v0", true), Audio(L"a1"), Audio(L"a2", true), Subtitle(L"s3", true),
               NoSubtitle(L"none4")},
              L"Splitter");
  Fill();
  // Both video and audio have a stream, so neither submenu is removed and the count is that of the
  // template.
  ASSERT_EQ(GetMenuItemCount(popup_), 10);
  const auto video = ReadMenu(Submenu(L"视频(&V)"));
  ASSERT_EQ(video.size(), 1u);
  EXPECT_EQ(video[0].text, L"v0");
  EXPECT_EQ(video[0].id, static_cast<UINT>(ID_STREAM_FIRST));
  EXPECT_TRUE(video[0].checked && video[0].radio);
  const auto audio = ReadMenu(Submenu(L"音频(&A)"));
  ASSERT_EQ(audio.size(), 2u);
  EXPECT_EQ(audio[0].id, static_cast<UINT>(ID_STREAM_FIRST + 1));
  EXPECT_FALSE(audio[0].checked);
  // The radio mark comes with the check: a stream that is off has neither.
  EXPECT_FALSE(audio[0].radio);
  EXPECT_EQ(audio[1].id, static_cast<UINT>(ID_STREAM_FIRST + 2));
  EXPECT_TRUE(audio[1].checked && audio[1].radio);
  const auto subtitle = ReadMenu(Submenu(L"字幕(&S)"));
  // Three template items (open, close, separator) come before the stream, which puts s3 at
  // position 3.
  ASSERT_EQ(subtitle.size(), 4u);
  EXPECT_EQ(subtitle[3].text, L"s3");
  EXPECT_EQ(subtitle[3].id, static_cast<UINT>(ID_STREAM_FIRST + 3));
  EXPECT_TRUE(subtitle[3].checked);
  EXPECT_EQ(MenuTexts(Submenu(L"滤镜(&F)")), Texts{L"Splitter"});
  EXPECT_EQ(MenuIds(Submenu(L"滤镜(&F)")), Ids{ID_FILTER_FIRST});
}

// The first selector reports 20 streams, of which 16 are listed. With the single stream of the
// second that makes the 17 items expected in the video submenu.
TEST_F(GraphMenuTest, SixteenStreamsPerSelectorAndTheSecondStartsSixteenOn) {
  CStreamSelectorFilter* first = AddSelector({}, L"First");
  first->SetReportedCount(20);
  AddSelector({Video(L"second0")}, L"Second");
  Fill();
  const auto video = ReadMenu(Submenu(L"视频(&V)"));
  ASSERT_EQ(video.size(), 17u);
  // The graph may enumerate either selector first: each owns 16 ids from its base.
  UINT extraBase = 0;
  // Both bases stay 0 if their text is not found, and the check of the lower base below then
  // fails.
  UINT secondBase = 0;
  int extras = 0;
  // The first pass finds the two bases. The second needs extraBase to be known, because it checks
  // each extra item against it.
  for (const MenuItem& item : video) {
    if (item.text == L"second0") secondBase = item.id;
    if (item.text == L"extra 0") extraBase = item.id;
  }
  for (const MenuItem& item : video) {
    if (item.text.rfind(L"extra ", 0) != 0) continue;
    // The number after "extra " is the stream's index, so "extra 7" must have the id extraBase +
    // 7.
    EXPECT_EQ(item.id, extraBase + std::stoul(item.text.substr(6))) << item.text;
    ++extras;
  }
  EXPECT_EQ(extras, 16);
  // Whichever selector the graph enumerates first starts at ID_STREAM_FIRST and the other 16
  // further on. This holds even when the first one is "Second", which has one stream: unused ids
  // of its block are not handed to the next selector.
  EXPECT_EQ(std::min(extraBase, secondBase), static_cast<UINT>(ID_STREAM_FIRST));
  EXPECT_EQ(std::max(extraBase, secondBase), static_cast<UINT>(ID_STREAM_FIRST + 16));
}

// Entry 2 fails when asked for its information and is left out, but its id is not reused. a3 is
// the third item shown and still has ID_STREAM_FIRST + 3, so an id keeps matching the index that
// is passed on when the stream is enabled.
TEST_F(GraphMenuTest, FailedInfoLeavesAGapInTheIds) {
  SelectorStream failing = Audio(L"a2");
  failing.info = E_FAIL;
  AddSelector({Audio(L"a0"), Audio(L"a1"), failing, Audio(L"a3")}, L"Splitter");
  Fill();
  EXPECT_EQ(MenuTexts(Submenu(L"音频(&A)")), (Texts{L"a0", L"a1", L"a3"}));
  EXPECT_EQ(MenuIds(Submenu(L"音频(&A)")),
            (Ids{ID_STREAM_FIRST, ID_STREAM_FIRST + 1, ID_STREAM_FIRST + 3}));
}

// Four entries go in and one is listed. The audio stream keeps the id of index 3 although it is
// the only stream item in the whole menu.
TEST_F(GraphMenuTest, PictureSubtitlesAndUnknownTypesAppearNowhere) {
  // {E1A2B3C4-0000-4000-8000-000000000001}: a picture subtitle subtype.
  constexpr GUID kPictureSubtype = {0xe1a2b3c4, 0, 0x4000, {0x80, 0, 0, 0, 0, 0, 0, 0x01}};
  AddSelector({{MEDIATYPE_Subtitle, kPictureSubtype, L"picture"},
               {MEDIATYPE_Midi, GUID_NULL, L"midi"},
               NoSubtitle(L"none"),
               Audio(L"a3")},
              L"Splitter");
  Fill();
  // Audio only: the video submenu is gone and audio moves to position 0.
  const auto items = ReadMenu(popup_);
  // Ten template items less the video submenu.
  ASSERT_EQ(items.size(), 9u);
  EXPECT_EQ(items[0].text, L"音频(&A)");
  EXPECT_EQ(MenuTexts(items[0].submenu), Texts{L"a3"});
  EXPECT_EQ(MenuIds(items[0].submenu), Ids{ID_STREAM_FIRST + 3});
  EXPECT_EQ(MenuTexts(Submenu(L"字幕(&S)")), (Texts{L"打开字幕(&O)...", L"关闭字幕(&C)", L"-"}));
}

// Covers both sources of a name in one list: the Null Renderer has a registration to take it from,
// while the test selectors have none and show the names they joined the graph with.
TEST_F(GraphMenuTest, FiltersAreListedByTheirRegisteredNames) {
  ComPtr<IBaseFilter> nullRenderer;
  ASSERT_EQ(CoCreateInstance(CLSID_NullRenderer, nullptr, CLSCTX_INPROC_SERVER,
                             IID_PPV_ARGS(&nullRenderer)),
            S_OK);
  // The name given here differs from the registered one on purpose, so the list shows which of the
  // two was used.
  ASSERT_EQ(graph_->AddFilter(nullRenderer.Get(), L"joined as"), S_OK);
  AddSelector({}, L"Selector one");
  AddSelector({}, L"Selector two");
  Fill();
  const Texts names = MenuTexts(Submenu(L"滤镜(&F)"));
  ASSERT_EQ(names.size(), 3u);
  // The Null Renderer's name is its category registration's, not the graph's.
  EXPECT_EQ(std::count(names.begin(), names.end(), L"Null Renderer"), 1);
  // Counted rather than compared in order, since the order in which the graph enumerates its
  // filters is not what is tested.
  EXPECT_EQ(std::count(names.begin(), names.end(), L"Selector one"), 1);
  EXPECT_EQ(MenuIds(Submenu(L"滤镜(&F)")),
            (Ids{ID_FILTER_FIRST, ID_FILTER_FIRST + 1, ID_FILTER_FIRST + 2}));
  // With three filters the valid ids run from ID_FILTER_FIRST to ID_FILTER_FIRST + 2. The next id
  // belongs to no filter and is refused.
  EXPECT_TRUE(IsGraphCommand(state_, ID_FILTER_FIRST + 2));
  EXPECT_FALSE(IsGraphCommand(state_, ID_FILTER_FIRST + 3));
  EXPECT_FALSE(IsGraphCommand(state_, ID_FILTER_NONE));
}

// Names given to the test selector's class (registered nowhere else) in the
// test prefix's classes; removed again at the end.
class CScopedClassNames {
 public:
  // The probe filter is made only to read the class id, from which both key paths are built. An
  // empty name writes no key at all, and that is how a case says that this registration is
  // missing.
  CScopedClassNames(const std::wstring& categoryName, const std::wstring& className) {
    CStreamSelectorFilter probe({});
    CLSID clsid = {};
    probe.GetClassID(&clsid);
    const std::wstring id = GuidToString(clsid);
    instanceKey_ = L"CLSID\\{083863F1-70DE-11D0-BD40-00A0C911CE86}\\Instance\\" + id;
    classKey_ = L"CLSID\\" + id;
    if (!categoryName.empty()) Put(instanceKey_, L"FriendlyName", categoryName);
    // A null value name writes the key's default value, which is where COM keeps the name of a
    // class.
    if (!className.empty()) Put(classKey_, nullptr, className);
  }
  ~CScopedClassNames() {
    // Deletes whole trees without asking whether the constructor wrote them. If a key was not
    // created, the call returns an error that is ignored. Use this only for a class with no other
    // registration, because everything below its keys goes too.
    RegDeleteTreeW(HKEY_CLASSES_ROOT, instanceKey_.c_str());
    RegDeleteTreeW(HKEY_CLASSES_ROOT, classKey_.c_str());
  }

 private:
  // A failed write is not reported here. It shows in the test, where the expected name then does
  // not appear.
  static void Put(const std::wstring& path, const wchar_t* value, const std::wstring& text) {
    HKEY key = nullptr;
    if (RegCreateKeyExW(HKEY_CLASSES_ROOT, path.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &key,
                        nullptr) != ERROR_SUCCESS)
      return;
    // REG_SZ data is measured in bytes and includes the terminating zero: "Class name" has 10
    // characters and is stored as 22 bytes.
    RegSetValueExW(key, value, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                   static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
    RegCloseKey(key);
  }
  std::wstring instanceKey_;
  std::wstring classKey_;
};

// The same two filters stay in graph_ for all cases and only the registry changes around them. The
// cases try both names, the class name alone, neither, and a very long category name.
TEST_F(GraphMenuTest, DisplayNamesComeFromTheCategoryThenTheClassThenTheGraph) {
  AddSelector({}, L"joined one");
  AddSelector({}, L"joined two");
  // 304 characters, more than the 255 that ReadMenu can read back.
  const std::wstring longName = L"分离器 " + std::wstring(300, L'长');
  struct Case {
    std::wstring category;
    std::wstring className;
    std::wstring expected;
  };
  const Case cases[] = {
      {L"类别名称", L"Class name", L"类别名称"},
      {L"", L"Class name", L"Class name"},
      {L"", L"", L""},
      {longName, L"", longName},
  };
  for (const Case& c : cases) {
    // Must live until the names have been read. Its destructor removes them at the end of the
    // iteration, so the next case starts with none.
    CScopedClassNames registered(c.category, c.className);
    HMENU menu = LoadMenuW(ModuleInstance(), MAKEINTRESOURCEW(IDR_TRAY_MENU));
    GraphMenuState state = FillGraphMenu(GetSubMenu(menu, 0), graph_.Get());
    ASSERT_EQ(state.filters.size(), 2u);
    // Two instances: the same name twice, under their own ids; without any
    // registration, the names they joined the graph with.
    Texts names;
    // Asked of the filters and not read from the menu, where the long name would be cut by the
    // reader's buffer.
    for (const auto& filter : state.filters) names.push_back(GetFilterDisplayName(filter.Get()));
    std::sort(names.begin(), names.end());
    // An empty expectation marks the case without any registration.
    if (c.expected.empty()) {
      EXPECT_EQ(names, (Texts{L"joined one", L"joined two"}));
    } else {
      EXPECT_EQ(names, (Texts{c.expected, c.expected}));
    }
    EXPECT_EQ(MenuIds(state.filtersMenu), (Ids{ID_FILTER_FIRST, ID_FILTER_FIRST + 1}));
    // Same order as in TearDown: the state before the menu it refers to.
    state = GraphMenuState();
    DestroyMenu(menu);
  }
  EXPECT_EQ(GetFilterDisplayName(nullptr), L"");
}

// Close is there to turn a subtitle off: without one on it is greyed, and the
// separator under it stays only above listed streams.
TEST_F(GraphMenuTest, SubtitleMenuClosesOnlyWhatIsOnAndEndsOnNoSeparator) {
  struct Case {
    std::vector<SelectorStream> streams;
    Texts texts;
    bool closeEnabled;
  };
  // In the second case an audio stream and the "no subtitle" entry are on. Neither counts as a
  // subtitle, so close stays greyed. The last two cases list the same streams and differ only in
  // s1 being on, which is what enables close.
  const Case cases[] = {
      {{}, {L"打开字幕(&O)...", L"关闭字幕(&C)"}, false},
      {{Audio(L"a0", true), NoSubtitle(L"none", true)},
       {L"打开字幕(&O)...", L"关闭字幕(&C)"},
       false},
      {{Subtitle(L"s0"), Subtitle(L"s1")},
       {L"打开字幕(&O)...", L"关闭字幕(&C)", L"-", L"s0", L"s1"},
       false},
      {{Subtitle(L"s0"), Subtitle(L"s1", true)},
       {L"打开字幕(&O)...", L"关闭字幕(&C)", L"-", L"s0", L"s1"},
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.texts.size() << " items, close " << c.closeEnabled);
    // Each case needs its own graph, since selectors added to graph_ would pile up from case to
    // case.
    ComPtr<IGraphBuilder> graph;
    ASSERT_EQ(CreateFilterGraph(&graph), S_OK);
    auto* filter = new CStreamSelectorFilter(c.streams);
    ComPtr<IBaseFilter> base;
    filter->NonDelegatingQueryInterface(IID_IBaseFilter,
                                        reinterpret_cast<void**>(base.GetAddressOf()));
    ASSERT_EQ(graph->AddFilter(base.Get(), L"Splitter"), S_OK);
    HMENU menu = LoadMenuW(ModuleInstance(), MAKEINTRESOURCEW(IDR_TRAY_MENU));
    // The control is null here, so the streams alone decide whether close is enabled.
    GraphMenuState state = FillTrayMenu(GetSubMenu(menu, 0), graph.Get(), nullptr);
    EXPECT_EQ(MenuTexts(state.subtitleMenu), c.texts);
    const auto items = ReadMenu(state.subtitleMenu);
    ASSERT_GE(items.size(), 2u);
    EXPECT_EQ(items[1].id, static_cast<UINT>(ID_CLOSE_SUBTITLE));
    EXPECT_EQ(items[1].grayed, !c.closeEnabled);
    EXPECT_FALSE(items[0].grayed);
    state = GraphMenuState();
    DestroyMenu(menu);
  }
  // Without a graph or a control: open, and close greyed.
  HMENU menu = LoadMenuW(ModuleInstance(), MAKEINTRESOURCEW(IDR_TRAY_MENU));
  GraphMenuState state = FillTrayMenu(GetSubMenu(menu, 0), nullptr, nullptr);
  EXPECT_EQ(MenuTexts(state.subtitleMenu), (Texts{L"打开字幕(&O)...", L"关闭字幕(&C)"}));
  EXPECT_TRUE(ReadMenu(state.subtitleMenu)[1].grayed);
  DestroyMenu(menu);
}

TEST_F(GraphMenuTest, ChoosingAStreamEnablesItOnItsSelector) {
  AddSelector({Audio(L"a0")}, L"First");
  CStreamSelectorFilter* second = AddSelector({Audio(L"b0"), Audio(L"b1")}, L"Second");
  Fill();
  // The graph enumerates the filters latest first: find the second's ids by text.
  UINT id = 0;
  // Looking the item up by text works in either order: b1 is ID_STREAM_FIRST + 1 if its selector
  // comes first and ID_STREAM_FIRST + 17 if it comes second.
  for (const MenuItem& item : ReadMenu(Submenu(L"音频(&A)")))
    if (item.text == L"b1") id = item.id;
  ASSERT_NE(id, 0u);
  // The result tells whether the command was one of the graph's. ID_OPEN_SUBTITLE below is not, so
  // it gives false.
  EXPECT_TRUE(RunGraphCommand(state_, id, nullptr, nullptr));
  ASSERT_EQ(second->EnableCalls().size(), 1u);
  // The selector is called with its own stream index, 1 for b1, and not with the menu id.
  EXPECT_EQ(second->EnableCalls()[0], std::make_pair(LONG{1}, DWORD{AMSTREAMSELECTENABLE_ENABLE}));
  EXPECT_FALSE(RunGraphCommand(state_, ID_OPEN_SUBTITLE, nullptr, nullptr));
}

// The null entry is found by its type and not by its place: it is index 1 in the first selector
// and index 0 in the second. Each selector gets exactly one call, and the audio stream that is on
// stays on.
TEST_F(GraphMenuTest, ResetSwitchesEverySelectorToItsNullEntry) {
  CStreamSelectorFilter* first =
      AddSelector({Subtitle(L"s0", true), NoSubtitle(L"none1"), Audio(L"a2", true)}, L"First");
  CStreamSelectorFilter* second =
      AddSelector({NoSubtitle(L"none0"), Subtitle(L"s1", true)}, L"Second");
  ResetSubtitleStreams(graph_.Get());
  using Calls = std::vector<std::pair<LONG, DWORD>>;
  EXPECT_EQ(first->EnableCalls(), (Calls{{1, AMSTREAMSELECTENABLE_ENABLE}}));
  EXPECT_EQ(second->EnableCalls(), (Calls{{0, AMSTREAMSELECTENABLE_ENABLE}}));
  EXPECT_TRUE(first->Streams()[2].enabled);
  // Passing no graph must simply return.
  ResetSubtitleStreams(nullptr);
}

// The menu lists 16 streams of a selector; closing the subtitle reaches them all.
TEST_F(GraphMenuTest, ResetReachesStreamsBeyondTheSixteenTheMenuLists) {
  // Twenty subtitle streams with number 2 on, and the null entry at 18, past the indexes 0 to 15
  // that the menu shows.
  std::vector<SelectorStream> streams;
  for (int i = 0; i < 20; ++i) streams.push_back(Subtitle(L"s", i == 2));
  streams[18] = NoSubtitle(L"none18");
  CStreamSelectorFilter* splitter = AddSelector(streams, L"Splitter");
  ResetSubtitleStreams(graph_.Get());
  using Calls = std::vector<std::pair<LONG, DWORD>>;
  EXPECT_EQ(splitter->EnableCalls(), (Calls{{18, AMSTREAMSELECTENABLE_ENABLE}}));
  EXPECT_TRUE(splitter->Streams()[18].enabled);
  // One recorded call is enough: enabling entry 18 is what turned entry 2 off in the selector.
  EXPECT_FALSE(splitter->Streams()[2].enabled);
}

TEST_F(GraphMenuTest, FilterSheetPagesEndWithThePinInformationPage) {
  ComPtr<IBaseFilter> nullRenderer;
  ASSERT_EQ(CoCreateInstance(CLSID_NullRenderer, nullptr, CLSCTX_INPROC_SERVER,
                             IID_PPV_ARGS(&nullRenderer)),
            S_OK);
  CAUUID pages = {};
  ASSERT_EQ(GetFilterSheetPages(nullRenderer.Get(), &pages), S_OK);
  // Guards the index below, because cElems - 1 would wrap round if there were no pages.
  ASSERT_GE(pages.cElems, 1u);
  EXPECT_EQ(pages.pElems[pages.cElems - 1], CLSID_ZorviPinInfoPage);
  // The array is allocated for the caller, who has to free it with CoTaskMemFree.
  CoTaskMemFree(pages.pElems);
}

TEST(TrayMenuPointTest, CursorOrWorkAreaCornerWithXKeptOnAMonitor) {
  RECT work = {};
  // SPI_GETWORKAREA reports the primary monitor. The checks with far-off points therefore rely on
  // that monitor being the nearest one to them.
  ASSERT_TRUE(SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0));
  // Without a cursor position the point is the lower right corner of the work area.
  const POINT corner = TrayMenuPoint(nullptr);
  EXPECT_EQ(corner.x, work.right);
  EXPECT_EQ(corner.y, work.bottom);
  const POINT inside = {work.left + 10, work.top + 20};
  const POINT same = TrayMenuPoint(&inside);
  EXPECT_EQ(same.x, inside.x);
  EXPECT_EQ(same.y, inside.y);
  // Off every monitor: x comes back onto the nearest one's work area, y stays.
  const POINT left = {-100000, work.top + 5};
  EXPECT_EQ(TrayMenuPoint(&left).x, work.left);
  EXPECT_EQ(TrayMenuPoint(&left).y, work.top + 5);
  // Both coordinates lie outside, but only x is brought back.
  const POINT below = {work.right + 100000, 100000};
  EXPECT_EQ(TrayMenuPoint(&below).x, work.right);
  EXPECT_EQ(TrayMenuPoint(&below).y, 100000);
}

// A current subtitle file wins and is kept whole, extension included. Without one the name comes
// from the media path, cut at its last dot, and a path without a dot gives an empty name.
TEST(OpenDialogInitialNameTest, CurrentFileElseTheMediaWithoutItsExtension) {
  struct Case {
    const wchar_t* current;
    const wchar_t* media;
    const wchar_t* expected;
  };
  const Case cases[] = {
      {L"", L"D:\\Movies\\film.mkv", L"D:\\Movies\\film"},
      {L"", L"D:\\Movies\\film", L""},
      {L"", L"D:\\My.Films\\film", L"D:\\My"},
      {L"", L"", L""},
      {L"E:\\subs\\film.chs.srt", L"D:\\Movies\\film.mkv", L"E:\\subs\\film.chs.srt"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(OpenDialogInitialName(c.current, c.media), c.expected) << c.media;
  // Paths past the old MAX_PATH limit are kept whole; only what the dialog's
  // buffer cannot hold is cut.
  const Text longPath = L"C:\\" + Text(300, L'x') + L".avi";
  // The path has 307 characters, and taking off ".avi" leaves 303.
  EXPECT_EQ(OpenDialogInitialName(Text(), longPath), longPath.substr(0, longPath.size() - 4));
  EXPECT_EQ(OpenDialogInitialName(Text(280, L'y'), Text()).size(), 280u);
  // 40000 characters are cut to 32767, while the 280 above pass unchanged.
  EXPECT_EQ(OpenDialogInitialName(Text(40000, L'y'), Text()).size(), 32767u);
}

}  // namespace
}  // namespace zorvi::test
