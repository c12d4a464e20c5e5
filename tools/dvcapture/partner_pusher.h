#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include "framework/com_ptr.h"
#include "framework/critical_section.h"
#include "framework/unique_resource.h"
#include "tools/dvcapture/capture_status.h"
#include "tools/dvcapture/delivery_counter.h"
#include "tools/dvcapture/frame_sample.h"
#include "tools/dvcapture/frame_source.h"
#include "tools/dvcapture/published_log.h"

enum class PushPacing {
  // Each frame at its stream time after the start, as a camcorder delivers them. A frame whose
  // predecessor is still on its way through the graph is held back until that one arrives, but
  // no longer than four frame times after its own time (a capture device's buffer of four
  // frames); then it is pushed whatever the slot's state.
  kRealTime,
  // Each frame as soon as the previous one has reached the end of the graph.
  kFast,
  // Real time from a live source that may stall (a pipe, standard input): each frame at its
  // stream time after the start, but a frame the source yields after its time starts the
  // schedule again from itself: it is pushed at once (no sooner than a frame time after the
  // previous push) and the frames after it at the frame rate from there. Late frames are never
  // pushed faster to catch up (two pushes come at least nine tenths of a frame time apart), and
  // a frame whose predecessor is still on its way through the graph waits for its delivery
  // (the source waits meanwhile), so a feed that stalls loses nothing.
  kFollowSource,
};

// "real time", "fast", "real time, following the input".
const char* PushPacingName(PushPacing pacing);

// What the push thread did.
struct PushCounts {
  int64_t read = 0;     // frames read from the source
  int64_t pushed = 0;   // calls of the push entry (a frame retried in fast mode counts again)
  int64_t taken = 0;    // pushes the filter's slot took
  int64_t dropped = 0;  // pushes dropped because the previous frame was still pending
  int64_t refused = 0;  // pushes the filter refused (push entry returned 0)
  int64_t held = 0;     // real time: frames held back while the previous one was in flight
  double longestHoldMs = 0.0;
  int64_t late = 0;  // kFollowSource: frames the source yielded after their time
  double longestLateMs = 0.0;
};

// The partner component's push thread: reads its source (the DV file, or audio chunks) frame by
// frame into its own sample, stamps each with the frame's stream times and calls the filter's
// push entry.
//
// A taken push is told from a dropped one by the sample itself (a dropped sample's times are
// never read). In fast mode the thread waits after every taken push until the grabber has seen
// the frame, so no push ever finds the slot busy; should one be dropped all the same, the frame
// is pushed again once the pending one has been delivered. While it waits, the next frame is
// already read into a second sample, so that the push the grabber's hand-off waits for comes
// without a file read before it.
class PartnerPusher {
 public:
  // `deliveries` counts the frames seen at the grabber. `deliveryTimeoutMs` bounds each wait for
  // a delivery in fast mode.
  PartnerPusher(FrameSource* source, PushSampleCallback push, void* context,
                DeliveryCounter* deliveries, PushPacing pacing, DWORD deliveryTimeoutMs = 5000);
  // Cancels and joins the thread if it still runs.
  ~PartnerPusher();
  PartnerPusher(const PartnerPusher&) = delete;
  PartnerPusher& operator=(const PartnerPusher&) = delete;

  // Starts the thread; the first frame is pushed at once.
  CaptureStatus Start();
  // Asks the thread to stop before the next frame.
  void Cancel();
  // Waits for the thread to end; false on time-out.
  bool Join(DWORD timeoutMs);
  bool Finished() const { return finished.load(); }

  // What became of each frame, published as the thread goes so that the writer can keep
  // streams of separate pushers in step (frame i of one source belongs with frame i of the
  // other). Any thread:
  // Pushes the filter took so far.
  int64_t TakenPushes() const { return takenPublished.load(std::memory_order_acquire); }
  // Waits until more than `taken` pushes have been taken or the thread has finished, for at
  // most `timeoutMs`; whether one of them happened. In-process: no call into the platform's
  // server (the grabber's hand-off waits here on the filter's worker thread).
  bool WaitForPushAfter(int64_t taken, DWORD timeoutMs);
  // Frames read whose push has ended (taken, dropped or refused): frames 0 .. Settled()-1.
  int64_t Settled() const { return settled.load(std::memory_order_acquire); }
  // The index of the frame of the `taken`-th taken push (0-based), false while that push has
  // not been published yet.
  bool TakenFrame(int64_t taken, int64_t* frame) const;
  // The bytes of frame `frame`, once it is settled.
  uint32_t FrameBytes(int64_t frame) const;

