// The only door from the portable core to the operating system. Two
// implementations: win32/ (the product) and posix/ (native development build).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/text.h"

namespace zorvi::platform {

#if defined(_WIN32)
inline constexpr TextUnit kPathSeparator = L'\\';
#else
inline constexpr TextUnit kPathSeparator = u'/';
#endif

// A read-only view of a whole file's bytes, valid only inside the callback.
using FileBytesUse = std::function<void(const std::uint8_t* data, std::size_t size)>;

// Opens an existing file for reading (sharing reads only, so a file another
// program holds open for writing is refused), reads it whole into memory of
// its own with ordinary reads, a slice at a time, and passes the bytes to
// `use`. False, without calling `use`, when the file is missing, is a
// directory, is empty, is `sizeLimit` bytes or larger, or cannot be read to
// the size it had when opened: a file that shrinks meanwhile (truncated by
// another program, a share or drive that goes away) is a failed read, never a
// fault. Throws std::bad_alloc when there is no memory for its bytes.
bool ReadWholeFile(const Text& path, std::uint64_t sizeLimit, const FileBytesUse& use);

// The bytes ReadWholeFile reads at a time.
inline constexpr std::size_t kFileReadSliceBytes = std::size_t{4} << 20;

// The legacy ("ANSI") code page of the user; the value a caller passes to
// ConvertCodePage for it.
inline constexpr unsigned kLegacyCodePage = 0;

// The number of that code page (936 on a Simplified Chinese system); 0 when
// the platform does not tell.
unsigned LegacyCodePageNumber();

// Multibyte-to-UTF-16 conversion of the whole run; undecodable bytes become the
// replacement character and every converted character is kept. Measured
// first, so that the text has its exact length and no spare room.
Text ConvertCodePage(unsigned codePage, const std::uint8_t* data, std::size_t size);

// The same into `out`, whose storage is reused, converted in one pass into
// room for a unit per byte (no legacy code page makes more): for the slices of
// a load, which come one after another and are not kept.
void ConvertCodePageInto(unsigned codePage, const std::uint8_t* data, std::size_t size, Text& out);

// White space as the Win32 character-type query classes it (C1_SPACE).
bool IsSpace(TextUnit unit);

// The full path of `path`, resolved against the current directory, at any
// length. False when it cannot be resolved.
bool GetFullPath(const Text& path, Text& fullPath);

// Names of the non-directory entries of `directory` that begin with `prefix`
// and end with `suffix` (with anything or nothing between them), both compared
// without regard to case, sorted by name without regard to case.
std::vector<Text> ListFiles(const Text& directory, const Text& prefix, const Text& suffix);

// Lower-cases the text in place, as the user's locale does.
void LowerCase(Text& text);

// The user's default language identifier (2052 for Chinese, PRC).
std::uint16_t UserLanguageId();

// The face of the system's status-bar font, one GDI+ can draw with: an alias
// taken as its substitute, a face not installed given up for an installed
// common one. Empty where the system does not tell (natively, always).
Text StatusBarFace();

// The face GDI draws for `face`: the system's substitute for an alias such as
// "MS Shell Dlg", else `face` itself (natively, always `face`).
Text SubstitutedFace(const Text& face);

#if defined(_WIN32)
// The extended-length form ("\\?\C:\...", "\\?\UNC\server\...") of a path
// that reaches the old MAX_PATH limit, for Win32 file calls on systems without
// long-path support; other paths as they are. The file calls here use it.
Text LongPathForm(const Text& path);
#endif

#if !defined(_WIN32)
// File names here are bytes, normally UTF-8. A byte that is no part of a
// well-formed UTF-8 sequence becomes the lone low surrogate U+DC00 + byte (so
// U+DC80 to U+DCFF) in the text, and goes back as that byte: every name
// reaches the file system again exactly as it was given.
inline constexpr TextUnit kEscapedByteBase = 0xDC00;
Text PathFromNative(std::string_view bytes);
std::string NativePath(TextView path);

// The charset (an iconv name such as "GBK") that stands for the legacy code page.
void SetLegacyCharset(const char* charset);
// Overrides the language the user is taken to speak; 0 reads it from LANG again.
void SetUserLanguageId(std::uint16_t languageId);
#endif

}  // namespace zorvi::platform
