#include "subtitle/subtitle_discovery.h"

#include "platform/platform.h"
#include "subtitle/subtitle_formats.h"

namespace zorvi {
namespace {

constexpr std::uint16_t kChineseSimplifiedId = 0x0804;
constexpr std::uint16_t kChineseTraditionalId = 0x7C04;

}  // namespace

int FindSubtitleFiles(const Text& mediaPath, std::vector<Text>& found) {
  Text fullPath;
  if (!platform::GetFullPath(mediaPath, fullPath)) return 0;
  const std::size_t separator = fullPath.rfind(platform::kPathSeparator);
  Text directory;
  Text name = fullPath;
  if (separator != Text::npos) {
    // A file in the root keeps the root ("/") as its directory.
    directory = fullPath.substr(0, separator == 0 ? 1 : separator);
    name = fullPath.substr(separator + 1);
  }
  const std::size_t dot = name.rfind(u'.');
  const Text baseName = dot == Text::npos ? name : name.substr(0, dot);

  Text prefix = directory;
  if (!prefix.empty() && prefix.back() != platform::kPathSeparator)
    prefix += platform::kPathSeparator;
  int appended = 0;
  for (const SubtitleFormat& format : SubtitleFormats()) {
    for (TextView extension : format.extensions) {
      for (const Text& match : platform::ListFiles(directory, baseName, Text(extension))) {
        found.push_back(prefix + match);
        ++appended;
      }
    }
  }
  return appended;
}

TextView LanguageTag(std::uint16_t languageId) {
  if (languageId == kChineseSimplifiedId) return ZT("chs");
  if (languageId == kChineseTraditionalId) return ZT("cht");
  return TextView();
}

int PickPreferredSubtitle(const std::vector<Text>& found, TextView tag) {
  if (tag.empty()) return 0;
  for (std::size_t i = 0; i < found.size(); ++i) {
    const std::size_t separator = found[i].rfind(platform::kPathSeparator);
    Text name = separator == Text::npos ? found[i] : found[i].substr(separator + 1);
    platform::LowerCase(name);
    if (name.find(tag) != Text::npos) return static_cast<int>(i);
  }
  return 0;
}

int PickUsersSubtitle(const std::vector<Text>& found) {
  return PickPreferredSubtitle(found, LanguageTag(platform::UserLanguageId()));
}

}  // namespace zorvi
