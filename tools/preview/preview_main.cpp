// zorvi_preview: draws the subtitles due at a given time over a picture, the
// way the filter would show them (stacked, each at its place and with its
// fade), and writes the result as a PNG.
#include <windows.h>

#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

#include "render/overlay_composer.h"
#include "render/win32/settings_store.h"
#include "render/win32/subtitle_renderer.h"
#include "subtitle/subtitle_presenter.h"
#include "tools/preview/frame_blend.h"
#include "tools/preview/picture_file.h"
#include "tools/preview/preview_options.h"

namespace zorvi {
namespace {

int Fail(const std::string& message, int status = 1) {
  std::fprintf(stderr, "zorvi_preview: %s\n", message.c_str());
  return status;
}

std::string Quoted(const Text& text) { return "'" + PrintableOf(text) + "'"; }

// The first few characters of an entry, on one line.
std::string Snippet(const SubtitleEntry& entry) {
  // Newlines turn into spaces here because PrintableOf would make them question marks. The dots
  // appear only from 17 units on.
  Text text = entry.text.substr(0, 16);
  for (TextUnit& unit : text)
    if (unit == '\n') unit = ' ';
  return PrintableOf(text) + (entry.text.size() > 16 ? "..." : "");
}

std::string Describe(const SubtitleList& list, int index) {
  // Indexes count from 0 but the numbers shown from 1, so index 0 is printed as "#1".
  const SubtitleEntry& entry = list.Entry(index);
  return "#" + std::to_string(index + 1) + " " + FormatTimeMs(entry.start) + "-" +
         FormatTimeMs(entry.end) + " \"" + Snippet(entry) + "\"";
}

// The entries just before and just after a time at which nothing is due.
std::string NearestEntries(const SubtitleList& list, std::uint32_t time) {
  // The scan stops at the first later start, so it relies on entries ordered by start. With starts
  // 1000, 5000 and 9000 and a time of 6000, `before` ends at index 1 and `after` at 2; -1 means
  // there is none on that side.
  int before = -1, after = -1;
  for (int i = 0; i < list.Count(); ++i) {
    if (list.Entry(i).start <= time) before = i;
    if (list.Entry(i).start > time) {
      after = i;
      break;
    }
  }
  std::string nearest;
  if (before >= 0) nearest += "before: " + Describe(list, before);
  if (after >= 0)
    nearest += (nearest.empty() ? "" : "; ") + std::string("after: ") + Describe(list, after);
  return nearest;
}

void ApplyOverrides(const PreviewOptions& options, SubtitleSettings& settings) {
  // Only options given on the command line are set; the other fields keep their stored values.
  if (options.fontName) SetFontName(settings, *options.fontName);
  if (options.fontHeight) settings.FontHeight = *options.fontHeight;
  if (options.textColor) settings.TextColor = *options.textColor;
  if (options.textStyle) settings.TextStyle = *options.textStyle;
  if (options.alpha) settings.Alpha = *options.alpha;
  if (options.position) settings.Position = *options.position;
  if (options.margin) settings.Margin = *options.margin;
}

std::vector<std::uint8_t> SolidPicture(int width, int height, std::uint32_t colour) {
  std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width) * height * 4);
  for (std::size_t i = 0; i < pixels.size(); i += 4) {
    // `colour` has red in its low byte, as ParseColour makes it, while a pixel starts with blue,
    // so the high byte goes first: #303840 arrives as 0x403830 and is stored as 40 38 30 FF.
    pixels[i] = static_cast<std::uint8_t>(colour >> 16);
    pixels[i + 1] = static_cast<std::uint8_t>(colour >> 8);
    pixels[i + 2] = static_cast<std::uint8_t>(colour);
    pixels[i + 3] = 255;
  }
  return pixels;
}

const char* FadeName(FadeState fade) {
  return fade == kFadeIn ? ", fading in" : fade == kFadeOut ? ", fading out" : "";
}

// The index of an entry of the track, for its number.
int IndexOf(const SubtitleList& list, const SubtitleEntry* entry) {
  // Compares addresses, not contents, so entries with equal text and times keep their own numbers.
  // The pointer has to come from this same list.
  for (int i = 0; i < list.Count(); ++i)
    if (&list.Entry(i) == entry) return i;
  return -1;
}

