// Pictures in files, through GDI+: the background a preview is drawn over,
// and the PNG it is written to. Pixels are B, G, R, A, rows top first.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/text.h"
#include "tools/preview/picture_header.h"

namespace zorvi {

enum class PictureCheck { kAccepted, kUnreadable, kTooLarge };

// What the file's header claims, read without decoding: unreadable for a file
// that is missing or not a PNG, JPEG, BMP, GIF or TIFF, too large for a claim
// beyond the limits of picture_header.h.
PictureCheck CheckPictureFile(const Text& path, PictureSize& claimed);

// The image in the file stretched to width x height; false, before anything
// is decoded, unless CheckPictureFile accepts it.
bool LoadPicture(const Text& path, int width, int height, std::vector<std::uint8_t>& pixels);

bool SavePng(const Text& path, int width, int height, const std::vector<std::uint8_t>& pixels);

}  // namespace zorvi
