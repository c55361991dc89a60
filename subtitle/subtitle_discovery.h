// Finds the subtitle files beside a media file and picks the one in the
// user's Chinese variant.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/text.h"

namespace zorvi {

// The open dialog's filter text; discovery lists the same kinds it offers.
inline constexpr TextUnit kSubtitleFileFilter[] = ZT("字幕文件|*.srt;*.ssa;*.ass|所有文件|*.*||");

// The file patterns of a dialog filter text: the second '|' field split at ';'
// ("*.srt", "*.ssa", "*.ass" for kSubtitleFileFilter).
std::vector<Text> SubtitlePatterns(TextView filter);

// Appends the full paths of the files beside `mediaPath` whose names begin with
// its base name and end with a subtitle extension: all .srt, then .ssa, then
// .ass, each group by name. Returns how many it appended; 0 when the path
// cannot be resolved.
int FindSubtitleFiles(const Text& mediaPath, std::vector<Text>& found);

// "chs" for 2052 (Chinese, PRC), "cht" for 31748 (Chinese, traditional); empty
// for any other language id.
TextView LanguageTag(std::uint16_t languageId);

// The index of the first file whose name, lower-cased, contains `tag`; 0 when
// none does or the tag is empty.
int PickPreferredSubtitle(const std::vector<Text>& found, TextView tag);

// The file the filter loads of those found: the first in the user's Chinese
// variant (the user's default language), else the first.
int PickUsersSubtitle(const std::vector<Text>& found);

}  // namespace zorvi
