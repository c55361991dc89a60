// Bytes of a file, decoded and read as SubStation Alpha.
#include "fuzz/subtitle_fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  zorvi::fuzz::ParseAndCheck(data, size, zorvi::SubtitleFileKind::kSsa);
  return 0;
}
