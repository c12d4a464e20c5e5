#pragma once

#include <set>

#include "framework/com_object.h"
#include "framework/critical_section.h"

// Sees every CoTaskMemAlloc and CoTaskMemFree of the process while it lives (it registers
// itself as the COM malloc spy), so a test can tell whether blocks it handed to the code under
// test came back, and can make allocations of a given size fail. Blocks are watched one by
// one; the process has a single spy slot, so at most one watch may exist at a time. Any
// thread may allocate or free while it watches.
class TaskMemoryWatch : public OwnedComObject<TaskMemoryWatch, IMallocSpy> {
 public:
  TaskMemoryWatch() noexcept;
  ~TaskMemoryWatch() override;

  // Whether the platform took the spy; without it nothing is seen.
  bool Registered() const { return registered; }
  // Expects block (from CoTaskMemAlloc) to be freed later. Null is ignored.
  void Watch(const void* block);
  // Blocks watched so far, and how many of them have been freed since.
  int WatchedCount() const;
  int FreedCount() const;
  int OutstandingCount() const { return WatchedCount() - FreedCount(); }
  // The next count task-memory allocations of exactly bytes bytes return null.
  void FailAllocations(SIZE_T bytes, int count);
  // From now on the task-memory allocations made on the calling thread are counted: the nth
  // of them (from 1; below 1: none) returns null, and every block they return is watched, so
  // OutstandingCount shows what the code under test still holds. Other threads are not seen.
  void FailNthOnThisThread(int nth);
  // Allocations counted since FailNthOnThisThread, the failed one included; whether it came.
  int CountedAllocations() const;
  bool NthFailed() const;

  // IMallocSpy. The object is owned by the test; the platform's references do not keep it.
  SIZE_T STDMETHODCALLTYPE PreAlloc(SIZE_T bytes) override;
  void* STDMETHODCALLTYPE PostAlloc(void* block) override;
  void* STDMETHODCALLTYPE PreFree(void* block, BOOL spied) override;
  void STDMETHODCALLTYPE PostFree(BOOL /*spied*/) override {}
  SIZE_T STDMETHODCALLTYPE PreRealloc(void* block, SIZE_T bytes, void** newBlock,
                                      BOOL spied) override;
  void* STDMETHODCALLTYPE PostRealloc(void* block, BOOL /*spied*/) override { return block; }
  void* STDMETHODCALLTYPE PreGetSize(void* block, BOOL /*spied*/) override { return block; }
  SIZE_T STDMETHODCALLTYPE PostGetSize(SIZE_T bytes, BOOL /*spied*/) override { return bytes; }
  void* STDMETHODCALLTYPE PreDidAlloc(void* block, BOOL /*spied*/) override { return block; }
  int STDMETHODCALLTYPE PostDidAlloc(void* /*block*/, BOOL /*spied*/, int result) override {
    return result;
  }
  void STDMETHODCALLTYPE PreHeapMinimize() override {}
  void STDMETHODCALLTYPE PostHeapMinimize() override {}

 private:
  // Called from the spy hooks: no task-memory calls in here.
  void Forget(const void* block);

  bool registered = false;
  mutable CriticalSection lock;
  std::set<const void*> outstanding;  // guarded by lock
  int watched = 0;                    // guarded by lock
  int freed = 0;                      // guarded by lock
  SIZE_T failingSize = 0;             // guarded by lock
  int failuresLeft = 0;               // guarded by lock
  DWORD countingThread = 0;           // guarded by lock; 0 (no thread id) while none counts
  int counted = 0;                    // guarded by lock
  int failAt = 0;                     // guarded by lock
  bool nthFailed = false;             // guarded by lock
};
