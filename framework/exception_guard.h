// Where our C++ meets COM, DirectShow, a window procedure or a thread's entry,
// no exception may pass: the callers are C, or C++ of another runtime, and an
// exception that reaches them ends the player's process. These run an
// operation and turn what it throws into a result the caller can read.
#pragma once

#include <windows.h>

#include <new>
#include <stdexcept>
#include <utility>

namespace zorvi {

// Runs `operation` and returns what it returns; when it throws, returns
// `onFailure(hr)` instead, with E_OUTOFMEMORY for memory that ran out
// (std::bad_alloc, or std::length_error: a size no container holds) and
// E_FAIL for anything else. `onFailure` must not throw.
template <typename Operation, typename Fallback>
auto CallGuarded(Operation&& operation, Fallback&& onFailure) noexcept -> decltype(operation()) {
  try {
    return operation();
  } catch (const std::bad_alloc&) {
    return onFailure(E_OUTOFMEMORY);
  } catch (const std::length_error&) {
    return onFailure(E_OUTOFMEMORY);
  } catch (...) {
    return onFailure(E_FAIL);
  }
}

// Runs an operation that returns an HRESULT; one that throws gives the
// failing HRESULT of what it threw.
template <typename Operation>
HRESULT GuardResult(Operation&& operation) noexcept {
  return CallGuarded(std::forward<Operation>(operation), [](HRESULT hr) { return hr; });
}

// A new T, or null when memory runs out in its allocation or in its
// constructor (`new (std::nothrow)` covers only the former).
template <typename T, typename... Args>
T* NewOrNull(Args&&... args) noexcept {
  return CallGuarded([&] { return new T(std::forward<Args>(args)...); },
                     [](HRESULT) -> T* { return nullptr; });
}

}  // namespace zorvi
