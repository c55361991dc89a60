// Finds the subtitle files beside a media file and picks the one in the
// user's Chinese variant.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/text.h"

namespace zorvi {

// Appends the full paths of the files beside `mediaPath` whose names begin with
// its base name and end with a subtitle extension, extension by extension in
// the order of the formats table (.srt, .ssa, .ass), each group by name. Returns how many it
// appended; 0 when the path cannot be resolved.
int FindSubtitleFiles(const Text& mediaPath, std::vector<Text>& found);

// "chs" for the Chinese language ids that write Simplified characters (PRC,
// Singapore), "cht" for those that write Traditional ones (Taiwan, Hong Kong,
// Macau, the neutral Traditional id); empty for any other language id.
TextView LanguageTag(std::uint16_t languageId);

// The index of the first file whose name, lower-cased, contains `tag`; 0 when
// none does or the tag is empty.
int PickPreferredSubtitle(const std::vector<Text>& found, TextView tag);

// The file the filter loads of those found: the first in the user's Chinese
// variant (the user's default language), else the first.
int PickUsersSubtitle(const std::vector<Text>& found);

}  // namespace zorvi
