// Bytes of a file, decoded as a file is (GBK as the legacy code page) and
// read as SubStation Alpha, within the bounds of memory and entries its size allows.
#include "fuzz/subtitle_fuzz_check.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  zorvi::fuzz::InitializeReaderTarget();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  zorvi::fuzz::ParseAndCheck(data, size, zorvi::SubtitleFileKind::kSsa);
  return 0;
}