  // Read once the thread has ended:
  const PushCounts& Counts() const { return counts; }
  // Performance-counter ticks just before each taken push, in order.
  const std::vector<LONGLONG>& TakenPushTicks() const { return takenTicks; }
  // Success, or why the thread stopped early.
  const CaptureStatus& Result() const { return result; }

 private:
  // A frame read from the source, not yet handed to the filter.
  struct FrameRead {
    uint32_t bytes = 0;
    REFERENCE_TIME start = 0;
    REFERENCE_TIME stop = 0;
  };

  static DWORD WINAPI ThreadMain(void* self);
  void Run();
  // Fast pacing: each frame is read while the previous one travels through the graph.
  void RunFast();
  bool Cancelled() const { return cancelled.load(std::memory_order_acquire); }
  // Reads the next frame into `into`; S_FALSE at the end, a failure with `status` set.
  HRESULT ReadInto(FrameSample* into, FrameRead* frame, CaptureStatus* status);
  // Counts `frame` as read and stamps `into` with its length and times, just before its push.
  void Stamp(FrameSample* into, const FrameRead& frame);
  // Fast: waits until every taken push has reached the end of the graph; false (with the
  // result set) when one never does.
  bool AwaitDelivery();
  // Waits until the performance counter reaches `due`; false when cancelled.
  bool WaitUntil(LONGLONG due);
  // kFollowSource: the tick at which to push the frame of `start`..`stop`, read just now;
  // moves `anchorTick` (the tick at which stream time 0 is due) when the frame came after its
  // time.
  LONGLONG FollowSource(REFERENCE_TIME start, REFERENCE_TIME stop, LONGLONG* anchorTick);
  // Real time: holds the frame back while the previous one has not reached the end of the graph,
  // at most until the performance counter reaches `untilTick`.
  void HoldWhileInFlight(LONGLONG untilTick);
  // Performance-counter ticks of a stream time.
  LONGLONG TicksOf(REFERENCE_TIME streamTime) const;
  // Pushes `frame` until it is taken (fast) or once (the other pacings); false to stop the
  // thread. In fast mode the caller then waits for its delivery (AwaitDelivery).
  bool PushFrame(FrameSample* frame);

  FrameSource* const source;
  const PushSampleCallback push;
  void* const context;
  DeliveryCounter* const deliveries;
  const PushPacing pacing;
  const DWORD deliveryTimeoutMs;
  LONGLONG ticksPerSecond = 1;
  ComPtr<FrameSample> sample;  // touched only by the push thread once it runs
  ComPtr<FrameSample> ahead;   // fast: the next frame, read while `sample`'s travels; the same
  UniqueHandle cancelEvent;    // manual-reset; set by Cancel from any thread, for timed waits
  // Set by Cancel with the event: the per-frame check reads it without a call into the
  // platform's server, which every look at an event costs under Wine.
  std::atomic<bool> cancelled{false};
  UniqueHandle thread;  // owned by the controlling thread
  std::atomic<bool> finished{false};
  // Written only by the push thread: an entry before the count that publishes it (release);
  // read by any thread below the count it has loaded (acquire).
  PublishedLog<int64_t> takenFrames;  // frame index of each taken push
  PublishedLog<uint32_t> frameBytes;  // bytes of each frame read; published by `settled`
  std::atomic<int64_t> takenPublished{0};
  std::atomic<int64_t> settled{0};
  // Wakes WaitForPushAfter: raised after every taken push and when the thread finishes.
  CriticalSection pushLock;
  CONDITION_VARIABLE pushed;  // signalled while a thread sleeps on it, waited on under pushLock
  int pushSleepers = 0;       // guarded by pushLock
  void SignalPush();
  // The results below are written only by the push thread; other threads read them only once
  // Finished() is true (the push thread's last store, which publishes them) or after Join.
  PushCounts counts;
  std::vector<LONGLONG> takenTicks;
  LONGLONG lastPushTick = 0;  // the push thread's: the last call of the push entry, 0 before
  CaptureStatus result = CaptureStatus::Ok();
};
