#pragma once

#include <cstdint>
#include <deque>
#include <vector>

#include "framework/critical_section.h"
#include "tools/dvcapture/capture_platform.h"

// Hands delivered frames from the filter's worker thread (inside the grabber's callback) to the
// thread that writes the output, so that file writing never holds up delivery. Buffers are
// recycled: once the queue has grown to the writer's lag, no frame allocates.
class FrameQueue {
 public:
  FrameQueue() { InitializeConditionVariable(&readyChanged); }
  FrameQueue(const FrameQueue&) = delete;
  FrameQueue& operator=(const FrameQueue&) = delete;

  // Worker thread: copies `bytes` bytes of `data` to the back of the queue.
  void Push(const BYTE* data, uint32_t bytes);
  // Writer thread: waits up to `timeoutMs` for a frame and swaps it into `frame` (whose old
  // storage is kept for reuse). Returns false when none came.
  bool Pop(std::vector<BYTE>* frame, DWORD timeoutMs);
  // Waits up to `timeoutMs` until a frame is queued, without taking it; whether one is.
  bool WaitForFrame(DWORD timeoutMs);
  // Frames waiting.
  size_t Size();
  // No more frames will come: once the queue is empty, Pop and WaitForFrame return false at
  // once instead of waiting. Any thread.
  void Close();
  bool Closed();

 private:
  CriticalSection lock;
  // Signalled when a frame is queued while a thread sleeps on it, and at Close; waited on under
  // lock.
  CONDITION_VARIABLE readyChanged;
  std::deque<std::vector<BYTE>> ready;   // guarded by lock
  std::vector<std::vector<BYTE>> spare;  // guarded by lock
  bool closed = false;                   // guarded by lock
  int sleepers = 0;                      // guarded by lock: threads asleep on readyChanged
};
