#pragma once

#include <cstddef>

#include "platform/platform.h"

// Holds one COM reference and gives it back when it goes out of scope or is replaced.
template <class Interface>
class ComPtr {
 public:
  ComPtr() noexcept = default;
  ComPtr(Interface* pointer) noexcept : pointer(pointer) {  // takes a new reference
    if (pointer != nullptr) pointer->AddRef();
  }
  ComPtr(const ComPtr& other) noexcept : ComPtr(other.pointer) {}
  ComPtr(ComPtr&& other) noexcept : pointer(other.Detach()) {}
  ~ComPtr() { Reset(); }
  ComPtr& operator=(ComPtr other) noexcept {
    Interface* old = pointer;
    pointer = other.Detach();
    if (old != nullptr) old->Release();
    return *this;
  }

  // Adopts a reference the caller already owns.
  static ComPtr Attach(Interface* owned) noexcept {
    ComPtr result;
    result.pointer = owned;
    return result;
  }
  Interface* Detach() noexcept {
    Interface* taken = pointer;
    pointer = nullptr;
    return taken;
  }
  void Reset() noexcept {
    Interface* old = pointer;
    pointer = nullptr;
    if (old != nullptr) old->Release();
  }
  // For out-parameters: releases what is held and returns the address to fill.
  Interface** Put() noexcept {
    Reset();
    return &pointer;
  }
  void** PutVoid() noexcept { return reinterpret_cast<void**>(Put()); }

  Interface* Get() const noexcept { return pointer; }
  Interface* operator->() const noexcept { return pointer; }
  explicit operator bool() const noexcept { return pointer != nullptr; }
  bool operator==(std::nullptr_t) const noexcept { return pointer == nullptr; }
  bool operator!=(std::nullptr_t) const noexcept { return pointer != nullptr; }

  template <class Other>
  HRESULT As(ComPtr<Other>* result) const noexcept {
    return pointer->QueryInterface(__uuidof(Other), result->PutVoid());
  }

 private:
  Interface* pointer = nullptr;
};
