#pragma once

// Makes the throwing heap allocations (plain new, std::make_unique, the standard containers and
// strings) of the thread that arms it fail with std::bad_alloc while it lives: every one, or
// only the n-th. The tool allocates only through those, so this reaches its real out-of-memory
// paths. This file's object replaces the global `operator new(size_t)` and its array form for
// the executables that link it (blocks come from malloc, which the runtime's operator delete
// frees); allocations of other threads (Wine's, gtest's) go on as usual. At most one fault may
// be armed at a time.
class ThrowingAllocationFault {
 public:
  // `nth` counts from 1; 0 fails every allocation.
  explicit ThrowingAllocationFault(int nth = 0) noexcept;
  ~ThrowingAllocationFault();
  ThrowingAllocationFault(const ThrowingAllocationFault&) = delete;
  ThrowingAllocationFault& operator=(const ThrowingAllocationFault&) = delete;

  // Allocations that failed since the fault was armed.
  int Failures() const noexcept;
};
