/*
 * Passes frames between two threads through a locked deque, with emptied buffers travelling back
 * through a pool. Push takes a buffer from the pool, fills it and queues it; Pop swaps it out and
 * returns the caller's previous storage.
 */
#include "tools/dvcapture/frame_queue.h"

#include <cstring>

#include "tools/dvcapture/timed_wait.h"

void FrameQueue::Push(const BYTE* data, uint32_t bytes) {
  std::vector<BYTE> buffer;
  {
    auto held = lock.Lock();
    if (!spare.empty()) {
      buffer.swap(spare.back());
      spare.pop_back();
    }
  }
  buffer.resize(bytes);  // allocates only while the pool grows
  // Copied outside the lock, so that a large frame does not hold up a thread in Pop.
  if (bytes != 0) std::memcpy(buffer.data(), data, bytes);
  bool anyone = false;
  {
    auto held = lock.Lock();
    ready.push_back(std::move(buffer));
    // Read under the lock: a thread that comes to wait later finds the frame already queued and
    // needs no wake.
    anyone = sleepers != 0;
  }
  if (anyone) WakeAllConditionVariable(&readyChanged);
}

bool FrameQueue::Pop(std::vector<BYTE>* frame, DWORD timeoutMs) {
  auto held = lock.Lock();
  // The wait also succeeds on Close, hence the second test; frames still queued at Close are
  // handed out first.
  if (!WaitFor(
          lock, readyChanged, timeoutMs, [this] { return !ready.empty() || closed; }, &sleepers) ||
      ready.empty()) {
    return false;
  }
  std::vector<BYTE> old;
  old.swap(*frame);
  frame->swap(ready.front());
  ready.pop_front();
  if (old.capacity() != 0) spare.push_back(std::move(old));  // reused by the next Push
  return true;
}

bool FrameQueue::WaitForFrame(DWORD timeoutMs) {
  auto held = lock.Lock();
  WaitFor(
      lock, readyChanged, timeoutMs, [this] { return !ready.empty() || closed; }, &sleepers);
  return !ready.empty();
}

void FrameQueue::Close() {
  {
    auto held = lock.Lock();
    closed = true;
  }
  WakeAllConditionVariable(&readyChanged);
}

bool FrameQueue::Closed() {
  auto held = lock.Lock();
  return closed;
}

size_t FrameQueue::Size() {
  auto held = lock.Lock();
  return ready.size();
}
