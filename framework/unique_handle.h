#pragma once

#include "platform/platform.h"

// One owner for every kind of platform handle: the traits say what the invalid value is and how
// the handle is given back. The owner closes the handle once, on every path.
template <class Traits>
class UniqueResource {
 public:
  using Value = typename Traits::Value;

  UniqueResource() noexcept = default;
  explicit UniqueResource(Value value) noexcept : value(value) {}
  ~UniqueResource() { Reset(); }
  UniqueResource(UniqueResource&& other) noexcept : value(other.Detach()) {}
  UniqueResource& operator=(UniqueResource&& other) noexcept {
    if (this != &other) Reset(other.Detach());
    return *this;
  }
  UniqueResource(const UniqueResource&) = delete;
  UniqueResource& operator=(const UniqueResource&) = delete;

  Value Get() const noexcept { return value; }
  explicit operator bool() const noexcept { return value != Traits::Invalid(); }
  // Gives up ownership without closing; the caller now owns the handle.
  [[nodiscard]] Value Detach() noexcept {
    const Value taken = value;
    value = Traits::Invalid();
    return taken;
  }
  void Reset(Value replacement = Traits::Invalid()) noexcept {
    if (value != Traits::Invalid()) Traits::Close(value);
    value = replacement;
  }

 private:
  Value value = Traits::Invalid();
};

// Events, threads, mutexes: CreateEvent and friends answer null on failure.
struct KernelHandleTraits {
  using Value = HANDLE;
  static HANDLE Invalid() noexcept { return nullptr; }
  static void Close(HANDLE handle) noexcept { CloseHandle(handle); }
};

// Files: CreateFileW answers INVALID_HANDLE_VALUE on failure, so a failed open is simply an
// empty owner and needs no fixing up at the call site.
struct FileHandleTraits {
  using Value = HANDLE;
  static HANDLE Invalid() noexcept { return INVALID_HANDLE_VALUE; }
  static void Close(HANDLE handle) noexcept { CloseHandle(handle); }
};

using UniqueHandle = UniqueResource<KernelHandleTraits>;
using UniqueFileHandle = UniqueResource<FileHandleTraits>;
