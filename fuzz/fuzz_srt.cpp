// Bytes of a file, decoded and read as SubRip.
#include "fuzz/subtitle_fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  zorvi::fuzz::ParseAndCheck(data, size, zorvi::SubtitleFileKind::kSrt);
  return 0;
}
