// The filter's control interfaces as the tray menu, the graph menus and a
// property frame reach them: through the filter found in the real filter
// graph, with real subtitle files beside a media path.
#include <windows.h>
#include <dshow.h>
#include <ocidl.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "filter/subtitle_control.h"
#include "filter/subtitle_filter.h"
#include "filter/subtitle_media_types.h"
#include "filter/subtitle_output_pin.h"
#include "framework/module_strings.h"
#include "render/win32/settings_store.h"
#include "resources/resource.h"
#include "tests/filter/filter_graph_fixture.h"
#include "tests/support/scoped_settings_key.h"
#include "tests/support/shell_icon_keeper.h"
#include "tests/support/test_files.h"
#include "ui/tray_controller.h"

namespace zorvi::test {
namespace {

const auto* const kIconKeeper = ::testing::AddGlobalTestEnvironment(new CShellIconKeeper);

std::string Srt(const std::string& text) {
  return "1\n00:00:01,000 --> 00:00:02,000\n" + text + "\n";
}

std::string Ass(const std::string& text) {
  return "[Events]\nFormat: Layer, Start, End, Style, Text\nDialogue: 0,0:00:01.00,0:00:02.00,"
         "Default," +
         text + "\n";
}

// A stand-in that no out pointer may keep.
IUnknown* const kUntouched = reinterpret_cast<IUnknown*>(static_cast<std::uintptr_t>(0x5a5a));

// True when the COM task allocator claims `memory`, so CoTaskMemFree is right
// for it. (Wine's allocator claims any block of the process heap, but not the
// C runtime's: memory from new or malloc shows.)
bool IsTaskMemory(void* memory) {
  ComPtr<IMalloc> allocator;
  return SUCCEEDED(CoGetMalloc(1, &allocator)) && allocator->DidAlloc(memory) == 1;
}

// Our interfaces have no compiler-known uuid, so ComPtr::As cannot ask for them.
template <class Interface>
HRESULT Query(IUnknown* from, REFIID iid, ComPtr<Interface>& to) {
  return from->QueryInterface(iid, reinterpret_cast<void**>(to.ReleaseAndGetAddressOf()));
}

class SubtitleControlTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(SUCCEEDED(com_.Result()));
    SetTrayTitle(LoadModuleString(IDS_TRAY_TITLE));
    TaskbarCreatedMessage();
  }

  // The three files beside "movie.avi", in the order discovery lists them.
  void WriteMovieFiles() {
    dir_.Write("movie.srt", Srt("plain"));
    dir_.Write("movie.chs.srt", Srt("chs"));
    dir_.Write("movie.eng.ass", Ass("eng"));
  }
  const std::vector<Text> kMovieFiles = {T("movie.chs.srt"), T("movie.srt"), T("movie.eng.ass")};

  // A graph for movie.avi with the filter; `linked` hands it a clock, which
  // links the renderer, finds the files and loads the first.
  void Start(bool linked = true) {
    FilterGraphOptions options;
    options.source = AudioVideoSource(dir_.PathOf("movie.avi"));
    graph_ = std::make_unique<CFilterGraph>(options);
    ASSERT_EQ(graph_->Result(), S_OK);
    if (linked) {
      ASSERT_EQ(graph_->Graph()->SetDefaultSyncSource(), S_OK);
    }
    // As the user interface finds it: by its name in the graph.
    ASSERT_EQ(graph_->Graph()->FindFilterByName(L"Zorvi", &found_), S_OK);
    ASSERT_EQ(Query(found_.Get(), IID_ISubtitleControl, control_), S_OK);
    ASSERT_EQ(Query(found_.Get(), IID_IAMStreamSelect, select_), S_OK);
    ASSERT_EQ(Query(found_.Get(), IID_ISpecifyPropertyPages, pages_), S_OK);
  }

  CSubtitleFilter* Filter() { return graph_->Filter(); }

  std::vector<Text> ListTexts() {
    CSubtitleOutputPin* pin = Filter()->SubtitleOutput();
    if (pin == nullptr) return {};
    std::lock_guard<std::mutex> lock(pin->Presenter().Lock());
    std::vector<Text> texts;
    for (int i = 0; i < pin->Presenter().Track().Count(); ++i)
      texts.push_back(pin->Presenter().Track().Entry(i).text);
    return texts;
  }

