#include "tools/dvcapture/frame_queue.h"

#include <cstring>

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
  if (bytes != 0) std::memcpy(buffer.data(), data, bytes);
  {
    auto held = lock.Lock();
    ready.push_back(std::move(buffer));
  }
  WakeAllConditionVariable(&readyChanged);
}

bool FrameQueue::Pop(std::vector<BYTE>* frame, DWORD timeoutMs) {
  const ULONGLONG deadline = GetTickCount64() + timeoutMs;
  auto held = lock.Lock();
  while (ready.empty()) {
    const ULONGLONG now = GetTickCount64();
    if (now >= deadline) return false;
    SleepConditionVariableCS(&readyChanged, lock.Native(), static_cast<DWORD>(deadline - now));
  }
  std::vector<BYTE> old;
  old.swap(*frame);
  frame->swap(ready.front());
  ready.pop_front();
  if (old.capacity() != 0) spare.push_back(std::move(old));  // reused by the next Push
  return true;
}

size_t FrameQueue::Size() {
  auto held = lock.Lock();
  return ready.size();
}
