/*
 * Hooks the COM task allocator to count, fail and track blocks. PreAlloc decides whether an
 * allocation fails, PostAlloc watches what the counting thread received, and PreFree strikes
 * blocks off the outstanding set.
 */
#include "tests/support/task_memory_watch.h"

TaskMemoryWatch::TaskMemoryWatch() noexcept : registered(SUCCEEDED(CoRegisterMallocSpy(this))) {}

TaskMemoryWatch::~TaskMemoryWatch() {
  // Only a watch that got the slot gives it up; otherwise it would remove another spy.
  if (registered) CoRevokeMallocSpy();
}

void TaskMemoryWatch::Watch(const void* block) {
  if (block == nullptr) return;
  auto guard = lock.Lock();
  // A block watched twice counts once; an address reused after its free counts again.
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

void TaskMemoryWatch::FailNthOnThisThread(int nth) {
  auto guard = lock.Lock();
  countingThread = GetCurrentThreadId();
  counted = 0;
  failAt = nth;
  nthFailed = false;
}

int TaskMemoryWatch::CountedAllocations() const {
  auto guard = lock.Lock();
  return counted;
}

bool TaskMemoryWatch::NthFailed() const {
  auto guard = lock.Lock();
  return nthFailed;
}

// Returning 0 makes the platform's allocator give the caller null.
SIZE_T STDMETHODCALLTYPE TaskMemoryWatch::PreAlloc(SIZE_T bytes) {
  auto guard = lock.Lock();
  // The counter moves only on the counting thread. With nth 3, calls 1 and 2 pass this test, the
  // third fails and later ones pass again. A failure here does not use up one of failuresLeft.
  if (countingThread != 0 && countingThread == GetCurrentThreadId() && ++counted == failAt) {
    nthFailed = true;
    return 0;
  }
  if (failuresLeft > 0 && bytes == failingSize) {
    --failuresLeft;
    return 0;
  }
  return bytes;
}

void* STDMETHODCALLTYPE TaskMemoryWatch::PostAlloc(void* block) {
  bool counting = false;
  {
    auto guard = lock.Lock();
    counting = countingThread != 0 && countingThread == GetCurrentThreadId();
  }
  if (counting) Watch(block);
  return block;
}

void TaskMemoryWatch::Forget(const void* block) {
  if (block == nullptr) return;
  auto guard = lock.Lock();
  if (outstanding.erase(block) != 0) ++freed;
}

void* STDMETHODCALLTYPE TaskMemoryWatch::PreFree(void* block, BOOL /*spied*/) {
  // Done before the memory is released, while the address cannot yet belong to a new block.
  Forget(block);
  return block;
}

SIZE_T STDMETHODCALLTYPE TaskMemoryWatch::PreRealloc(void* block, SIZE_T bytes, void** newBlock,
                                                     BOOL /*spied*/) {
  *newBlock = block;
  // Reallocations pass through unchanged, neither counted nor made to fail.
  return bytes;
}
