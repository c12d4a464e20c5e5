#include "tests/tools/support/throwing_allocation_fault.h"

#include <atomic>
#include <cstdlib>
#include <new>

#include "platform/platform.h"

namespace {

// The thread whose allocations fail; 0 (never a thread id) while nothing is armed.
std::atomic<DWORD> armedThread{0};
// Written by the arming thread before armedThread is set, then used only on that thread.
int failAt = 0;
int attempts = 0;
int failures = 0;

// Called for every throwing allocation of the process: no allocation in here.
bool ShouldFail() noexcept {
  if (armedThread.load() != GetCurrentThreadId()) return false;
  ++attempts;
  if (failAt != 0 && attempts != failAt) return false;
  ++failures;
  return true;
}

void* Allocate(std::size_t size) {
  if (ShouldFail()) throw std::bad_alloc();
  void* block = std::malloc(size != 0 ? size : 1);
  if (block == nullptr) throw std::bad_alloc();
  return block;
}

}  // namespace

ThrowingAllocationFault::ThrowingAllocationFault(int nth) noexcept {
  failAt = nth > 0 ? nth : 0;
  attempts = 0;
  failures = 0;
  armedThread.store(GetCurrentThreadId());
}

ThrowingAllocationFault::~ThrowingAllocationFault() { armedThread.store(0); }

int ThrowingAllocationFault::Failures() const noexcept { return failures; }

void* operator new(std::size_t size) { return Allocate(size); }
void* operator new[](std::size_t size) { return Allocate(size); }