  Text SubtitleFile() {
    LPWSTR path = nullptr;
    EXPECT_EQ(control_->GetSubtitleFile(&path), S_OK);
    EXPECT_TRUE(IsTaskMemory(path));
    const Text file = path != nullptr ? Text(path) : Text(L"(null)");
    CoTaskMemFree(path);
    return file;
  }

  // The stream names Info gives, in order.
  std::vector<Text> StreamNames() {
    DWORD count = 0;
    EXPECT_EQ(select_->Count(&count), S_OK);
    std::vector<Text> names;
    for (LONG i = 0; i < static_cast<LONG>(count); ++i) {
      WCHAR* name = nullptr;
      EXPECT_EQ(select_->Info(i, nullptr, nullptr, nullptr, nullptr, &name, nullptr, nullptr),
                S_OK);
      names.push_back(name != nullptr ? Text(name) : Text(L"(null)"));
      CoTaskMemFree(name);
    }
    return names;
  }

  // The index of the one stream Info reports enabled; -1 for none, -2 for several.
  LONG EnabledStream() {
    DWORD count = 0;
    EXPECT_EQ(select_->Count(&count), S_OK);
    LONG enabled = -1;
    for (LONG i = 0; i < static_cast<LONG>(count); ++i) {
      DWORD flags = 0;
      EXPECT_EQ(select_->Info(i, nullptr, &flags, nullptr, nullptr, nullptr, nullptr, nullptr),
                S_OK);
      if (flags == AMSTREAMSELECTINFO_ENABLED) enabled = enabled == -1 ? i : -2;
      EXPECT_TRUE(flags == 0 || flags == AMSTREAMSELECTINFO_ENABLED) << flags;
    }
    return enabled;
  }

  CScopedSettingsKey key_{L"Control", L"Tahoma"};
  CComScope com_;
  CTempDirectory dir_;
  std::unique_ptr<CFilterGraph> graph_;
  ComPtr<IBaseFilter> found_;
  ComPtr<ISubtitleControl> control_;
  ComPtr<IAMStreamSelect> select_;
  ComPtr<ISpecifyPropertyPages> pages_;
};

// Every interface is a part of the one filter object: the same identity, the
// same reference count, and each leads back to the others.
TEST_F(SubtitleControlTest, EveryInterfaceIsPartOfTheOneFilterObject) {
  Start(false);
  CSubtitleFilter* filter = Filter();
  ComPtr<IUnknown> identity;
  ASSERT_EQ(Query(found_.Get(), IID_IUnknown, identity), S_OK);
  struct Case {
    const char* name;
    const IID& iid;
    void* expected;
  };
  const Case kCases[] = {
      {"ISubtitleControl", IID_ISubtitleControl, static_cast<ISubtitleControl*>(filter)},
      {"IAMStreamSelect", IID_IAMStreamSelect, static_cast<IAMStreamSelect*>(filter)},
      {"ISpecifyPropertyPages", IID_ISpecifyPropertyPages,
       static_cast<ISpecifyPropertyPages*>(filter)},
      {"IBaseFilter", IID_IBaseFilter, static_cast<IBaseFilter*>(filter)},
      {"IMediaFilter", IID_IMediaFilter, static_cast<IMediaFilter*>(filter)},
      {"IPersist", IID_IPersist, static_cast<IPersist*>(filter)},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    void* answer = nullptr;
    ASSERT_EQ(found_->QueryInterface(c.iid, &answer), S_OK);
    EXPECT_EQ(answer, c.expected);
    auto* part = static_cast<IUnknown*>(answer);
    ComPtr<IUnknown> back;
    EXPECT_EQ(part->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(back.GetAddressOf())),
              S_OK);
    EXPECT_EQ(back.Get(), identity.Get());
    ComPtr<IBaseFilter> filterAgain;
    EXPECT_EQ(
        part->QueryInterface(IID_IBaseFilter, reinterpret_cast<void**>(filterAgain.GetAddressOf())),
        S_OK);
    EXPECT_EQ(filterAgain.Get(), found_.Get());
    const ULONG viaPart = part->AddRef();
    EXPECT_EQ(found_->AddRef(), viaPart + 1);
    found_->Release();
    part->Release();
    part->Release();  // the reference the query gave
  }
  void* none = kUntouched;
  EXPECT_EQ(found_->QueryInterface(IID_IClassFactory, &none), E_NOINTERFACE);
  EXPECT_EQ(none, nullptr);
  EXPECT_EQ(filter->NonDelegatingQueryInterface(IID_IAMStreamSelect, nullptr), E_POINTER);
}

