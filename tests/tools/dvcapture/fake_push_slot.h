#pragma once

#include <cstdint>
#include <vector>

#include "framework/critical_section.h"
#include "framework/unique_resource.h"
#include "tools/dvcapture/capture_platform.h"
#include "tools/dvcapture/delivery_counter.h"

// Stands in for the filter behind its push entry: one frame slot that a push fills (reading the
// sample's length, buffer and times, as the filter does) and a delivery thread that empties it
// after a delay, records what it delivered and counts it. A push that finds the slot full waits
// 1 ms and returns 1 without looking at the sample, like the filter's.
//
// Threads: Push runs on the pusher's thread, the delivery thread is the slot's own; the recorded
// results are read after Stop.
class FakePushSlot {
 public:
  struct Options {
    DWORD deliveryDelayMs = 2;  // time from a push to its delivery
    bool deliver = true;        // false: the slot never empties
    int busyPushes = 0;         // the first this many pushes find the slot busy
    LONG answer = 1;            // what a push returns; 0 refuses without taking anything
  };
  struct Delivered {
    std::vector<BYTE> bytes;
    REFERENCE_TIME start = 0;
    REFERENCE_TIME stop = 0;
  };

  FakePushSlot(Options options, DeliveryCounter* deliveries);
  ~FakePushSlot();
  FakePushSlot(const FakePushSlot&) = delete;
  FakePushSlot& operator=(const FakePushSlot&) = delete;

  // The push entry; the context is the FakePushSlot.
  static LONG STDMETHODCALLTYPE Push(IMediaSample* sample, void* context);
  // Ends the delivery thread.
  void Stop();

  const std::vector<Delivered>& Deliveries() const { return delivered; }
  // Performance-counter ticks of every push call.
  const std::vector<LONGLONG>& PushTicks() const { return pushTicks; }

 private:
  static DWORD WINAPI DeliveryMain(void* self);
  LONG TakePush(IMediaSample* sample);

  const Options options;
  DeliveryCounter* const deliveries;
  CriticalSection lock;
  bool pending = false;              // guarded by lock
  Delivered slot;                    // guarded by lock
  int busyLeft = 0;                  // push thread only
  std::vector<LONGLONG> pushTicks;   // push thread only
  std::vector<Delivered> delivered;  // delivery thread only, read after Stop
  UniqueHandle pushed;               // auto-reset: a frame entered the slot
  UniqueHandle stopping;             // manual-reset
  UniqueHandle thread;
};