// The PNG is written as the last step, so a failure in an earlier one leaves the output file
// untouched.
int RunPreview(const PreviewOptions& options) {
  // Tested apart from loading, so that a missing file gets a different message from one without
  // usable entries.
  if (GetFileAttributesW(options.subtitlePath.c_str()) == INVALID_FILE_ATTRIBUTES)
    return Fail("no such file: " + Quoted(options.subtitlePath));
  CSubtitlePresenter presenter;
  if (presenter.LoadFile(options.subtitlePath) == 0)
    return Fail("no subtitle entries could be read from " + Quoted(options.subtitlePath));

  SubtitleSettings settings = StoredSettings();
  ApplyOverrides(options, settings);
  CSubtitleRenderer renderer(settings);
  const int width = options.videoWidth;
  const int height = options.videoHeight;

  // What the output pin would show at this time.
  std::unique_lock lock(presenter.Lock());
  // `list` and the entry pointers in `due` refer to the presenter's own track, so the lock is held
  // until the layers are composed and described.
  const SubtitleList& list = presenter.Track();
  std::vector<PresentedEntry> due;
  // Uses the settings after the overrides, so --opacity also counts in the fade.
  presenter.FindDueAt(options.timeMs, FadeRules{settings.FadeMode, settings.Alpha}, due);
  if (due.empty())
    return Fail("no subtitle is due at " + FormatTimeMs(options.timeMs) + " (" +
                NearestEntries(list, options.timeMs) + ")");
  // Keeps the order of `due`: further down, View(i) is paired with the opacity and place of
  // due[i].
  std::vector<const SubtitleEntry*> entries;
  for (const PresentedEntry& shown : due) entries.push_back(shown.entry);
  if (!renderer.DrawEntries(width, height, entries.data(), entries.size()))
    return Fail("cannot create the subtitle image");

  // The largest size ParseVideoSize takes, 8192 x 8192, needs 268435456 bytes, which fits the
  // 32-bit `long` of Windows. Widening `width` alone would not help there.
  const long frameSize = static_cast<long>(width) * height * 4;
  std::vector<std::uint8_t> frame(static_cast<std::size_t>(frameSize));
  std::vector<OverlayLayer> layers;
  std::string shown;
  for (std::size_t i = 0; i < due.size(); ++i) {
    const SubtitleEntry& entry = *due[i].entry;
    layers.push_back({renderer.View(i), due[i].opacity, PlaceOf(entry)});
    shown += (i == 0 ? "" : "; ") + Describe(list, IndexOf(list, &entry)) + " at " +
             FormatTimeMs(options.timeMs) + ", opacity " + std::to_string(due[i].opacity) +
             FadeName(due[i].fade);
  }
  CBufferRectCache cache;
  ComposeLayers(frame.data(), frameSize, width, height, true, layers.data(), layers.size(), true,
                cache);
  // From here on only `frame` and the text in `shown` are used, and neither points into the track.
  lock.unlock();

  std::vector<std::uint8_t> picture;
  if (options.backgroundPath) {
    PictureSize claimed;
    // LoadPicture makes the same check but answers only false; asking first lets the message name
    // the claimed size and the limits. An unreadable file falls through to the general message
    // below.
    if (CheckPictureFile(*options.backgroundPath, claimed) == PictureCheck::kTooLarge)
      return Fail("the picture " + Quoted(*options.backgroundPath) + " claims " +
                  std::to_string(claimed.width) + " x " + std::to_string(claimed.height) +
                  " pixels; at most " + std::to_string(kMaxPictureSide) + " on a side and " +
                  std::to_string(kMaxPicturePixels) + " in all are read");
    if (!LoadPicture(*options.backgroundPath, width, height, picture))
      return Fail("cannot read the picture " + Quoted(*options.backgroundPath));
  } else {
    picture = SolidPicture(width, height, options.backgroundColour);
  }
  // The composed frame has packed rows, hence a stride of width * 4, and is read as AYUV.
  BlendOverlayFrame(frame.data(), std::ptrdiff_t{width} * 4, width, height, true, picture.data());
  if (!SavePng(options.outputPath, width, height, picture))
    return Fail("cannot write " + Quoted(options.outputPath));

  std::printf("wrote %s: %s\n", PrintableOf(options.outputPath).c_str(), shown.c_str());
  return 0;
}

}  // namespace
}  // namespace zorvi

int wmain(int argc, wchar_t** argv) {
  // Leaves out the program name. With argc 0 the range is empty instead of starting beyond its
  // end.
  std::vector<zorvi::Text> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
  zorvi::PreviewOptions options;
  std::string error;
  if (!zorvi::ParsePreviewArguments(arguments, options, error))
    return zorvi::Fail(error + " (zorvi_preview --help for usage)", 2);
  // Parsing succeeds for --help even without a file or a time, so this has to come before
  // RunPreview, which needs both.
  if (options.showHelp) {
    std::fputs(zorvi::PreviewUsage().c_str(), stdout);
    return 0;
  }
  return zorvi::RunPreview(options);
}
