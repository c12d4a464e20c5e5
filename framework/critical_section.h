#pragma once

#include "framework/scoped_lock.h"

// Owns a Win32 critical section for the lifetime of the object.
class CriticalSection {
 public:
  CriticalSection() noexcept { InitializeCriticalSection(&section); }
  ~CriticalSection() { DeleteCriticalSection(&section); }
  CriticalSection(const CriticalSection&) = delete;
  CriticalSection& operator=(const CriticalSection&) = delete;

  [[nodiscard]] ScopedLock Lock() noexcept { return ScopedLock(&section); }
  CRITICAL_SECTION* Native() noexcept { return &section; }

 private:
  CRITICAL_SECTION section;
};
