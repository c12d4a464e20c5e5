#pragma once

#include <array>
#include <atomic>
#include <thread>

#include "framework/unique_resource.h"
#include "platform/platform.h"

// Watches calls on many threads at once: each thread takes a slot and marks the call it is in.
// A call that has not come back after the limit cannot be undone (the test would hang on its
// clean-up as well), so the watcher reports which call blocked and ends the process with exit
// code 3. The watcher thread ends when the watchdog is destroyed.
class CallWatchdog {
 public:
  static constexpr int kMaxSlots = 64;

  explicit CallWatchdog(DWORD limitMilliseconds);
  ~CallWatchdog();
  CallWatchdog(const CallWatchdog&) = delete;
  CallWatchdog& operator=(const CallWatchdog&) = delete;

  // A slot for one thread; -1 when all are taken (the thread's calls are then not watched).
  int TakeSlot();

  // Marks a call in a slot from construction to destruction.
  class [[nodiscard]] Watch {
   public:
    Watch(CallWatchdog& watchdog, int slot, const char* what) noexcept;
    ~Watch();
    Watch(const Watch&) = delete;
    Watch& operator=(const Watch&) = delete;

   private:
    CallWatchdog& watchdog;
    int slot;
  };

 private:
  struct Slot {
    std::atomic<ULONGLONG> since{0};  // GetTickCount64 at the call's start, 0 when idle
    std::atomic<const char*> what{nullptr};
  };

  void WatchLoop();

  const DWORD limit;
  std::array<Slot, kMaxSlots> slots;  // each written by its own thread, read by the watcher
  std::atomic<int> slotsTaken{0};
  UniqueHandle finished;  // manual reset, set by the destructor
  std::thread watcher;
};
