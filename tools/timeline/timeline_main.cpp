// zorvi_timeline: prints what each subtitle file shows when and where, as the
// filter would load it; with --at T, every entry on screen at T.
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "platform/text.h"
#include "platform/utf8.h"
#include "subtitle/due_entries.h"
#include "subtitle/subtitle_list.h"
#include "subtitle/text_decoding.h"
#include "tools/preview/preview_options.h"

#if defined(_WIN32)
#include <windows.h>
#endif

namespace zorvi {
namespace {

// UTF-8 for the terminal; line breaks of an entry become " / ", and a stray
// control character must not garble the terminal.
std::string Printable(TextView text) {
  Text shown;
  for (TextUnit unit : text) {
    if (unit == u'\n') {
      shown += ZT(" / ");
    } else {
      shown += unit < 0x20 && unit != u'\t' ? static_cast<TextUnit>(0xFFFD) : unit;
    }
  }
  return TextToUtf8(shown);
}

std::string FormatTime(std::uint32_t ms) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%02u:%02u:%02u.%03u", ms / 3600000u, ms / 60000u % 60u,
                ms / 1000u % 60u, ms % 1000u);
  return buffer;
}

// "top left" and the like for a keypad alignment, empty for the settings' place.
std::string PlaceName(std::uint8_t alignment) {
  if (alignment < 1 || alignment > 9) return "";
  static const char* const kRows[] = {"bottom", "middle", "top"};
  static const char* const kColumns[] = {"left", "centre", "right"};
  return std::string(kRows[(alignment - 1) / 3]) + " " + kColumns[(alignment - 1) % 3];
}

// "[#RRGGBB bold italic top centre margin 50/1000] " for an entry with a look
// or a place of its own.
std::string FormatLook(const SubtitleEntry& entry) {
  std::string look;
  const auto add = [&look](const std::string& item) {
    if (!item.empty()) look += (look.empty() ? "" : " ") + item;
  };
  if (entry.colour != kNoColour) {
    char buffer[16];
    const auto bgr = static_cast<std::uint32_t>(entry.colour);
    std::snprintf(buffer, sizeof buffer, "#%02X%02X%02X", bgr & 0xFF, (bgr >> 8) & 0xFF,
                  (bgr >> 16) & 0xFF);
    add(buffer);
  }
  if (entry.bold) add("bold");
  if (entry.italic) add("italic");
  add(PlaceName(entry.alignment));
  if (entry.marginV != kMarginFromSettings)
    add("margin " + std::to_string(entry.marginV) + "/1000");
  return look.empty() ? look : "[" + look + "] ";
}

std::string EntryLine(const SubtitleEntry& entry) {
  return FormatTime(entry.start) + " --> " + FormatTime(entry.end) + "  " + FormatLook(entry) +
         Printable(entry.text) + "\n";
}

std::string KindName(SubtitleFileKind kind) {
  if (kind == SubtitleFileKind::kOther) return "other, read as SubRip";
  return FormatOfKind(kind).name;
}

void Print(const std::string& text, std::FILE* stream) {
  std::fwrite(text.data(), 1, text.size(), stream);
}

// Returns false when the file gives no entry. With `at`, only the entries on
// screen then (fades aside), in the order they stack.
bool PrintTimeline(const Text& path, bool first, std::optional<std::uint32_t> at) {
  const std::string name = Printable(path);
  SubtitleList list;
  Text text;
  const int count = ReadSubtitleText(path, text) ? list.ParseText(text, KindFromPath(path)) : 0;
  if (count == 0) {
    Print("zorvi_timeline: " + name + ": no subtitle entries (missing, unreadable or not a " +
              "subtitle file)\n",
          stderr);
    return false;
  }
  std::string out = first ? "" : "\n";
  out += name + ": " + KindName(KindFromPath(path)) + ", " + std::to_string(count) +
         (count == 1 ? " entry" : " entries");
  if (at) {
    std::vector<DueEntry> due;
    FindDueEntries(list, *at, 0, due);
    out += ", " + std::to_string(due.size()) + " on screen at " + FormatTime(*at) + "\n";
    for (const DueEntry& shown : due) out += EntryLine(*shown.entry);
  } else {
    out += "\n";
    for (int i = 0; i < count; ++i) out += EntryLine(list.Entry(i));
  }
  Print(out, stdout);
  return true;
}

int Usage() {
  Print(
      "usage: zorvi_timeline [--at TIME] <subtitle files...>\n"
      "  --at TIME  only what is on screen then (90, 1:30, 0:01:30.5, 1500ms)\n",
      stderr);
  return 2;
}

int Run(int argc, const Text* paths) {
  std::optional<std::uint32_t> at;
  if (argc >= 1 && paths[0] == ZT("--at")) {
    std::uint32_t ms = 0;
    if (argc < 2 || !ParseTimeMs(paths[1], ms)) {
      Print("zorvi_timeline: --at wants a time such as 90, 1:30 or 1500ms\n", stderr);
      return 2;
    }
    at = ms;
    paths += 2;
    argc -= 2;
  }
  if (argc < 1) return Usage();
  bool allRead = true;
  bool first = true;
  for (int i = 0; i < argc; ++i) {
    if (PrintTimeline(paths[i], first, at))
      first = false;
    else
      allRead = false;
  }
  std::fflush(stdout);
  return allRead ? 0 : 1;
}

}  // namespace
}  // namespace zorvi

#if defined(_WIN32)
int wmain(int argc, wchar_t** argv) {
  SetConsoleOutputCP(CP_UTF8);
  std::vector<zorvi::Text> paths(argv + 1, argv + argc);
  return zorvi::Run(argc - 1, paths.data());
}
#else
int main(int argc, char** argv) {
  // A name that is not UTF-8 still names exactly the file given.
  std::vector<zorvi::Text> paths;
  for (int i = 1; i < argc; ++i) paths.push_back(zorvi::platform::PathFromNative(argv[i]));
  return zorvi::Run(argc - 1, paths.data());
}
#endif
