#include "tests/support/allocation_fault.h"

#include <atomic>
#include <cstdlib>
#include <new>

#include "platform/platform.h"

namespace {

// The thread whose allocations are counted; 0 (never a thread id) while nothing is armed.
std::atomic<DWORD> armedThread{0};
// Written by the arming thread before armedThread is set and read or changed only on that
// thread afterwards, so they need no lock.
int failAt = 0;  // FailNth's n; 0 fails every allocation
int attempts = 0;
int failures = 0;
std::size_t lastFailedSize = 0;

void Arm(int nth) noexcept {
  failAt = nth;
  attempts = 0;
  failures = 0;
  lastFailedSize = 0;
  armedThread.store(GetCurrentThreadId());
}

// Called for every nothrow allocation of the process: no allocation in here.
bool ShouldFail(std::size_t size) noexcept {
  if (armedThread.load() != GetCurrentThreadId()) return false;
  ++attempts;
  if (failAt != 0 && attempts != failAt) return false;
  ++failures;
  lastFailedSize = size;
  return true;
}

void* Allocate(std::size_t size) noexcept {
  if (ShouldFail(size)) return nullptr;
  return std::malloc(size != 0 ? size : 1);
}

}  // namespace

AllocationFault::AllocationFault(FailNth which) noexcept { Arm(which.n > 0 ? which.n : -1); }

AllocationFault::AllocationFault(FailAll) noexcept { Arm(0); }

AllocationFault::~AllocationFault() { armedThread.store(0); }

int AllocationFault::Attempts() const noexcept { return attempts; }

int AllocationFault::Failures() const noexcept { return failures; }

std::size_t AllocationFault::LastFailedSize() const noexcept { return lastFailedSize; }

// The replacements. The runtime's operator delete (all forms) frees with free(), which is what
// these blocks need, so the deletes are not replaced.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return Allocate(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return Allocate(size); }
