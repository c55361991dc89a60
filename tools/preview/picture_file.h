// Pictures in files, through GDI+: the background a preview is drawn over,
// and the PNG it is written to. Pixels are B, G, R, A, rows top first.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/text.h"

namespace zorvi {

// The image in the file (any format GDI+ decodes) stretched to width x height.
bool LoadPicture(const Text& path, int width, int height, std::vector<std::uint8_t>& pixels);

bool SavePng(const Text& path, int width, int height, const std::vector<std::uint8_t>& pixels);

}  // namespace zorvi
