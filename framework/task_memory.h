/*
 * Frees its block on destruction, on move assignment and in Put; Release instead hands the block
 * to the caller, who must then free it.
 */
#pragma once

#include "platform/platform.h"

// Owns a block from the COM task allocator (CoTaskMemAlloc) until it is freed or handed on.
template <class T>
class TaskMemory {
 public:
  TaskMemory() noexcept = default;
  explicit TaskMemory(T* block) noexcept : block(block) {}
  static TaskMemory Allocate(size_t bytes) noexcept {
    return TaskMemory(static_cast<T*>(CoTaskMemAlloc(bytes)));
  }
  ~TaskMemory() { CoTaskMemFree(block); }
  TaskMemory(TaskMemory&& other) noexcept : block(other.Release()) {}
  TaskMemory& operator=(TaskMemory&& other) noexcept {
    // Without this test a self-move would free the block and then store its dangling address
    // again.
    if (this != &other) {
      CoTaskMemFree(block);
      block = other.Release();
    }
    return *this;
  }
  TaskMemory(const TaskMemory&) = delete;
  TaskMemory& operator=(const TaskMemory&) = delete;

  T* Get() const noexcept { return block; }
  T* operator->() const noexcept { return block; }
  explicit operator bool() const noexcept { return block != nullptr; }
  T* Release() noexcept {
    T* taken = block;
    block = nullptr;
    return taken;
  }
  // Frees the old block first, because the callee overwrites the address. If the callee writes
  // nothing, the owner stays empty.
  T** Put() noexcept {
    CoTaskMemFree(block);
    block = nullptr;
    return &block;
  }

 private:
  T* block = nullptr;
};
