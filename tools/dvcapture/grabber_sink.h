#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include "framework/com_object.h"
#include "framework/com_ptr.h"
#include "tools/dvcapture/capture_platform.h"
#include "tools/dvcapture/delivery_counter.h"
#include "tools/dvcapture/frame_queue.h"
#include "tools/dvcapture/partner_pusher.h"
#include "tools/dvcapture/payload_size.h"

// The Sample Grabber's callback: the end of the capture graph. For every sample that reaches
// the grabber it notes the time of arrival, queues the frame's bytes for the writer, and counts
// the delivery.
//
// Threads: SampleCB runs on the filter's worker thread (inside the grabber's Receive). It never
// blocks on the writer; it takes only the queue's and the counter's short locks. With a hand-off
// (fast pushing) it holds the worker until the partner has pushed its next frame: the filter's
// worker looks for a frame only every 10 ms once it finds none, so a frame pushed a moment after
// the worker left would wait out a whole poll interval. Handed off, the worker finds it as soon
// as this delivery returns. The push usually comes within tens of microseconds, and the worker
// yields meanwhile; a push thread that the machine holds up for longer (a busy machine does,
// for milliseconds at a time) is then waited for asleep, up to kHandOffMs, so that such a delay
// costs only itself and not a poll interval on top.
//
// Nothing thrown inside a callback (out of memory while queueing, say) leaves it: it is caught
// there, the delivery counts as failed, and Result tells the capture, which then fails with
// kCaptureFailed.
class GrabberSink final : public ComObject<GrabberSink, ISampleGrabberCB> {
 public:
  // `payload` tells how much of each sample to keep: the filter's samples carry the frame at
  // the start of a larger buffer. `expectedFrames` sizes the arrival log.
  static ComPtr<GrabberSink> Create(PayloadSize payload, int64_t expectedFrames, FrameQueue* queue,
                                    DeliveryCounter* deliveries);

  // Performance-counter ticks at which each delivery arrived, in order. Read only once the
  // graph has stopped.
  const std::vector<LONGLONG>& ArrivalTicks() const { return arrivals; }
  // Samples that carried less than their payload (kept as they came).
  int64_t ShortSamples() const { return shortSamples.load(); }
  // Deliveries whose callback threw (the frame is not queued), and Ok or the first one's
  // failure with their count. Result is read only once the graph has stopped.
  int64_t FailedDeliveries() const { return failedDeliveries.load(); }
  CaptureStatus Result() const;
  // Before the first delivery: hold each delivery until `pusher` has pushed its next frame (or
  // ended): yielding for up to kHandOffYieldMs, then asleep until kHandOffMs.
  void HandOffTo(PartnerPusher* pusher) { handOff.store(pusher); }
  static constexpr DWORD kHandOffYieldMs = 2;
  static constexpr DWORD kHandOffMs = 20;
  // The payload rule of the stream from now on (a new audio format). Only while no delivery can
  // come: the graph that holds the grabber is stopped.
  void SetPayload(PayloadSize next) { payload = next; }

  // ISampleGrabberCB
  HRESULT STDMETHODCALLTYPE SampleCB(double sampleTime, IMediaSample* sample) override;
  HRESULT STDMETHODCALLTYPE BufferCB(double sampleTime, BYTE* buffer, LONG length) override;

 private:
  GrabberSink(PayloadSize payload, int64_t expectedFrames, FrameQueue* queue,
              DeliveryCounter* deliveries);
  ~GrabberSink() override = default;
  // SampleCB's work, which may throw.
  HRESULT Take(IMediaSample* sample);

  PayloadSize payload;  // read by the worker thread; changed only while the graph is stopped
  FrameQueue* const queue;
  DeliveryCounter* const deliveries;
  std::vector<LONGLONG> arrivals;  // written only by the worker thread while the graph runs
  std::atomic<int64_t> shortSamples{0};
  std::atomic<PartnerPusher*> handOff{nullptr};  // set before the first delivery
  int64_t delivered = 0;                         // written only by the worker thread
  std::atomic<int64_t> failedDeliveries{0};
  CaptureStatus firstFailure = CaptureStatus::Ok();  // written only by the worker thread
};
