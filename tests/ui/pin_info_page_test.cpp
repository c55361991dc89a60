// The pin information page from the registered Zorvi.dll, as the sheet
// creates it: over the filters of a real film's graph (Wine's splitter, which
// also decodes, its renderers and our filter in the audio path), over
// scripted filters for the odd answers foreign filters give, and in the sheet
// the filters submenu opens.
#include <windows.h>
#include <commctrl.h>
#include <dshow.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "describe/media_type_describer.h"
#include "filter/subtitle_control.h"
#include "framework/graph_helpers.h"
#include "framework/module_strings.h"
#include "tests/installed/installed_support.h"
#include "tools/graph_support/graph_util.h"
#include "tests/ui/menu_reader.h"
#include "tests/ui/pin_page_reader.h"
#include "tests/ui/scripted_pin_filter.h"
#include "tests/ui/sheet_driver.h"
#include "ui/graph_menus.h"

namespace zorvi::test {
namespace {

// {9B0E3C61-4D2A-4F7E-8C11-6A5D2E7F3B01} and ...02: classes no one registered.
constexpr CLSID kScriptedClass = {
    0x9b0e3c61, 0x4d2a, 0x4f7e, {0x8c, 0x11, 0x6a, 0x5d, 0x2e, 0x7f, 0x3b, 0x01}};
// Differs from kScriptedClass only in its last byte, 02 against 01, so a page that printed the
// class of the wrong end of a connection would fail the text comparison.
constexpr CLSID kPeerClass = {
    0x9b0e3c61, 0x4d2a, 0x4f7e, {0x8c, 0x11, 0x6a, 0x5d, 0x2e, 0x7f, 0x3b, 0x02}};
// Written out by hand and not built with GuidToString, so the scripted cases also check the
// spacing, the braces and the letter case of the GUID.
constexpr wchar_t kScriptedLine[] = L"滤镜: Scripted {9B0E3C61-4D2A-4F7E-8C11-6A5D2E7F3B01}";
constexpr wchar_t kPeerLine[] = L"滤镜: Peer {9B0E3C61-4D2A-4F7E-8C11-6A5D2E7F3B02}";
constexpr wchar_t kIndent[] = L"\r\n\u3000\u3000";
// Starts with one line break where kConnectionHeading has two, so this heading follows directly on
// the text above it while the connection heading gets a blank line first. The trailing space is
// part of the comparison.
constexpr wchar_t kOthers[] = L"\r\n枚举的其它类型: ";
constexpr wchar_t kConnectionHeading[] = L"\r\n\r\n连接的媒体类型: ";

// Turns a DirectShow media type into the describer's input. The GUIDs are copied as raw bytes,
// which does not require the record to use the Windows GUID type.
describe::MediaTypeRecord Record(const AM_MEDIA_TYPE& type) {
  describe::MediaTypeRecord record;
  std::memcpy(&record.majortype, &type.majortype, sizeof(GUID));
  std::memcpy(&record.subtype, &type.subtype, sizeof(GUID));
  std::memcpy(&record.formattype, &type.formattype, sizeof(GUID));
  record.fixedSizeSamples = type.bFixedSizeSamples != FALSE;
  record.temporalCompression = type.bTemporalCompression != FALSE;
  record.sampleSize = type.lSampleSize;
  record.formatSize = type.cbFormat;
  // The pointer is taken over without copying the format block, so `type` must outlive the record
  // and keep its block until the describer has run.
  record.format = type.pbFormat;
  return record;
}

// The describer's lines of `type`, each after an indented break.
std::wstring Indented(const AM_MEDIA_TYPE& type) {
  // The expected lines come from the describer itself, so tests built on this check which types
  // the page shows and where, not how a type is worded.
  std::vector<Text> lines;
  describe::DescribeMediaType(Record(type), lines);
  std::wstring text;
  for (const Text& line : lines) text += kIndent + line;
  return text;
}

// Builds 16-bit stereo PCM: a frame is 2 channels * 2 bytes = 4 bytes, so a rate of 48000 gives
// 192000 bytes per second. The sample size lies outside the format block, which lets a case change
// it alone.
CMediaType PcmType(DWORD rate, ULONG sampleSize = 4) {
  CMediaType type(&MEDIATYPE_Audio);
  type.SetSubtype(&MEDIASUBTYPE_PCM);
  type.SetFormatType(&FORMAT_WaveFormatEx);
  WAVEFORMATEX format = {WAVE_FORMAT_PCM, 2, rate, rate * 4, 4, 16, 0};
  type.SetFormat(reinterpret_cast<const BYTE*>(&format), sizeof(format));
  type.SetSampleSize(sampleSize);
  return type;
}

// A type with no format block at all, the counterpart to PcmType, so a connection type without
// format data is covered too.
CMediaType TextType() {
  CMediaType type(&MEDIATYPE_Text);
  type.SetFormatType(&FORMAT_None);
  return type;
}

// Shared ground for both suites here: COM, the common controls and the registration are set up
// once per suite and checked before each test. PinInfoFilmTest inherits the static functions, so
// they run again for that suite and reuse the same registration_ variable. This works because
// googletest finishes one suite before it starts the next.
class PinInfoPageTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    // The tab and up-down window classes have to exist before a dialog that uses them is created,
    // otherwise the creation of that dialog fails.
    INITCOMMONCONTROLSEX controls = {sizeof(controls), ICC_TAB_CLASSES | ICC_UPDOWN_CLASS};
    InitCommonControlsEx(&controls);
    registration_ = new CScopedRegistration;
  }
  // The order matters: the registration object goes while COM is still initialised, then a delay
  // of 0 asks COM to unload unused in-process DLLs at once, and COM is shut down last.
  static void TearDownTestSuite() {
    delete registration_;
    CoFreeUnusedLibrariesEx(0, 0);
    CoUninitialize();
  }
  // A fatal failure in SetUp makes googletest skip the test body, so no page is opened when the
  // registration did not return 0.
  void SetUp() override { ASSERT_EQ(registration_->Result(), 0); }

