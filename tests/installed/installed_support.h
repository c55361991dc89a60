// What the tests of the installed plug-in share: the real films of the build
// tree, this test executable run again as a fresh player process, and the
// waits of a player.
#pragma once

#include <windows.h>
#include <strmif.h>

#include <ostream>
#include <string>
#include <vector>

#include "tools/graph_support/graph_listing.h"
#include "tests/support/installed_server.h"

namespace zorvi::test {

// One film of the build tree and the subtitle file beside it.
struct Film {
  const char* label;    // for test names: letters and digits only
  const wchar_t* file;  // name in the films directory
  const wchar_t* subtitle;
};

// For GoogleTest's messages about a parameter.
inline void PrintTo(const Film& film, std::ostream* out) { *out << film.label; }

// The two films that tests/films/make_films.sh makes.
const std::vector<Film>& Films();
std::wstring FilmPath(const wchar_t* file);

// Runs the GoogleTest `testName` of this executable in a process of its own
// (a disabled test: its suite is named DISABLED_...), with `film` in the
// environment variable ZORVI_FILM. True when it ran and passed; its output
// is echoed either way, with its summary lines defused so only this process
// can prove the run.
bool RunInFreshProcess(const char* testName, const std::wstring& film);
// The film handed to a test run by RunInFreshProcess; empty elsewhere.
std::wstring FilmOfThisProcess();

// Dispatches this thread's window messages for `milliseconds`, as a player's
// user-interface thread would while it waits.
void PumpMessagesFor(DWORD milliseconds);

// Runs the graph's events as a player does (pumping messages meanwhile) until
// the graph reports the end of playback, an abort, or `milliseconds` pass.
// The event code (EC_COMPLETE at the end), or 0 when nothing came in time.
long WaitForPlaybackEnd(IGraphBuilder* graph, DWORD milliseconds);

// A renderer of the given major type: a filter with no output pin that takes
// a connection of that type. Null if the graph has none.
const GraphFilter* FindRenderer(const GraphListing& listing, const GUID& majorType);

// Top-level windows of this process with the window class `className`.
std::vector<HWND> WindowsOfThisProcess(const wchar_t* className);

// The user's subtitle settings as they were, put back at the end of the
// scope: tests store a face there, as a user would on the options page.
class CRestoredUserSettings {
 public:
  CRestoredUserSettings();
  ~CRestoredUserSettings();
  CRestoredUserSettings(const CRestoredUserSettings&) = delete;
  CRestoredUserSettings& operator=(const CRestoredUserSettings&) = delete;

  // Stores `face` as the user's FontName.
  static void StoreFontName(const wchar_t* face);

 private:
  struct Value {
    std::wstring name;
    DWORD type;
    std::vector<BYTE> data;
  };
  bool existed_ = false;
  std::vector<Value> values_;
};

}  // namespace zorvi::test
