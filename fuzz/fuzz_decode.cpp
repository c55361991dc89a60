// Bytes of a whole file through the decoding chain, and the UTF-8 decoder
// against its output contract.
#include <cstdlib>
#include <memory>

#include "platform/platform.h"
#include "subtitle/text_decoding.h"

using namespace zorvi;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  platform::SetLegacyCharset("GBK");  // a multibyte code page exercises more
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Text text;
  DecodeSubtitleBytes(data, size, text);
  if (text.size() > 2 * size + 1) std::abort();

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