  // Held by pointer so that its life ends in TearDownTestSuite, before CoUninitialize, and not
  // during static destruction after main.
  static inline CScopedRegistration* registration_ = nullptr;
};

// One row of the table test: `script` gives the two fresh filters their pins and answers before
// the page opens, and `expected` is the complete text for the single pin of the first filter.
struct ScriptedCase {
  const char* name;
  std::function<void(CScriptedFilter& filter, CScriptedFilter& peer)> script;
  std::wstring expected;
};

TEST_F(PinInfoPageTest, DescribesEachSectionAsForeignFiltersAnswer) {
  const CMediaType a = PcmType(48000);
  const CMediaType b = PcmType(44100);
  const CMediaType text = TextType();
  CMediaType otherBytes = PcmType(48000);
  // Same GUIDs and same block length as `a`, with one field changed from 16 to 24, so only a
  // comparison of the format bytes can tell the two apart.
  reinterpret_cast<WAVEFORMATEX*>(otherBytes.Format())->wBitsPerSample = 24;
  CMediaType shorter = PcmType(48000);
  // Cuts the 18-byte WAVEFORMATEX to 16 bytes. The bytes that remain equal those of `a`, so here
  // the length is the only difference.
  shorter.ReallocFormatBuffer(16);
  const ScriptedCase kCases[] = {
      {"an unconnected input lists every type right under the filter line",
       [&](CScriptedFilter& f, CScriptedFilter&) {
         f.AddPin(L"In", PINDIR_INPUT).offered = {a, b};
       },
       kScriptedLine + std::wstring(kOthers) + Indented(a) + Indented(b)},
      {"an unconnected pin offering nothing shows the filter line alone",
       [&](CScriptedFilter& f, CScriptedFilter&) { f.AddPin(L"In", PINDIR_INPUT); }, kScriptedLine},
      {"the connection type is not listed again among the others",
       [&](CScriptedFilter& f, CScriptedFilter& peer) {
         // Only this end is scripted as connected. The peer's pin has no link back, which is
         // enough because the page is opened over the first filter alone.
         CScriptedPin& out = f.AddPin(L"Out", PINDIR_OUTPUT);
         out.offered = {a, b};
         out.peer = &peer.AddPin(L"In", PINDIR_INPUT);
         out.connection = a;
       },
       kScriptedLine + std::wstring(L"\r\n\r\n连接到: ") + kIndent + kPeerLine + kIndent +
           L"Pin:\u3000In" + kConnectionHeading + Indented(a) + kOthers + Indented(b)},
      {"a connected pin offering nothing has no other-types section",
       [&](CScriptedFilter& f, CScriptedFilter& peer) {
         CScriptedPin& out = f.AddPin(L"Out", PINDIR_OUTPUT);
         out.peer = &peer.AddPin(L"In", PINDIR_INPUT);
         out.connection = text;
       },
       kScriptedLine + std::wstring(L"\r\n\r\n连接到: ") + kIndent + kPeerLine + kIndent +
           L"Pin:\u3000In" + kConnectionHeading + Indented(text)},
      {"a peer whose information names no filter still gives its pin",
       [&](CScriptedFilter& f, CScriptedFilter& peer) {
         // With no filter to name, the expected text drops the whole connected-to heading and the
         // peer's filter line, and the Pin line follows the filter line after a single break.
         CScriptedPin& out = f.AddPin(L"Out", PINDIR_OUTPUT);
         CScriptedPin& orphan = peer.AddPin(L"Orphan", PINDIR_INPUT);
         orphan.infoWithoutFilter = true;
         out.peer = &orphan;
         out.connection = a;
       },
       kScriptedLine + std::wstring(kIndent) + L"Pin:\u3000Orphan" + kConnectionHeading +
           Indented(a)},
      {"equal types: GUIDs, format size and bytes count, the sample size does not",
       [&](CScriptedFilter& f, CScriptedFilter& peer) {
         // The first offered type differs from the connection type only in its sample size, 99
         // against 4, so it counts as the same type and is left out. The other two are listed in
         // the order offered.
         CScriptedPin& out = f.AddPin(L"Out", PINDIR_OUTPUT);
         out.offered = {PcmType(48000, 99), otherBytes, shorter};
         out.peer = &peer.AddPin(L"In", PINDIR_INPUT);
         out.connection = a;
       },
       kScriptedLine + std::wstring(L"\r\n\r\n连接到: ") + kIndent + kPeerLine + kIndent +
           L"Pin:\u3000In" + kConnectionHeading + Indented(a) + kOthers + Indented(otherBytes) +
           Indented(shorter)},
      {"a filter without a class ID shows its name alone",
       [&](CScriptedFilter& f, CScriptedFilter&) {
         // When the class ID cannot be read, the line ends right after the name, without a
         // trailing space or empty braces.
         f.classIdFails = true;
         f.AddPin(L"In", PINDIR_INPUT);
       },
       L"滤镜: Scripted"},
  };
  // Each case gets its own filters on the stack, so the page must have dropped its references to
  // them by the time ReadPinPage returns.
  for (const ScriptedCase& c : kCases) {
    SCOPED_TRACE(c.name);
    CScriptedFilter filter(L"Scripted", kScriptedClass);
    CScriptedFilter peer(L"Peer", kPeerClass);
    c.script(filter, peer);
    const PinPageView view = ReadPinPage(static_cast<IBaseFilter*>(&filter));
    ASSERT_TRUE(view.opened);
    ASSERT_EQ(view.texts.size(), 1u);
    EXPECT_EQ(view.firstText, c.expected);
    EXPECT_EQ(view.texts[0], c.expected);
  }
}

