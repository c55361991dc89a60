/*
 * Runs a single test again in a child process, and gives tests that play films what they need to
 * drive a graph and look into it. RunInFreshProcess passes the film's path in an environment
 * variable, and FilmOfThisProcess reads it in the child. WaitForPlaybackEnd keeps the thread's
 * messages moving while it polls for events. CRestoredUserSettings saves the user's option values
 * when constructed and writes them back when destroyed, so it has to exist before anything changes
 * them.
 */
#include "tests/installed/installed_support.h"

#include <control.h>
#include <evcode.h>

#include <cstdio>
#include <cstdlib>

#include "tests/support/test_files.h"

namespace zorvi::test {
namespace {

constexpr wchar_t kFilmVariable[] = L"ZORVI_FILM";

std::wstring Wide(const char* utf8) {
  const Text text = T(utf8);
  return std::wstring(text.begin(), text.end());
}

// Echoes a child's output line by line, marked as the child's, with the
// summary words changed so that they cannot pass for this process's own.
void EchoChildOutput(const std::string& output) {
  std::string line;
  for (std::size_t start = 0; start < output.size();) {
    // A last line without a newline runs to the end of the text.
    std::size_t end = output.find('\n', start);
    if (end == std::string::npos) end = output.size();
    line = output.substr(start, end - start);
    for (const char* word : {"PASSED", "FAILED"}) {
      // The new word is as long as the old one, and being lower case it no longer matches, so the
      // search ends.
      for (std::size_t at; (at = line.find(word)) != std::string::npos;)
        line.replace(at, 6, word[0] == 'P' ? "passed" : "failed");
    }
    std::printf("  child| %s\n", line.c_str());
    start = end + 1;
  }
  std::fflush(stdout);
}

bool HasOutputPin(IBaseFilter* filter) {
  Microsoft::WRL::ComPtr<IEnumPins> pins;
  if (FAILED(filter->EnumPins(&pins)) || !pins) return false;
  Microsoft::WRL::ComPtr<IPin> pin;
  while (pins->Next(1, pin.ReleaseAndGetAddressOf(), nullptr) == S_OK) {
    PIN_DIRECTION direction;
    if (SUCCEEDED(pin->QueryDirection(&direction)) && direction == PINDIR_OUTPUT) return true;
  }
  return false;
}

}  // namespace

const std::vector<Film>& Films() {
  static const std::vector<Film> films = {
      {"MjpegPcmAvi", L"lantern_walk.avi", L"lantern_walk.chs.srt"},
      {"H264AacMatroska", L"river_ferry.mkv", L"river_ferry.chs.srt"},
  };
  return films;
}

std::wstring FilmPath(const wchar_t* file) { return Wide(ZORVI_FILMS_DIR) + L"\\" + file; }

bool RunInFreshProcess(const char* testName, const std::wstring& film) {
  wchar_t self[MAX_PATH];
  GetModuleFileNameW(nullptr, self, MAX_PATH);
  // The child inherits the environment, so this has to be set before it starts. It is cleared
  // afterwards so that this process doesn't look like a child itself.
  SetEnvironmentVariableW(kFilmVariable, film.c_str());
  const std::wstring commandLine = L"\"" + std::wstring(self) + L"\" --gtest_filter=" +
                                   Wide(testName) + L" --gtest_also_run_disabled_tests";
  std::string output;
  const DWORD exitCode = RunProgram(commandLine, &output);
  SetEnvironmentVariableW(kFilmVariable, nullptr);
  EchoChildOutput(output);
  // An exit code of 0 can also come from a filter that matches no test, so the summary must say
  // that one test passed.
  return exitCode == 0 && output.find("[  PASSED  ] 1 test.") != std::string::npos;
}

std::wstring FilmOfThisProcess() {
  wchar_t film[MAX_PATH] = L"";
  const DWORD length = GetEnvironmentVariableW(kFilmVariable, film, MAX_PATH);
  // No variable gives length 0, and a path too long for the buffer gives at least MAX_PATH; both
  // lead to an empty string.
  return length > 0 && length < MAX_PATH ? film : L"";
}

void PumpMessagesFor(DWORD milliseconds) {
  const DWORD start = GetTickCount();
  // Unsigned subtraction stays right when the tick count wraps: from 0xFFFFFFF0 to 0x10 is 32 ms.
  for (DWORD elapsed = 0; elapsed < milliseconds; elapsed = GetTickCount() - start) {
    MsgWaitForMultipleObjects(0, nullptr, FALSE, milliseconds - elapsed, QS_ALLINPUT);
    MSG message;
    // Empties the queue each time, because the wait wakes only for input that is new since the
    // last look.
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
  }
}

// Returns the event code that ended playback, or 0 if the time runs out or the graph has no event
// interface.
long WaitForPlaybackEnd(IGraphBuilder* graph, DWORD milliseconds) {
  Microsoft::WRL::ComPtr<IMediaEvent> events;
  if (FAILED(
          graph->QueryInterface(IID_IMediaEvent, reinterpret_cast<void**>(events.GetAddressOf()))))
    return 0;
  const DWORD start = GetTickCount();
  while (GetTickCount() - start < milliseconds) {
    long code = 0;
    LONG_PTR first = 0;
    LONG_PTR second = 0;
    while (events->GetEvent(&code, &first, &second, 0) == S_OK) {
      // Each event taken must be freed, as its parameters may own memory; the code stays usable
      // afterwards.
      events->FreeEventParams(code, first, second);
      if (code == EC_COMPLETE || code == EC_ERRORABORT || code == EC_USERABORT) return code;
    }
    PumpMessagesFor(50);
  }
  return 0;
}

const GraphFilter* FindRenderer(const GraphListing& listing, const GUID& majorType) {
  for (const GraphConnection& connection : listing.connections) {
    if (!IsEqualGUID(connection.majorType, majorType)) continue;
    // A decoder also receives this major type but passes data on, so a filter with an output pin
    // is not the renderer.
    if (HasOutputPin(connection.toFilter.Get())) continue;
    if (const GraphFilter* renderer = listing.Find(connection.toFilter.Get())) return renderer;
  }
  return nullptr;
}

std::vector<HWND> WindowsOfThisProcess(const wchar_t* className) {
  std::vector<HWND> found;
  // Passing the last window found continues the search behind it among the top-level windows.
  for (HWND window = nullptr;
       (window = FindWindowExW(nullptr, window, className, nullptr)) != nullptr;) {
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    if (process == GetCurrentProcessId()) found.push_back(window);
  }
  return found;
}

}  // namespace zorvi::test

