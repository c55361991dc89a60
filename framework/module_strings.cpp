#include "framework/module_strings.h"

#include <array>

#include "framework/code_module.h"

namespace zorvi {

HINSTANCE ModuleInstance() { return CodeModule(); }

Text LoadModuleString(UINT id, HINSTANCE module) {
  // With a buffer size of 0 LoadStringW hands out the resource's own text,
  // which is not terminated, so no length limit applies.
  const wchar_t* resource = nullptr;
  const int length = LoadStringW(module, id, reinterpret_cast<LPWSTR>(&resource), 0);
  if (length <= 0 || resource == nullptr) return Text();
  return Text(resource, static_cast<std::size_t>(length));
}

Text FormatMessageText(const Text& pattern, const std::vector<Text>& inserts) {
  // FormatMessageW reads as many arguments as the pattern names (up to %99),
  // so the array always has all of them; the ones not given are empty.
  std::array<DWORD_PTR, 99> arguments;
  arguments.fill(reinterpret_cast<DWORD_PTR>(L""));
  for (std::size_t i = 0; i < inserts.size() && i < arguments.size(); ++i)
    arguments[i] = reinterpret_cast<DWORD_PTR>(inserts[i].c_str());
  wchar_t* buffer = nullptr;
  const DWORD length = FormatMessageW(
      FORMAT_MESSAGE_FROM_STRING | FORMAT_MESSAGE_ARGUMENT_ARRAY | FORMAT_MESSAGE_ALLOCATE_BUFFER,
      pattern.c_str(), 0, 0, reinterpret_cast<LPWSTR>(&buffer), 0,
      reinterpret_cast<va_list*>(arguments.data()));
  Text result;
  if (length > 0 && buffer != nullptr) result.assign(buffer, length);
  if (buffer != nullptr) LocalFree(buffer);
  return result;
}

}  // namespace zorvi