// Names and directions are mixed on purpose of the comparison: C, A, B would come out differently
// if the page sorted by name or grouped inputs and outputs. The references returned by AddPin are
// used after later AddPin calls, so the scripted filter has to keep its pins at fixed addresses.
TEST_F(PinInfoPageTest, ListsPinsInTheirOrderWithOneReferenceEachUntilTheWindowGoes) {
  CScriptedFilter filter(L"Scripted", kScriptedClass);
  CScriptedPin& c = filter.AddPin(L"C", PINDIR_OUTPUT);
  CScriptedPin& broken = filter.AddPin(L"Broken", PINDIR_INPUT);
  // A pin that cannot give its information gets no list item, and the page must not hold on to it
  // either: its count is the 0 in {1, 0, 1, 1}.
  broken.infoFails = true;
  CScriptedPin& a = filter.AddPin(L"A", PINDIR_INPUT);
  CScriptedPin& b = filter.AddPin(L"B", PINDIR_OUTPUT);
  std::vector<ULONG> whileOpen;
  // The callback runs while the page is open, so the counts taken in it show what the list items
  // hold. The checks after the call show that closing the window gives those references back.
  const PinPageView view = ReadPinPage(static_cast<IBaseFilter*>(&filter), [&](HWND) {
    for (const CScriptedPin* pin : {&c, &broken, &a, &b}) whileOpen.push_back(pin->References());
  });
  ASSERT_TRUE(view.opened);
  EXPECT_EQ(view.items, (std::vector<std::wstring>{L"输出: C", L"输入: A", L"输出: B"}));
  EXPECT_EQ(whileOpen, (std::vector<ULONG>{1, 0, 1, 1})) << "one reference per item";
  for (const CScriptedPin* pin : {&c, &broken, &a, &b}) EXPECT_EQ(pin->References(), 0u);
  EXPECT_EQ(filter.References(), 0u);
}

