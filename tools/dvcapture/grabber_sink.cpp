/*
 * Takes samples from the grabber's worker thread and turns each into an arrival tick, a queue
 * entry and a count. SampleCB wraps Take so that exceptions become a failure count and one saved
 * message, which Result later turns into a status. When a pusher is set, Take ends by holding the
 * worker until the next push.
 */
#include "tools/dvcapture/grabber_sink.h"

#include "tools/dv/stream_time.h"

ComPtr<GrabberSink> GrabberSink::Create(PayloadSize payload, int64_t expectedFrames,
                                        FrameQueue* queue, DeliveryCounter* deliveries) {
  return ComPtr<GrabberSink>::Attach(new GrabberSink(payload, expectedFrames, queue, deliveries));
}

GrabberSink::GrabberSink(PayloadSize payload, int64_t expectedFrames, FrameQueue* queue,
                         DeliveryCounter* deliveries)
    : payload(payload), queue(queue), deliveries(deliveries) {
  // A little room for frames delivered more than once, so that the worker does not allocate.
  arrivals.reserve(static_cast<size_t>(expectedFrames) + 16);
}

HRESULT GrabberSink::SampleCB(double, IMediaSample* sample) {
  // A COM call from the filter's worker: nothing may be thrown out of it.
  try {
    return Take(sample);
  } catch (...) {
    // fetch_add returns the count before this failure, so just the first one stores its message;
    // later ones only raise the count.
    if (failedDeliveries.fetch_add(1) == 0) {
      firstFailure = CaptureStatus::FromCurrentException("the grabber's callback");
    }
    return E_FAIL;
  }
}

CaptureStatus GrabberSink::Result() const {
  const int64_t failed = failedDeliveries.load();
  if (failed == 0) return CaptureStatus::Ok();
  return CaptureStatus::Failure(
      ExitCode::kCaptureFailed,
      firstFailure.Message() + " (" + std::to_string(failed) + " deliveries not taken)");
}

HRESULT GrabberSink::Take(IMediaSample* sample) {
  // Read before any other work, so that the tick does not include the time spent measuring and
  // queueing.
  const LONGLONG now = stream_time::Now();
  if (sample == nullptr) return E_POINTER;
  BYTE* data = nullptr;
  // A sample without readable data is passed over with S_OK: it is not logged, queued or counted.
  if (FAILED(sample->GetPointer(&data)) || data == nullptr) return S_OK;
  const LONG length = sample->GetActualDataLength();
  uint32_t bytes = 0;
  // A negative length is measured as 0. A short sample is counted here and still queued below.
  if (!payload.Measure(sample, length > 0 ? static_cast<uint32_t>(length) : 0, &bytes)) {
    ++shortSamples;
  }
  arrivals.push_back(now);
  // Queued before it is counted, so the delivery count does not run ahead of the queue.
  queue->Push(data, bytes);
  deliveries->Increment();
  ++delivered;
  if (PartnerPusher* pusher = handOff.load()) {
    // Neither yielding nor the pusher's own wait goes through the platform's server.
    const LONGLONG until =
        stream_time::Now() + stream_time::TicksPerSecond() * kHandOffYieldMs / 1000;
    // `delivered` already includes this frame: after the first delivery it is 1, and the loop
    // yields until TakenPushes reaches 2, the pusher finishes or 2 ms pass.
    while (pusher->TakenPushes() <= delivered && !pusher->Finished() &&
           stream_time::Now() < until) {
      Sleep(0);
    }
    // The sleeping wait gets what the yielding left of the total, 20 - 2 = 18 ms.
    pusher->WaitForPushAfter(delivered, kHandOffMs - kHandOffYieldMs);
  }
  return S_OK;
}

HRESULT GrabberSink::BufferCB(double, BYTE*, LONG) { return E_NOTIMPL; }
