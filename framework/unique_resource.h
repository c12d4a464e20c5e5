#pragma once

#include "platform/platform.h"

// One owner for every kind of platform resource (kernel and file handles, registry keys, task
// memory): the traits say what the invalid value is and how the resource is given back. The owner
// gives it back once, on every path.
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
  // For pointer-like values (task memory): the block's fields.
  Value operator->() const noexcept { return value; }
  explicit operator bool() const noexcept { return value != Traits::Invalid(); }
  // Gives up ownership without closing; the caller now owns the handle.
  [[nodiscard]] Value Detach() noexcept {
    const Value taken = value;
    value = Traits::Invalid();
    return taken;
  }
  // Closing what was held keeps the thread's last error, so that `owner.Reset(CreateFileW(...))`
  // followed by GetLastError() reports the failed open, not the close.
  void Reset(Value replacement = Traits::Invalid()) noexcept {
    if (value != Traits::Invalid()) {
      const DWORD lastError = GetLastError();
      Traits::Close(value);
      SetLastError(lastError);
    }
    value = replacement;
  }
  // For out-parameters: gives back what is held and returns the address to fill.
  Value* Put() noexcept {
    Reset();
    return &value;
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

// Registry keys: RegCreateKeyExW and RegOpenKeyExW leave the key null when they fail.
struct RegistryKeyTraits {
  using Value = HKEY;
  static HKEY Invalid() noexcept { return nullptr; }
  static void Close(HKEY key) noexcept { RegCloseKey(key); }
};

// Blocks from the COM task allocator (CoTaskMemAlloc), as interfaces hand them out.
template <class T>
struct TaskMemoryTraits {
  using Value = T*;
  static T* Invalid() noexcept { return nullptr; }
  static void Close(T* block) noexcept { CoTaskMemFree(block); }
};

using UniqueHandle = UniqueResource<KernelHandleTraits>;
using UniqueFileHandle = UniqueResource<FileHandleTraits>;
using RegistryKey = UniqueResource<RegistryKeyTraits>;
template <class T>
using TaskMemory = UniqueResource<TaskMemoryTraits<T>>;