// Without a pin there is nothing to select, so even the filter line is missing and the text box
// stays empty.
TEST_F(PinInfoPageTest, FilterWithoutPinsGivesEmptyControls) {
  CScriptedFilter filter(L"Empty", kScriptedClass);
  const PinPageView view = ReadPinPage(static_cast<IBaseFilter*>(&filter));
  ASSERT_TRUE(view.opened);
  EXPECT_TRUE(view.items.empty());
  EXPECT_EQ(view.firstText, L"");
  EXPECT_EQ(filter.References(), 0u);
}

TEST_F(PinInfoPageTest, TextBoxLimitBackgroundAndSizing) {
  CScriptedFilter filter(L"Scripted", kScriptedClass);
  filter.AddPin(L"In", PINDIR_INPUT);
  ReadPinPage(static_cast<IBaseFilter*>(&filter), [](HWND page) {
    const HWND list = GetDlgItem(page, IDC_PIN_LIST);
    const HWND box = GetDlgItem(page, IDC_PIN_TEXT);
    EXPECT_EQ(SendMessageW(box, EM_GETLIMITTEXT, 0, 0), 65530);
    EXPECT_TRUE(GetWindowLongW(box, GWL_STYLE) & ES_READONLY);
    const HDC dc = GetDC(box);
    // A read-only edit control asks its parent for colours with WM_CTLCOLORSTATIC, not
    // WM_CTLCOLOREDIT. The message is sent by hand here, and the returned brush must be the window
    // colour, not the grey of a dialog.
    EXPECT_EQ(SendMessageW(page, WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(dc),
                           reinterpret_cast<LPARAM>(box)),
              reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_WINDOW)));
    ReleaseDC(box, dc);
    // The second size is smaller than the first, so the layout must also shrink correctly. The
    // rectangles are measured anew in each pass, so the second pass compares with the result of
    // the first.
    for (const SIZE size : {SIZE{500, 400}, SIZE{320, 260}}) {
      SCOPED_TRACE(size.cx);
      const RECT listBefore = ClientRectIn(page, list);
      const RECT boxBefore = ClientRectIn(page, box);
      MoveWindow(page, 0, 0, size.cx, size.cy, TRUE);
      RECT client = {};
      GetClientRect(page, &client);
      const RECT listAfter = ClientRectIn(page, list);
      const RECT boxAfter = ClientRectIn(page, box);
      EXPECT_EQ(listAfter.left, listBefore.left);
      EXPECT_EQ(listAfter.top, listBefore.top);
      EXPECT_EQ(listAfter.bottom - listAfter.top, listBefore.bottom - listBefore.top);
      // The right margin must equal the left one: with a client width of 500 and a left edge at
      // 10, the right edge belongs at 490. The list keeps its height.
      EXPECT_EQ(listAfter.right, client.right - listAfter.left);
      EXPECT_EQ(boxAfter.left, boxBefore.left);
      EXPECT_EQ(boxAfter.top, boxBefore.top);
      EXPECT_EQ(boxAfter.right, client.right - boxAfter.left);
      // The text box takes up the change in height, and its bottom margin is measured by its left
      // edge, not by its top.
      EXPECT_EQ(boxAfter.bottom, client.bottom - boxAfter.left);
    }
  });
}

// The pins of `filter` as the page must list them, read through the filter.
std::vector<std::wstring> ExpectedItems(IBaseFilter* filter) {
  std::vector<std::wstring> items;
  ComPtr<IEnumPins> pins;
  if (FAILED(filter->EnumPins(&pins))) return items;
  ComPtr<IPin> pin;
  // ReleaseAndGetAddressOf drops the previous pin before Next writes the new one; writing over the
  // pointer directly would leak a reference per pin.
  while (pins->Next(1, pin.ReleaseAndGetAddressOf(), nullptr) == S_OK) {
    PIN_INFO info = {};
    if (FAILED(pin->QueryPinInfo(&info))) continue;
    // QueryPinInfo hands out a counted reference to the owning filter, which the caller must
    // release. It may be null when a pin names no filter.
    if (info.pFilter != nullptr) info.pFilter->Release();
    items.push_back((info.dir == PINDIR_INPUT ? L"输入: " : L"输出: ") +
                    std::wstring(info.achName));
  }
  return items;
}

