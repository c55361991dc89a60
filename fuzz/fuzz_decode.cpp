// Bytes of a whole file through the decoding chain, and the UTF-8 decoder
// against its output contract. The text is allocated at its exact length, and
// decoding takes no more heap than that text: no worst-case buffer, no second
// copy when the legacy code page takes over.
#include <algorithm>
#include <cstdlib>
#include <memory>

#include "fuzz/heap_peak.h"
#include "platform/platform.h"
#include "subtitle/text_decoding.h"

using namespace zorvi;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  platform::SetLegacyCharset("GBK");  // a multibyte code page exercises more
  fuzz::CHeapPeak::Install();
  const std::uint8_t warm[] = {0xC4, 0xE3};  // the converter's first use allocates for good
  platform::ConvertCodePage(platform::kLegacyCodePage, warm, sizeof warm);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Text text;
  {
    const fuzz::CHeapPeak peak;
    DecodeSubtitleBytes(data, size, text);
    // The text itself, plus what the converter needs for a call.
    if (peak.Bytes() > (text.capacity() + 1) * sizeof(TextUnit) + 64 * 1024) std::abort();
  }
  // No byte makes more than one unit, and the text holds no spare room.
  if (text.size() > size) std::abort();
  if (text.capacity() > std::max<std::size_t>(text.size(), 15)) std::abort();

  // Exactly as many units as bytes: the decoder must never write more.
  std::unique_ptr<TextUnit[]> out(new TextUnit[size + 1]);
  const std::ptrdiff_t written = DecodeUtf8(data, size, out.get());
  if (written != kInvalidUtf8 && (written < 0 || static_cast<std::size_t>(written) > size))
    std::abort();
  const Text keptBeforeError = Utf8ToText(data, size);
  if (keptBeforeError.size() > size) std::abort();
  if (written != kInvalidUtf8 &&
      keptBeforeError != Text(out.get(), static_cast<std::size_t>(written)))
    std::abort();

  const Text converted = CodePageToText(data, size, platform::kLegacyCodePage);
  if (size > 0 && data[0] == 0 && !converted.empty()) std::abort();
  return 0;
}
