/*
 * Push copies a sample into a single slot under the lock and signals an auto-reset event. The
 * delivery thread wakes on it, sleeps for the set delay, appends the slot to the delivered list
 * and frees it. Stop must come before the deliveries are read.
 */
#include "tests/tools/dvcapture/fake_push_slot.h"

#include <cstring>

FakePushSlot::FakePushSlot(Options options, DeliveryCounter* deliveries)
    : options(options),
      deliveries(deliveries),
      busyLeft(options.busyPushes),
      pushed(CreateEventW(nullptr, FALSE, FALSE, nullptr)),
      stopping(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {
  thread.Reset(CreateThread(nullptr, 0, &FakePushSlot::DeliveryMain, this, 0, nullptr));
}

FakePushSlot::~FakePushSlot() { Stop(); }

void FakePushSlot::Stop() {
  SetEvent(stopping.Get());
  if (thread) WaitForSingleObject(thread.Get(), INFINITE);
  // Cleared so that a second Stop, such as the destructor's after an explicit call, skips the
  // wait.
  thread.Reset();
}

LONG STDMETHODCALLTYPE FakePushSlot::Push(IMediaSample* sample, void* context) {
  if (sample == nullptr || context == nullptr) return E_POINTER;
  return static_cast<FakePushSlot*>(context)->TakePush(sample);
}

LONG FakePushSlot::TakePush(IMediaSample* sample) {
  LARGE_INTEGER now;
  QueryPerformanceCounter(&now);
  pushTicks.push_back(now.QuadPart);
  if (options.answer != 1) return options.answer;
  auto held = lock.Lock();
  if (pending || busyLeft > 0) {
    if (busyLeft > 0) --busyLeft;
    Sleep(1);
    return 1;
  }
  const LONG length = sample->GetActualDataLength();
  BYTE* data = nullptr;
  sample->GetPointer(&data);
  // Nothing is marked pending yet, so when the times cannot be read the push is refused with 0 and
  // the slot stays free.
  if (FAILED(sample->GetTime(&slot.start, &slot.stop))) return 0;
  slot.bytes.assign(data, data + length);
  pending = true;
  SetEvent(pushed.Get());
  return 1;
}

DWORD WINAPI FakePushSlot::DeliveryMain(void* self) {
  auto* slot = static_cast<FakePushSlot*>(self);
  // Stopping comes first because the lowest signalled index wins: a stop ends the loop even with a
  // push waiting.
  const HANDLE events[] = {slot->stopping.Get(), slot->pushed.Get()};
  while (WaitForMultipleObjects(2, events, FALSE, INFINITE) == WAIT_OBJECT_0 + 1) {
    if (!slot->options.deliver) continue;
    Sleep(slot->options.deliveryDelayMs);
    {
      auto held = slot->lock.Lock();
      slot->delivered.push_back(slot->slot);
      slot->pending = false;
    }
    slot->deliveries->Increment();
  }
  return 0;
}
