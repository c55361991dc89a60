/*
 * Finds the module holding this code by the function's own address, adding no reference to free.
 */
#include "framework/code_module.h"

namespace zorvi {

HINSTANCE CodeModule() {
  HMODULE module = nullptr;
  GetModuleHandleExW(
      GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
      reinterpret_cast<LPCWSTR>(&CodeModule), &module);
  return module;
}

}  // namespace zorvi