TEST_F(SubtitleControlTest, InfoDescribesEachFoundFileAndWhichIsEnabled) {
  WriteMovieFiles();
  Start();
  DWORD count = 0;
  ASSERT_EQ(select_->Count(&count), S_OK);
  ASSERT_EQ(count, kMovieFiles.size());
  AM_MEDIA_TYPE expectedType{};
  expectedType.majortype = MEDIATYPE_Subtitle;
  expectedType.subtype = MEDIASUBTYPE_UTF8;
  for (LONG enabled = 0; enabled < static_cast<LONG>(count); ++enabled) {
    ASSERT_EQ(select_->Enable(enabled, AMSTREAMSELECTENABLE_ENABLE), S_OK);
    for (LONG i = 0; i < static_cast<LONG>(count); ++i) {
      SCOPED_TRACE(std::to_string(i) + " of " + std::to_string(enabled) + " enabled");
      AM_MEDIA_TYPE* type = nullptr;
      DWORD flags = 0xff;
      LCID locale = 0;
      DWORD group = 0xff;
      WCHAR* name = nullptr;
      IUnknown* object = kUntouched;
      IUnknown* unknown = kUntouched;
      ASSERT_EQ(select_->Info(i, &type, &flags, &locale, &group, &name, &object, &unknown), S_OK);
      ASSERT_NE(type, nullptr);
      EXPECT_EQ(std::memcmp(type, &expectedType, sizeof expectedType), 0)
          << "only the major type and subtype are set";
      EXPECT_TRUE(IsTaskMemory(type));
      CoTaskMemFree(type);
      EXPECT_EQ(flags, i == enabled ? DWORD{AMSTREAMSELECTINFO_ENABLED} : 0u);
      EXPECT_EQ(locale, GetUserDefaultLCID());
      EXPECT_EQ(group, 0u);
      ASSERT_NE(name, nullptr);
      EXPECT_EQ(Text(name), kMovieFiles[static_cast<std::size_t>(i)]);
      EXPECT_TRUE(IsTaskMemory(name));
      CoTaskMemFree(name);
      EXPECT_EQ(object, nullptr);
      EXPECT_EQ(unknown, nullptr);
    }
  }
  EXPECT_EQ(select_->Count(nullptr), E_POINTER);
}

// Any out pointer may be null; an index not below the count, as unsigned,
// answers nothing.
TEST_F(SubtitleControlTest, InfoSkipsNullOutputsAndRefusesIndicesOutOfRange) {
  WriteMovieFiles();
  Start();
  EXPECT_EQ(select_->Info(0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr), S_OK);
  DWORD flags = 0xff;
  EXPECT_EQ(select_->Info(0, nullptr, &flags, nullptr, nullptr, nullptr, nullptr, nullptr), S_OK);
  EXPECT_EQ(flags, DWORD{AMSTREAMSELECTINFO_ENABLED});  // the link loaded the first

  for (LONG index : {-1L, 3L, 0x7fffffffL}) {
    SCOPED_TRACE(index);
    auto* type = reinterpret_cast<AM_MEDIA_TYPE*>(kUntouched);
    auto* name = reinterpret_cast<WCHAR*>(kUntouched);
    DWORD outFlags = 0xff;
    IUnknown* object = kUntouched;
    EXPECT_EQ(select_->Info(index, &type, &outFlags, nullptr, nullptr, &name, &object, nullptr),
              E_INVALIDARG);
    EXPECT_EQ(static_cast<void*>(type), kUntouched);
    EXPECT_EQ(static_cast<void*>(name), kUntouched);
    EXPECT_EQ(outFlags, 0xffu);
    EXPECT_EQ(object, kUntouched);
  }
}