namespace zorvi::test {
namespace {

constexpr wchar_t kOptionsKey[] = L"Software\\Brenwick\\Zorvi\\Options";

}  // namespace

CRestoredUserSettings::CRestoredUserSettings() {
  HKEY key = nullptr;
  // Remembered so that the destructor can tell a missing key from an empty one.
  existed_ = RegOpenKeyExW(HKEY_CURRENT_USER, kOptionsKey, 0, KEY_READ, &key) == ERROR_SUCCESS;
  if (!existed_) return;
  wchar_t name[256];
  BYTE data[1024];
  for (DWORD i = 0;; ++i) {
    // Set anew on each pass, because RegEnumValueW overwrites the sizes with those of the value it
    // read.
    DWORD nameLength = 256, size = sizeof(data), type = 0;
    if (RegEnumValueW(key, i, name, &nameLength, nullptr, &type, data, &size) != ERROR_SUCCESS)
      break;
    values_.push_back({name, type, std::vector<BYTE>(data, data + size)});
  }
  RegCloseKey(key);
}

CRestoredUserSettings::~CRestoredUserSettings() {
  // Deleting first also removes values that were added since the constructor ran.
  RegDeleteTreeW(HKEY_CURRENT_USER, kOptionsKey);
  if (!existed_) {
    // Only keys left empty go.
    RegDeleteKeyW(HKEY_CURRENT_USER, L"Software\\Brenwick\\Zorvi");
    RegDeleteKeyW(HKEY_CURRENT_USER, L"Software\\Brenwick");
    return;
  }
  for (const Value& value : values_) {
    RegSetKeyValueW(HKEY_CURRENT_USER, kOptionsKey, value.name.c_str(), value.type,
                    value.data.data(), static_cast<DWORD>(value.data.size()));
  }
}

void CRestoredUserSettings::StoreFontName(const wchar_t* face) {
  // The size is in bytes and includes the closing null: three letters take (3 + 1) * 2 = 8.
  RegSetKeyValueW(HKEY_CURRENT_USER, kOptionsKey, L"FontName", REG_SZ, face,
                  static_cast<DWORD>((wcslen(face) + 1) * sizeof(wchar_t)));
}

}  // namespace zorvi::test
