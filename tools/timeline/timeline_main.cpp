// zorvi_timeline: prints what each subtitle file shows when, as the filter
// would load it.
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "platform/text.h"
#include "platform/utf8.h"
#include "subtitle/subtitle_list.h"
#include "subtitle/text_decoding.h"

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

// "[#RRGGBB bold italic] " for an entry with a look of its own.
std::string FormatLook(const SubtitleEntry& entry) {
  std::string look;
  if (entry.colour != kNoColour) {
    char buffer[16];
    const auto bgr = static_cast<std::uint32_t>(entry.colour);
    std::snprintf(buffer, sizeof buffer, "#%02X%02X%02X", bgr & 0xFF, (bgr >> 8) & 0xFF,
                  (bgr >> 16) & 0xFF);
    look += buffer;
  }
  if (entry.bold) look += look.empty() ? "bold" : " bold";
  if (entry.italic) look += look.empty() ? "italic" : " italic";
  return look.empty() ? look : "[" + look + "] ";
}

std::string KindName(SubtitleFileKind kind) {
  if (kind == SubtitleFileKind::kOther) return "other, read as SubRip";
  return FormatOfKind(kind).name;
}

void Print(const std::string& text, std::FILE* stream) {
  std::fwrite(text.data(), 1, text.size(), stream);
}

// Returns false when the file gives no entry.
bool PrintTimeline(const Text& path, bool first) {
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
         (count == 1 ? " entry\n" : " entries\n");
  for (int i = 0; i < count; ++i) {
    const SubtitleEntry& entry = list.Entry(i);
    out += FormatTime(entry.start) + " --> " + FormatTime(entry.end) + "  " + FormatLook(entry) +
           Printable(entry.text) + "\n";
  }
  Print(out, stdout);
  return true;
}

int Run(int argc, const Text* paths) {
  if (argc < 1) {
    Print("usage: zorvi_timeline <subtitle files...>\n", stderr);
    return 2;
  }
  bool allRead = true;
  bool first = true;
  for (int i = 0; i < argc; ++i) {
    if (PrintTimeline(paths[i], first))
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