// One selection change after the other, as the subtitle submenu makes them.
TEST_F(SubtitleControlTest, EnableSelectsLoadsAndDeselects) {
  WriteMovieFiles();
  Start();
  ASSERT_EQ(EnabledStream(), 0);
  struct Step {
    const char* name;
    LONG index;
    DWORD flags;
    HRESULT result;
    LONG enabled;
    std::vector<Text> texts;
    const char* file;  // what GetSubtitleFile reports
  };
  const Step kSteps[] = {
      {"enable 1", 1, AMSTREAMSELECTENABLE_ENABLE, S_OK, 1, {T("plain")}, "movie.srt"},
      {"enable all is not done",
       0,
       AMSTREAMSELECTENABLE_ENABLEALL,
       E_NOTIMPL,
       1,
       {T("plain")},
       "movie.srt"},
      {"disable keeps the file's name", 1, 0, S_FALSE, -1, {}, "movie.srt"},
      {"enable 2", 2, AMSTREAMSELECTENABLE_ENABLE, S_OK, 2, {T("eng")}, "movie.eng.ass"},
      {"enable the count: a disable",
       3,
       AMSTREAMSELECTENABLE_ENABLE,
       S_FALSE,
       -1,
       {},
       "movie.eng.ass"},
      {"enable 0", 0, AMSTREAMSELECTENABLE_ENABLE, S_OK, 0, {T("chs")}, "movie.chs.srt"},
      {"enable -1: a disable", -1, AMSTREAMSELECTENABLE_ENABLE, S_FALSE, -1, {}, "movie.chs.srt"},
      {"disable what is not enabled", 2, 0, S_FALSE, -1, {}, "movie.chs.srt"},
  };
  for (const Step& step : kSteps) {
    SCOPED_TRACE(step.name);
    EXPECT_EQ(select_->Enable(step.index, step.flags), step.result);
    EXPECT_EQ(EnabledStream(), step.enabled);
    EXPECT_EQ(Filter()->ChosenFileIndex(), step.enabled);
    EXPECT_EQ(ListTexts(), step.texts);
    EXPECT_EQ(SubtitleFile(), dir_.PathOf(step.file));
  }
  EXPECT_EQ(StreamNames(), kMovieFiles);
  EXPECT_EQ(graph_->BalloonText(), L"");
}

// A found file without entries stays selected, empty, with the load balloon.
TEST_F(SubtitleControlTest, EnablingAFileWithoutEntriesFails) {
  dir_.Write("movie.srt", Srt("plain"));
  const Text empty = dir_.Write("movie.x.srt", "");
  Start();
  ASSERT_EQ(graph_->BalloonText(), L"");
  EXPECT_EQ(select_->Enable(1, AMSTREAMSELECTENABLE_ENABLE), E_FAIL);
  EXPECT_EQ(EnabledStream(), 1);
  EXPECT_EQ(SubtitleFile(), empty);
  EXPECT_TRUE(ListTexts().empty());
  EXPECT_EQ(graph_->BalloonText(), L"加载字幕文件 " + empty + L" 失败！");
}

struct LoadCase {
  const char* name;
  const char* path;  // in the media's directory; null for a null path
  HRESULT result;
  std::vector<const char*> found;  // the found files afterwards
  LONG enabled;
  std::vector<Text> texts;
  bool balloon;  // the load balloon for the path
};

class LoadSubtitleTest : public SubtitleControlTest,
                         public ::testing::WithParamInterface<LoadCase> {};

TEST_P(LoadSubtitleTest, ReplacesTheFoundFilesAndSelectsThePath) {
  const LoadCase& c = GetParam();
  WriteMovieFiles();
  dir_.MakeSubdirectory("other");
  dir_.Write("other\\show.srt", Srt("show"));
  dir_.Write("other\\show.chs.srt", Srt("show chs"));
  dir_.Write("notes.txt", Srt("notes"));
  Start();
  ASSERT_EQ(Filter()->FoundFiles().size(), kMovieFiles.size());

  const Text path = c.path != nullptr ? dir_.PathOf(c.path) : Text();
  const wchar_t* argument = c.path == nullptr ? nullptr : *c.path == 0 ? L"" : path.c_str();
  EXPECT_EQ(control_->LoadSubtitle(argument), c.result);
  std::vector<Text> found;
  for (const char* name : c.found) found.push_back(dir_.PathOf(name));
  EXPECT_EQ(Filter()->FoundFiles(), found);
  EXPECT_EQ(EnabledStream(), c.enabled);
  EXPECT_EQ(ListTexts(), c.texts);
  const bool unload = argument == nullptr || *argument == 0;
  EXPECT_EQ(SubtitleFile(), unload ? Text() : path);
  EXPECT_EQ(
      graph_->BalloonText(),
      c.balloon ? FormatMessageText(LoadModuleString(IDS_LOAD_SUBTITLE_FAILED), {path}) : Text());
}

