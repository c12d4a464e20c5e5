#pragma once

#include "platform/platform.h"

// Owns a kernel handle (event, thread, ...) and closes it once.
class UniqueHandle {
 public:
  UniqueHandle() noexcept = default;
  explicit UniqueHandle(HANDLE handle) noexcept : handle(handle) {}
  ~UniqueHandle() { Reset(); }
  UniqueHandle(UniqueHandle&& other) noexcept : handle(other.Release()) {}
  UniqueHandle& operator=(UniqueHandle&& other) noexcept {
    if (this != &other) Reset(other.Release());
    return *this;
  }
  UniqueHandle(const UniqueHandle&) = delete;
  UniqueHandle& operator=(const UniqueHandle&) = delete;

  HANDLE Get() const noexcept { return handle; }
  explicit operator bool() const noexcept { return handle != nullptr; }
  HANDLE Release() noexcept {
    HANDLE taken = handle;
    handle = nullptr;
    return taken;
  }
  void Reset(HANDLE replacement = nullptr) noexcept {
    if (handle != nullptr) CloseHandle(handle);
    handle = replacement;
  }

 private:
  HANDLE handle = nullptr;
};