// Unlike ExpectedItems, this keeps pins whose information fails. The film test compares its size
// with the number of texts before using one index for both.
std::vector<ComPtr<IPin>> PinsOf(IBaseFilter* filter) {
  std::vector<ComPtr<IPin>> result;
  ComPtr<IEnumPins> pins;
  if (FAILED(filter->EnumPins(&pins))) return result;
  ComPtr<IPin> pin;
  while (pins->Next(1, pin.ReleaseAndGetAddressOf(), nullptr) == S_OK) result.push_back(pin);
  return result;
}

std::wstring FilterLineOf(IBaseFilter* filter) {
  CLSID clsid = {};
  EXPECT_EQ(filter->GetClassID(&clsid), S_OK);
  return L"滤镜: " + GetFilterDisplayName(filter) + L" " + GuidToString(clsid);
}

// What the page must show for a connected pin up to its other types.
std::wstring ConnectedPart(IBaseFilter* filter, IPin* pin, IPin* peer) {
  PIN_INFO info = {};
  EXPECT_EQ(peer->QueryPinInfo(&info), S_OK);
  std::wstring text = FilterLineOf(filter) + L"\r\n\r\n连接到: " + kIndent +
                      FilterLineOf(info.pFilter) + kIndent + L"Pin:\u3000" + info.achName;
  if (info.pFilter != nullptr) info.pFilter->Release();
  AM_MEDIA_TYPE type = {};
  // The call allocates the format block for the caller. FreeMediaType releases that block but not
  // the structure, which is on the stack, and must wait until Indented has read it.
  EXPECT_EQ(pin->ConnectionMediaType(&type), S_OK);
  text += kConnectionHeading + Indented(type);
  FreeMediaType(type);
  return text;
}

// The graph a player gets for a real film with Zorvi.dll registered.
class PinInfoFilmTest : public PinInfoPageTest {
 protected:
  void SetUp() override {
    PinInfoPageTest::SetUp();
    ASSERT_EQ(CreateFilterGraph(&graph_), S_OK);
    const HRESULT rendered = graph_->RenderFile(FilmPath(L"lantern_walk.avi").c_str(), nullptr);
    // A partial render is accepted: the graph is usable even if some stream of the film found no
    // renderer.
    ASSERT_TRUE(rendered == S_OK || rendered == VFW_S_PARTIAL_RENDER) << std::hex << rendered;
  }
  void TearDown() override {
    // The graph goes first, because a DLL cannot be unloaded while filters created from it are
    // still alive.
    graph_.Reset();
    CoFreeUnusedLibrariesEx(0, 0);
  }

  ComPtr<IBaseFilter> OfClass(const CLSID& wanted) {
    for (const auto& filter : GraphFilters(graph_.Get())) {
      CLSID clsid = {};
      if (SUCCEEDED(filter->GetClassID(&clsid)) && clsid == wanted)
        return ComPtr<IBaseFilter>(filter.Get());
    }
    // Adds a failure and returns null, since the fatal assertions cannot be used in a function
    // that returns a value. The caller has to check the pointer.
    ADD_FAILURE() << "no filter of class " << testing::PrintToString(GuidToString(wanted));
    return nullptr;
  }

  ComPtr<IGraphBuilder> graph_;
};