const std::vector<const char*> kMovieFound = {"movie.chs.srt", "movie.srt", "movie.eng.ass"};

INSTANTIATE_TEST_SUITE_P(
    Paths, LoadSubtitleTest,
    ::testing::Values(
        // An unload keeps the files listed.
        LoadCase{"Null", nullptr, S_OK, kMovieFound, -1, {}, false},
        LoadCase{"Empty", "", S_OK, kMovieFound, -1, {}, false},
        // Found again by discovery, in other letters: selected, not appended.
        LoadCase{"FoundInOtherCase", "MOVIE.SRT", S_OK, kMovieFound, 1, {T("plain")}, false},
        LoadCase{"FileWithVariantsElsewhere",
                 "other\\show.srt",
                 S_OK,
                 {"other\\show.chs.srt", "other\\show.srt"},
                 1,
                 {T("show")},
                 false},
        // Discovery lists subtitle extensions only: the path is appended.
        LoadCase{"OtherExtension", "notes.txt", S_OK, {"notes.txt"}, 0, {T("notes")}, false},
        LoadCase{"Missing", "gone.srt", E_FAIL, {"gone.srt"}, 0, {}, true}),
    [](const auto& info) { return std::string(info.param.name); });

// Before the renderer link there is no list: the selection is made all the
// same, the load fails without a balloon, and the settings are out of reach.
TEST_F(SubtitleControlTest, BeforeTheRendererLinkLoadingFailsQuietly) {
  WriteMovieFiles();
  Start(false);
  ASSERT_EQ(Filter()->SubtitleOutput(), nullptr);
  const Text path = dir_.PathOf("movie.srt");
  EXPECT_EQ(control_->LoadSubtitle(path.c_str()), E_FAIL);
  EXPECT_EQ(StreamNames(), kMovieFiles);
  EXPECT_EQ(EnabledStream(), 1);
  EXPECT_EQ(SubtitleFile(), path);
  EXPECT_EQ(select_->Enable(2, AMSTREAMSELECTENABLE_ENABLE), E_FAIL);
  EXPECT_EQ(EnabledStream(), 2);
  EXPECT_EQ(SubtitleFile(), dir_.PathOf("movie.eng.ass"));
  EXPECT_EQ(select_->Enable(2, 0), S_FALSE);
  EXPECT_EQ(EnabledStream(), -1);
  EXPECT_EQ(graph_->BalloonText(), L"");
}

struct SettingsCase {
  const char* name;
  bool linked;
  bool nullRecord;
  DWORD cbSize;
  HRESULT result;
};

class SettingsAccessTest : public SubtitleControlTest,
                           public ::testing::WithParamInterface<SettingsCase> {};

