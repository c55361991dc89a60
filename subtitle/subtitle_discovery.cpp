#include "subtitle/subtitle_discovery.h"

#include "platform/platform.h"
#include "subtitle/subtitle_formats.h"

namespace zorvi {
namespace {

// The Chinese variant each Chinese language id writes. Taiwan, Hong Kong and
// Macau write Traditional characters and Singapore Simplified; 0x7C04 is the
// neutral Traditional id no user has as a default, kept for those who set it.
struct LanguageTagRow {
  std::uint16_t languageId;
  const TextUnit* tag;
};
constexpr LanguageTagRow kLanguageTags[] = {
    {0x0804, ZT("chs")},  // People's Republic of China
    {0x1004, ZT("chs")},  // Singapore
    {0x0404, ZT("cht")},  // Taiwan
    {0x0C04, ZT("cht")},  // Hong Kong SAR
    {0x1404, ZT("cht")},  // Macau SAR
    {0x7C04, ZT("cht")},  // Chinese (Traditional), neutral
};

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
  for (const LanguageTagRow& row : kLanguageTags)
    if (row.languageId == languageId) return TextView(row.tag);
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
