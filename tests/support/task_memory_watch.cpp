#include "tests/support/task_memory_watch.h"

TaskMemoryWatch::TaskMemoryWatch() noexcept
    : registered(SUCCEEDED(CoRegisterMallocSpy(this))) {}

TaskMemoryWatch::~TaskMemoryWatch() {
  if (registered) CoRevokeMallocSpy();
}

void TaskMemoryWatch::Watch(const void* block) {
  if (block == nullptr) return;
  auto guard = lock.Lock();
  if (outstanding.insert(block).second) ++watched;
}

int TaskMemoryWatch::WatchedCount() const {
  auto guard = lock.Lock();
  return watched;
}

int TaskMemoryWatch::FreedCount() const {
  auto guard = lock.Lock();
  return freed;
}

void TaskMemoryWatch::FailAllocations(SIZE_T bytes, int count) {
  auto guard = lock.Lock();
  failingSize = bytes;
  failuresLeft = count;
}

// Returning 0 makes the platform's allocator give the caller null.
SIZE_T STDMETHODCALLTYPE TaskMemoryWatch::PreAlloc(SIZE_T bytes) {
  auto guard = lock.Lock();
  if (failuresLeft > 0 && bytes == failingSize) {
    --failuresLeft;
    return 0;
  }
  return bytes;
}

void TaskMemoryWatch::Forget(const void* block) {
  if (block == nullptr) return;
  auto guard = lock.Lock();
  if (outstanding.erase(block) != 0) ++freed;
}

HRESULT STDMETHODCALLTYPE TaskMemoryWatch::QueryInterface(REFIID iid, void** out) {
  if (out == nullptr) return E_POINTER;
  if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IMallocSpy)) {
    *out = static_cast<IMallocSpy*>(this);
    return S_OK;
  }
  *out = nullptr;
  return E_NOINTERFACE;
}

void* STDMETHODCALLTYPE TaskMemoryWatch::PreFree(void* block, BOOL /*spied*/) {
  Forget(block);
  return block;
}

SIZE_T STDMETHODCALLTYPE TaskMemoryWatch::PreRealloc(void* block, SIZE_T bytes, void** newBlock,
                                                     BOOL /*spied*/) {
  *newBlock = block;
  return bytes;
}
