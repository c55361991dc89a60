// The preview tool's command line from arbitrary bytes: NUL bytes separate the
// arguments, every two bytes make one UTF-16 unit.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "tools/preview/preview_options.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::vector<zorvi::Text> arguments(1);
  for (std::size_t i = 0; i + 1 < size; i += 2) {
    const auto unit = static_cast<zorvi::TextUnit>(data[i] | data[i + 1] << 8);
    if (unit == 0)
      arguments.emplace_back();
    else
      arguments.back() += unit;
  }
  zorvi::PreviewOptions options;
  std::string error;
  if (zorvi::ParsePreviewArguments(arguments, options, error)) {
    if (!options.showHelp &&
        (options.outputPath.empty() || options.videoWidth < 2 || options.videoHeight < 2 ||
         options.videoWidth > 8192 || options.videoHeight > 8192))
      __builtin_trap();
  } else if (error.empty() || error.find('\n') != std::string::npos) {
    __builtin_trap();  // a failure always says what, on one line
  }
  (void)zorvi::PrintableOf(arguments.front());
  return 0;
}
