#include "subtitle/subtitle_discovery.h"

#include "platform/platform.h"
#include "subtitle/text_decoding.h"

namespace zorvi {
namespace {

constexpr std::uint16_t kChineseSimplifiedId = 0x0804;
constexpr std::uint16_t kChineseTraditionalId = 0x7C04;

std::vector<Text> Split(TextView text, TextUnit separator) {
  std::vector<Text> fields;
  SplitFields(text.data(), text.data() + text.size(), separator, 0, false, fields);
  return fields;
}

// What a pattern such as "*.srt" asks the name to end with.
Text SuffixOf(const Text& pattern) {
  const std::size_t first = pattern.find_first_not_of(u'*');
  return first == Text::npos ? Text() : pattern.substr(first);
}

}  // namespace

std::vector<Text> SubtitlePatterns(TextView filter) {
  std::vector<Text> fields = Split(filter, u'|');
  if (fields.size() >= 2) return Split(fields[1], u';');
  return fields;
}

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
  for (const Text& pattern : SubtitlePatterns(kSubtitleFileFilter)) {
    for (const Text& match : platform::ListFiles(directory, baseName, SuffixOf(pattern))) {
      found.push_back(prefix + match);
      ++appended;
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