// A record of the wrong size, or any record before the link, leaves both the
// caller's record and the live one as they were.
TEST_P(SettingsAccessTest, GetAndSetCheckTheRecordThenThePin) {
  const SettingsCase& c = GetParam();
  Start(c.linked);
  SubtitleSettings live{};
  if (c.linked) Filter()->SubtitleOutput()->GetSettings(live);

  SubtitleSettings record;
  std::memset(&record, 0xab, sizeof record);
  record.cbSize = c.cbSize;
  const SubtitleSettings sent = record;
  EXPECT_EQ(control_->GetSettings(c.nullRecord ? nullptr : &record), c.result);
  if (c.result == S_OK) {
    EXPECT_EQ(std::memcmp(&record, &live, sizeof record), 0) << "a copy of the live record";
  } else {
    EXPECT_EQ(std::memcmp(&record, &sent, sizeof record), 0) << "untouched";
  }

  SubtitleSettings changed = live;
  changed.cbSize = c.cbSize;
  changed.FontHeight = live.FontHeight + 7;
  EXPECT_EQ(control_->SetSettings(c.nullRecord ? nullptr : &changed), c.result);
  if (!c.linked) return;
  SubtitleSettings after{};
  Filter()->SubtitleOutput()->GetSettings(after);
  SubtitleSettings stored;
  InitSettings(stored);
  LoadSettings(stored);
  if (c.result == S_OK) {
    EXPECT_EQ(std::memcmp(&after, &changed, sizeof after), 0);
    EXPECT_EQ(stored.FontHeight, changed.FontHeight);
  } else {
    EXPECT_EQ(std::memcmp(&after, &live, sizeof after), 0);
    EXPECT_NE(stored.FontHeight, changed.FontHeight);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Records, SettingsAccessTest,
    ::testing::Values(SettingsCase{"Linked", true, false, 100, S_OK},
                      SettingsCase{"LinkedNull", true, true, 100, E_POINTER},
                      SettingsCase{"LinkedSizeZero", true, false, 0, E_INVALIDARG},
                      SettingsCase{"LinkedSize99", true, false, 99, E_INVALIDARG},
                      SettingsCase{"LinkedSize101", true, false, 101, E_INVALIDARG},
                      SettingsCase{"UnlinkedNull", false, true, 100, E_POINTER},
                      SettingsCase{"UnlinkedSizeZero", false, false, 0, E_INVALIDARG},
                      SettingsCase{"Unlinked", false, false, 100, E_NOINTERFACE}),
    [](const auto& info) { return std::string(info.param.name); });

// A record with a field outside what the options page offers (a FontHeight of
// 100000 once made a 10802 x 10800 image on every later playback) is refused:
// the live record and the store stay as they were.
TEST_F(SubtitleControlTest, SetSettingsRefusesFieldsOutOfRange) {
  Start(true);
  SubtitleSettings live{};
  Filter()->SubtitleOutput()->GetSettings(live);
  struct Case {
    const char* name;
    void (*spoil)(SubtitleSettings&);
  };
  const Case kCases[] = {
      {"font height 100000", [](SubtitleSettings& r) { r.FontHeight = 100000; }},
      {"font height 0", [](SubtitleSettings& r) { r.FontHeight = 0; }},
      {"margin -1", [](SubtitleSettings& r) { r.Margin = -1; }},
      {"alpha 256", [](SubtitleSettings& r) { r.Alpha = 256; }},
      {"text style 3", [](SubtitleSettings& r) { r.TextStyle = 3; }},
      {"position 2", [](SubtitleSettings& r) { r.Position = 2; }},
      {"fade mode 4", [](SubtitleSettings& r) { r.FadeMode = 4; }},
      {"colour with a top byte", [](SubtitleSettings& r) { r.TextColor = 0xFF000000u; }},
      {"empty face", [](SubtitleSettings& r) { r.FontName[0] = 0; }},
  };
  for (const Case& c : kCases) {
    SubtitleSettings spoilt = live;
    c.spoil(spoilt);
    EXPECT_EQ(control_->SetSettings(&spoilt), E_INVALIDARG) << c.name;
    SubtitleSettings after{};
    Filter()->SubtitleOutput()->GetSettings(after);
    EXPECT_EQ(std::memcmp(&after, &live, sizeof after), 0) << c.name;
    SubtitleSettings stored;
    InitSettings(stored);
    LoadSettings(stored);
    EXPECT_NE(stored.FontHeight, 100000) << c.name;
  }
}

TEST_F(SubtitleControlTest, GetPagesNamesTheOptionsPageOnly) {
  Start(false);
  CAUUID pages{};
  ASSERT_EQ(pages_->GetPages(&pages), S_OK);
  ASSERT_EQ(pages.cElems, 1u);
  ASSERT_NE(pages.pElems, nullptr);
  EXPECT_EQ(pages.pElems[0], CLSID_ZorviOptionsPage);
  EXPECT_TRUE(IsTaskMemory(pages.pElems));
  CoTaskMemFree(pages.pElems);
  EXPECT_EQ(pages_->GetPages(nullptr), E_POINTER);
}

TEST_F(SubtitleControlTest, NullOutPointersAreRefused) {
  Start();
  EXPECT_EQ(control_->GetSubtitleFile(nullptr), E_POINTER);
  EXPECT_EQ(select_->Count(nullptr), E_POINTER);
  EXPECT_EQ(pages_->GetPages(nullptr), E_POINTER);
}

}  // namespace
}  // namespace zorvi::test