TEST_F(PinInfoFilmTest, EveryFilterOfTheGraphListsAndDescribesItsPins) {
  int connected = 0;
  int unconnected = 0;
  int connectedOfferingNone = 0;
  for (const auto& held : GraphFilters(graph_.Get())) {
    IBaseFilter* filter = held.Get();
    SCOPED_TRACE(testing::PrintToString(GetFilterDisplayName(filter)));
    const PinPageView view = ReadPinPage(filter);
    ASSERT_TRUE(view.opened);
    // Fatal because the loop below pairs pins[i] with texts[i]; a different order or count would
    // make the later comparisons meaningless.
    ASSERT_EQ(view.items, ExpectedItems(filter));
    const std::vector<ComPtr<IPin>> pins = PinsOf(filter);
    ASSERT_EQ(pins.size(), view.texts.size());
    if (!pins.empty()) {
      EXPECT_EQ(view.firstText, view.texts[0]);
    }
    for (size_t i = 0; i < pins.size(); ++i) {
      SCOPED_TRACE(testing::PrintToString(view.items[i]));
      const std::wstring& text = view.texts[i];
      ComPtr<IPin> peer;
      if (FAILED(pins[i]->ConnectedTo(&peer))) {
        ++unconnected;
        const std::wstring line = FilterLineOf(filter);
        EXPECT_EQ(text.substr(0, line.size()), line);
        const std::wstring rest = text.substr(line.size());
        // rfind with position 0 tests for a prefix: after the filter line comes either nothing or
        // the heading for the other types.
        EXPECT_TRUE(rest.empty() || rest.rfind(kOthers, 0) == 0) << testing::PrintToString(text);
        continue;
      }
      ++connected;
      const std::wstring part = ConnectedPart(filter, pins[i].Get(), peer.Get());
      // Fatal because the next substr throws if the text is shorter than `part`.
      ASSERT_EQ(text.substr(0, part.size()), part) << testing::PrintToString(text);
      const std::wstring rest = text.substr(part.size());
      // The heading must be followed by an indented line, so a heading with nothing under it
      // fails.
      EXPECT_TRUE(rest.empty() || rest.rfind(kOthers + std::wstring(kIndent), 0) == 0)
          << testing::PrintToString(rest);
      ComPtr<IEnumMediaTypes> types;
      AM_MEDIA_TYPE* type = nullptr;
      // One fetched type is enough to tell whether the pin offers any. If Next returns none,
      // `type` stays null and the page must show no further section.
      if (SUCCEEDED(pins[i]->EnumMediaTypes(&types)) && types->Next(1, &type, nullptr) != S_OK) {
        ++connectedOfferingNone;
        EXPECT_TRUE(rest.empty()) << "a pin that offers no types";
      }
      // Types from an enumerator are allocated whole, so this frees the structure as well as its
      // format block.
      if (type != nullptr) DeleteMediaType(type);
    }
  }
  // The counters keep the test from passing when a branch above was never reached. They are lower
  // bounds, so a graph with more filters still passes.
  EXPECT_GE(connected, 6) << "three connections, seen from both ends";
  EXPECT_GE(unconnected, 1) << "our filter's subtitle input";
  EXPECT_GE(connectedOfferingNone, 1) << "a renderer's input";
}

TEST_F(PinInfoFilmTest, SplitterRendererAndOurFilterAsAPersonReadsThem) {
  // {F9D8D64E-A144-47DC-8EE0-F53498372C29}: Wine's splitter, which also decodes.
  constexpr CLSID kWineSplitter = {
      0xf9d8d64e, 0xa144, 0x47dc, {0x8e, 0xe0, 0xf5, 0x34, 0x98, 0x37, 0x2c, 0x29}};
  const ComPtr<IBaseFilter> splitter = OfClass(kWineSplitter);
  const ComPtr<IBaseFilter> ours = OfClass(CLSID_ZorviFilter);
  const ComPtr<IBaseFilter> video = OfClass(CLSID_VideoMixingRenderer);
  ASSERT_TRUE(splitter && ours && video);
  const PinPageView split = ReadPinPage(splitter.Get());
  // Wine's splitter enumerates its outputs first: the list keeps that order.
  EXPECT_EQ(split.items, (std::vector<std::wstring>{L"输出: Stream 00", L"输出: Stream 01",
                                                    L"输入: input pin"}));
  const PinPageView own = ReadPinPage(ours.Get());
  // Guards the begin() + 3 below. The filter may list more pins, and only the first three are
  // compared.
  ASSERT_GE(own.items.size(), 3u);
  EXPECT_EQ(std::vector<std::wstring>(own.items.begin(), own.items.begin() + 3),
            (std::vector<std::wstring>{L"输入: Media Input", L"输出: Media Output",
                                       L"输入: Subtitle Input"}));
  // The audio comes from the splitter's second stream into our filter.
  EXPECT_NE(own.texts[0].find(L"\r\n\r\n连接到: \r\n\u3000\u3000滤镜: GStreamer splitter filter "
                              L"{F9D8D64E-A144-47DC-8EE0-F53498372C29}\r\n\u3000\u3000Pin:\u3000"
                              L"Stream 01\r\n\r\n连接的媒体类型: \r\n\u3000\u3000Audio"),
            std::wstring::npos)
      << testing::PrintToString(own.texts[0]);
  // Not connected and offering no type: the filter line alone.
  EXPECT_EQ(own.texts[2], L"滤镜: Zorvi Filter {3A42EF03-8561-4077-A3FB-D098543F570F}");
  const PinPageView renderer = ReadPinPage(video.Get());
  ASSERT_FALSE(renderer.items.empty());
  EXPECT_EQ(renderer.items[0], L"输入: VMR Input0");
  // Only the heading and the start of the description are matched, so the rest of the video format
  // is left open.
  EXPECT_NE(renderer.texts[0].find(L"\r\n\r\n连接的媒体类型: \r\n\u3000\u3000Video"),
            std::wstring::npos)
      << testing::PrintToString(renderer.texts[0]);
}

