// zorvi_demo: plays a film the way a DirectShow player does, with Zorvi.dll
// registered, and shows what came of it: the graph the graph builder made,
// what our filter found, loaded and linked, and a still of the film at a
// subtitle's time with the overlay frame our filter streamed then, blended as
// the renderer's mixer blends it. It registers nothing itself.
#include <windows.h>

#include <cstdio>
#include <optional>
#include <string>

#include "filter/subtitle_control.h"
#include "platform/utf8.h"
#include "render/win32/settings_store.h"
#include "subtitle/subtitle_list.h"
#include "tools/graph_support/graph_listing.h"
#include "tools/graph_support/graph_util.h"
#include "tools/demo/demo_player.h"
#include "tools/demo/film_still.h"
#include "tools/demo/filter_report.h"
#include "tools/preview/picture_file.h"
#include "tools/preview/preview_options.h"

namespace zorvi {
namespace {

// REFERENCE_TIME counts units of 100 ns, so 1 ms is 10000 of them: a still at 13500 ms is looked
// up at 135,000,000.
constexpr REFERENCE_TIME kUnitsPerMs = 10000;
// How far past the still's time the film plays, so both streams are there.
constexpr REFERENCE_TIME kPlayPastStill = 300 * kUnitsPerMs;
// Real time, counted by PlayUntil from the moment the graph runs. The message in RunDemo spells
// out the same 30 s, so change both together.
constexpr DWORD kPlayTimeoutMs = 30000;

// An empty film or stillPath means the argument was not given. The optional fields keep "not
// given" apart from a real value, so --at 0 is a request for the very start and not the default.
struct DemoOptions {
  Text film;
  Text stillPath;
  std::optional<Text> filmFramePath;  // the bare frame, for comparison
  std::optional<std::uint32_t> atMs;
  std::optional<Text> fontName;
};

constexpr char kUsage[] =
    "usage: zorvi_demo FILM -o STILL.png [--film-frame FRAME.png] [--at TIME] [--font FACE]\n"
    "  plays FILM in a filter graph with the registered Zorvi filter and writes the still\n"
    "  at TIME (default: the middle of the first subtitle) with the subtitle blended in;\n"
    "  --font stores the face in the user's subtitle settings first\n";

// Returns the status so that a caller can print and leave in one statement. BuildGraph uses it for
// the message alone and reports failure through its empty result.
int Fail(const std::string& message, int status = 1) {
  std::fprintf(stderr, "zorvi_demo: %s\n", message.c_str());
  return status;
}

std::string Utf8(TextView text) { return TextToUtf8(text); }

// Expects `error` to be empty on entry, because the result is simply whether it still is at the
// end. An option given twice keeps its last value, while a second film is refused.
bool ParseArguments(int argc, wchar_t** argv, DemoOptions& options, std::string& error) {
  for (int i = 1; i < argc; ++i) {
    const std::wstring argument = argv[i];
    // An option that comes last has no value, so it matches no option branch. Its leading '-' then
    // keeps it from being taken as the film, and it ends as an unexpected argument.
    const bool hasValue = i + 1 < argc;
    if (argument == L"-o" && hasValue) {
      options.stillPath = argv[++i];
    } else if (argument == L"--film-frame" && hasValue) {
      options.filmFramePath = argv[++i];
    } else if (argument == L"--font" && hasValue) {
      options.fontName = argv[++i];
    } else if (argument == L"--at" && hasValue) {
      std::uint32_t at = 0;
      if (!ParseTimeMs(argv[++i], at)) {
        // The index already moved on to the value in the condition above, so this quotes the bad
        // time and not "--at".
        error = "bad time '" + Utf8(argv[i]) + "'";
        return false;
      }
      options.atMs = at;
    } else if (options.film.empty() && !argument.empty() && argument[0] != L'-') {
      options.film = argument;
    } else {
      error = "unexpected argument '" + Utf8(argument) + "'";
      return false;
    }
  }
  if (options.film.empty() || options.stillPath.empty()) error = "a film and -o are needed";
  return error.empty();
}

// What a user does once on the options page: the face is kept with the
// other settings in the user's registry.
void StoreFontName(const Text& face) {
  // The stored settings are loaded over the defaults before the face is changed, because
  // SaveSettings is handed the whole structure: without the load, the user's other choices would
  // be replaced by defaults.
  SubtitleSettings settings;
  InitSettings(settings);
  LoadSettings(settings);
  SetFontName(settings, face);
  SaveSettings(settings);
  std::printf("stored the face \"%s\" in HKCU\\%s\\Options\n", Utf8(face).c_str(),
              Utf8(SettingsKeyBase()).c_str());
}

std::string EntryText(const SubtitleEntry& entry) {
  std::string text = Utf8(entry.text);
  // The search resumes where the last break was replaced. The inserted " / " holds no line break,
  // so the loop ends: "a\nb" is cut at 1 and becomes "a / b".
  for (std::size_t at = text.find('\n'); at != std::string::npos; at = text.find('\n', at))
    text.replace(at, 1, " / ");
  return FormatTimeMs(entry.start) + "-" + FormatTimeMs(entry.end) + " \"" + text + "\"";
}

// The still's time: the one asked for, else the middle of the first entry of
// the file the filter loaded. Prints the entry due then.
std::optional<std::uint32_t> StillTime(const DemoOptions& options, const FilterReport& report) {
  // The list stays empty when the filter loaded no file. That is fatal only without --at, since a
  // time that was asked for needs no entry to derive it from.
  SubtitleList list;
  if (!report.subtitleFile.empty()) list.LoadFile(report.subtitleFile);
  if (!options.atMs && list.Count() == 0) return std::nullopt;
  // Half the length is added to the start, so an entry from 12000 to 15000 gives 12000 + 1500 =
  // 13500.
  const std::uint32_t at =
      options.atMs ? *options.atMs
                   : list.Entry(0).start + (list.Entry(0).end - list.Entry(0).start) / 2;
  const EntryMatch match = list.FindEntryAt(at, 0);
  // The index counts from 0 and is negative when nothing is due; the printed number counts from 1,
  // so index 0 reads "subtitle #1".
  const std::string due = match.index >= 0 ? "subtitle #" + std::to_string(match.index + 1) + " " +
                                                 EntryText(list.Entry(match.index))
                                           : "no subtitle of the file is due then";
  std::printf("still at %s: %s\n", FormatTimeMs(at).c_str(), due.c_str());
  return at;
}

// Finds the overlay pin by the name the report took from the graph listing. Pin 0 carries the
// video, so the search starts at 1; -1 means no pin matched.
int OverlayPinOf(test::CTestVideoRenderer& renderer, const FilterReport& report) {
  for (int i = 1; i < renderer.GetPinCount(); ++i) {
    if (renderer.GetPin(i)->Name() == report.outputPeerPin) return i;
  }
  return -1;
}

// Whole milliseconds only, the rest is cut off: 417083 units print as 41 ms.
std::string Seconds(REFERENCE_TIME time) {
  return FormatTimeMs(static_cast<std::uint32_t>(time / kUnitsPerMs));
}

void PrintStill(const FilmStill& still) {
  std::printf("  video frame from %s, %dx%d\n", Seconds(still.videoStart).c_str(), still.width,
              still.height);
  std::printf("  overlay frame %s-%s (%s)", Seconds(still.overlayStart).c_str(),
              Seconds(still.overlayStop).c_str(), still.overlayIsAyuv ? "AYUV" : "ARGB32");
  if (still.bounds.Empty()) {
    std::printf(", transparent\n");
    return;
  }
  std::printf(", subtitle at (%d,%d)-(%d,%d), opacity up to %d\n", still.bounds.left,
              still.bounds.top, still.bounds.right, still.bounds.bottom, still.bounds.maxOpacity);
}

int WriteStill(const DemoOptions& options, test::CTestVideoRenderer& renderer, int overlayPin,
               std::uint32_t atMs) {
  std::printf("played: %zu video frames, %zu overlay frames\n", renderer.Samples(0).size(),
              renderer.Samples(overlayPin).size());
  FilmStill still;
  std::string error;
  // The product is formed in 64 bits because kUnitsPerMs is a REFERENCE_TIME; in 32 bits it would
  // wrap after about seven minutes of film.
  if (!MakeFilmStill(renderer, overlayPin, atMs * kUnitsPerMs, still, error))
    return Fail("no still: " + error);
  PrintStill(still);
  if (options.filmFramePath &&
      !SavePng(*options.filmFramePath, still.width, still.height, still.film))
    return Fail("cannot write " + Utf8(*options.filmFramePath));
  if (!SavePng(options.stillPath, still.width, still.height, still.blended))
    return Fail("cannot write " + Utf8(options.stillPath));
  std::printf("wrote %s\n", Utf8(options.stillPath).c_str());
  if (options.filmFramePath)
    std::printf("wrote %s (the film frame alone)\n", Utf8(*options.filmFramePath).c_str());
  // A transparent overlay counts as failure, but only after the pictures are written, so they can
  // still be looked at.
  return still.bounds.Empty() ? Fail("the overlay frame at that time shows no subtitle") : 0;
}

// Everything up to the link: the graph, and what our filter made of it.
std::optional<FilterReport> BuildGraph(const DemoOptions& options, CDemoPlayer& player) {
  const HRESULT opened = player.Open(options.film);
  std::printf("RenderFile(%s): %s\n", Utf8(options.film).c_str(), HresultText(opened).c_str());
  // Only real failures stop here. VFW_S_PARTIAL_RENDER is a success code, so a film with one
  // stream left unrendered goes on.
  if (FAILED(opened)) return std::nullopt;
  // The graph must be paused before it is listed: the filter links to the renderer during the
  // pause, and an earlier listing would show no overlay connection for OverlayPinOf to find.
  const HRESULT paused = player.Pause();
  if (FAILED(paused)) {
    Fail("the graph does not pause: " + HresultText(paused));
    return std::nullopt;
  }
  const test::GraphListing listing = test::ReadGraph(player.Graph());
  std::printf("the graph, paused:\n%s", listing.Utf8().c_str());
  const auto ours = listing.FiltersOf(CLSID_ZorviFilter);
  if (ours.empty()) {
    Fail("Zorvi Filter is not in the graph: is Zorvi.dll registered?");
    return std::nullopt;
  }
  FilterReport report = ReadFilterReport(ours.front()->filter.Get(), listing);
  std::printf("Zorvi Filter:\n%s", FilterReportText(report).c_str());
  return report;
}

int RunDemo(const DemoOptions& options) {
  // Done before the graph is built, so the face is already in the registry when the filter is
  // created.
  if (options.fontName) StoreFontName(*options.fontName);
  CDemoPlayer player;
  const std::optional<FilterReport> report = BuildGraph(options, player);
  if (!report) return 1;
  // The pin and the still's time are settled before playing, so a missing link or subtitle file is
  // reported at once and not after the film has run.
  const int overlayPin = OverlayPinOf(*player.Renderer(), *report);
  if (overlayPin < 0) return Fail("Subtitle Output is not connected to the renderer model");
  const std::optional<std::uint32_t> at = StillTime(options, *report);
  if (!at) return Fail("no subtitle file was loaded and no --at given");
  // For a still at 13500 ms this plays to 138,000,000 units. The end of the film also counts as
  // reached, so a still close to the end is made from the last samples received.
  if (!player.PlayUntil(*at * kUnitsPerMs + kPlayPastStill, kPlayTimeoutMs))
    return Fail("the film did not reach the still's time within 30 s");
  return WriteStill(options, *player.Renderer(), overlayPin, *at);
}

}  // namespace
}  // namespace zorvi

int wmain(int argc, wchar_t** argv) {
  zorvi::DemoOptions options;
  std::string error;
  // Recognised only as the sole argument; next to others, ParseArguments rejects it as unexpected.
  if (argc == 2 && std::wstring(argv[1]) == L"--help") {
    std::fputs(zorvi::kUsage, stdout);
    return 0;
  }
  // Status 2 marks a wrong command line, 1 a demo that failed.
  if (!zorvi::ParseArguments(argc, argv, options, error))
    return zorvi::Fail(error + "\n" + zorvi::kUsage, 2);
  // A player's user-interface thread: our filter's tray window lives on it.
  const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  const int status = zorvi::RunDemo(options);
  // RunDemo has returned by now, so its player has stopped the graph and released its COM
  // pointers, which must happen before COM is closed. A failed CoInitializeEx must not be
  // balanced, while S_FALSE must, hence SUCCEEDED.
  if (SUCCEEDED(com)) CoUninitialize();
  return status;
}
