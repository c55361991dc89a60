// An owning COM interface pointer: one reference, released on every path.
#pragma once

#include <unknwn.h>

#include <utility>

namespace zorvi {

template <class T>
class CComPtr {
 public:
  CComPtr() = default;
  // Takes a reference of its own.
  explicit CComPtr(T* pointer) : pointer_(pointer) {
    if (pointer_) pointer_->AddRef();
  }
  CComPtr(const CComPtr& other) : CComPtr(other.pointer_) {}
  CComPtr(CComPtr&& other) noexcept : pointer_(std::exchange(other.pointer_, nullptr)) {}
  ~CComPtr() { Reset(); }
  CComPtr& operator=(CComPtr other) noexcept {
    std::swap(pointer_, other.pointer_);
    return *this;
  }

  // Takes over the reference the caller holds.
  static CComPtr Adopt(T* pointer) {
    CComPtr result;
    result.pointer_ = pointer;
    return result;
  }

  // The interface `riid` of `unknown`, or an empty pointer.
  static CComPtr Query(IUnknown* unknown, REFIID riid) {
    CComPtr result;
    if (unknown) unknown->QueryInterface(riid, reinterpret_cast<void**>(result.Receive()));
    return result;
  }

  T* Get() const { return pointer_; }
  T* operator->() const { return pointer_; }
  explicit operator bool() const { return pointer_ != nullptr; }
  // For out parameters that hand over a reference; drops the one held.
  T** Receive() {
    Reset();
    return &pointer_;
  }
  // Hands the reference to the caller.
  T* Detach() { return std::exchange(pointer_, nullptr); }
  void Reset() {
    if (T* pointer = std::exchange(pointer_, nullptr)) pointer->Release();
  }

 private:
  T* pointer_ = nullptr;
};

}  // namespace zorvi