// Runs the filters submenu's command for the filter shown as `name` and
// returns the sheet's tab titles.
std::vector<std::wstring> SheetTabsFromTheMenu(IFilterGraph* graph, const std::wstring& name) {
  std::vector<std::wstring> tabs;
  HMENU menu = LoadMenuW(ModuleInstance(), MAKEINTRESOURCEW(IDR_TRAY_MENU));
  {
    // The inner block ends the life of the menu state before DestroyMenu takes the menu away.
    GraphMenuState state = FillGraphMenu(GetSubMenu(menu, 0), graph);
    UINT id = 0;
    for (const MenuItem& item : ReadMenu(state.filtersMenu))
      if (item.text == name) id = item.id;
    EXPECT_NE(id, 0u) << testing::PrintToString(name);
    if (id != 0) {
      // Queued before the command is run, because the sheet opens inside that call and this
      // callback is what reads and closes it. `tabs` is captured by reference and outlives the
      // call.
      RunSoon(nullptr, [&tabs](HWND sheet) {
        const HWND control = GetDlgItem(sheet, IDC_SHEET_TABS);
        for (int tab = 0; tab < TabCtrl_GetItemCount(control); ++tab) {
          wchar_t text[64] = {};
          TCITEMW item = {};
          item.mask = TCIF_TEXT;
          item.pszText = text;
          item.cchTextMax = 64;
          TabCtrl_GetItem(control, tab, &item);
          tabs.push_back(text);
        }
        // The last tab shows the pin information page over that filter.
        SelectTab(sheet, TabCtrl_GetItemCount(control) - 1);
        // Lets messages left over from the tab change be handled before the page is looked up and
        // its text read.
        DispatchPendingMessages();
        const HWND page = CurrentPage(sheet);
        // A missing page or an empty text is reported as an extra title, so the caller's
        // comparison of the tab list fails and shows the reason.
        if (page == nullptr || WindowText(GetDlgItem(page, IDC_PIN_TEXT)).empty())
          tabs.push_back(L"<no pin description>");
        // Posted, not sent, so the callback returns before the sheet handles the cancel and
        // closes.
        PostMessageW(sheet, WM_COMMAND, IDCANCEL, 0);
      });
      RunGraphCommand(state, id, nullptr, nullptr);
    }
  }
  DestroyMenu(menu);
  return tabs;
}

TEST_F(PinInfoFilmTest, FiltersSubmenuSheetsEndWithThePinInformationTab) {
  EXPECT_EQ(SheetTabsFromTheMenu(graph_.Get(), L"Zorvi Filter"),
            (std::vector<std::wstring>{L"选项", L"Pin 信息"}));
  // The filter is a local object while the graph lives until TearDown, so it must be removed from
  // the graph before the test ends. It shows only the pin tab, while our own filter has its
  // options tab in front.
  CScriptedFilter foreign(L"Foreign", kScriptedClass);
  foreign.AddPin(L"In", PINDIR_INPUT);
  ASSERT_EQ(graph_->AddFilter(&foreign, L"Foreign"), S_OK);
  EXPECT_EQ(SheetTabsFromTheMenu(graph_.Get(), L"Foreign"),
            (std::vector<std::wstring>{L"Pin 信息"}));
  ASSERT_EQ(graph_->RemoveFilter(&foreign), S_OK);
  // A count of zero shows that the graph, the menu state and the sheet have each let the filter
  // go.
  EXPECT_EQ(foreign.References(), 0u);
}

}  // namespace
}  // namespace zorvi::test
