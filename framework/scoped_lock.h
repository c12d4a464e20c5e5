#pragma once

#include "platform/platform.h"

// Holds a critical section from construction to the end of the scope, so that every path,
// early returns included, leaves it. Re-entrant like the critical section itself.
class [[nodiscard]] ScopedLock {
 public:
  explicit ScopedLock(CRITICAL_SECTION* section) noexcept : section(section) {
    EnterCriticalSection(section);
  }
  ~ScopedLock() { LeaveCriticalSection(section); }
  ScopedLock(const ScopedLock&) = delete;
  ScopedLock& operator=(const ScopedLock&) = delete;

 private:
  CRITICAL_SECTION* section;
};
