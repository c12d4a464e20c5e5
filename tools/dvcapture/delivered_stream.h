#pragma once

#include <cstdint>
#include <vector>

#include "tools/dvcapture/capture_platform.h"

// One stream as the output's writer sees it: what reached the end of its branch of the graph,
// in order, and what its push thread did with each frame it read (taken by the filter, or
// dropped), so that the writer can keep the streams of separate branches in step: frame i of
// one belongs with frame i of the other. A source branch is one; the tests drive the writer
// with scripted ones.
//
// Threads: called by the capture's main thread; the implementation meets its push thread and
// the filter's worker through its own queue and published counts.
class DeliveredStream {
 public:
  virtual ~DeliveredStream() = default;

  // Swaps the next delivered payload into `payload` (whose storage may be reused), waiting up
  // to `waitMs` for one; false when none came.
  virtual bool Pop(std::vector<BYTE>* payload, DWORD waitMs) = 0;
  // Waits up to `waitMs` until a payload is waiting, without taking it.
  virtual bool WaitForDelivery(DWORD waitMs) = 0;
  // The input frame of the `taken`-th push the filter took (0-based); false while that push
  // has not been published yet.
  virtual bool TakenFrame(int64_t taken, int64_t* frame) const = 0;
  // Pushes the filter took so far.
  virtual int64_t TakenPushes() const = 0;
  // Frames read whose push has ended (taken, dropped or refused): frames 0 .. Settled()-1.
  virtual int64_t Settled() const = 0;
  // Whether the push thread has ended (no more frames will be taken).
  virtual bool PushingFinished() const = 0;
  // The bytes of frame `frame`, once it is settled.
  virtual uint32_t FrameBytes(int64_t frame) const = 0;
};
