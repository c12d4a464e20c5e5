#include "tools/dvcapture/grabber_sink.h"

#include <new>

#include "tools/dv/stream_time.h"

ComPtr<GrabberSink> GrabberSink::Create(PayloadSize payload, int64_t expectedFrames,
                                        FrameQueue* queue, DeliveryCounter* deliveries) {
  return ComPtr<GrabberSink>::Attach(new (std::nothrow)
                                         GrabberSink(payload, expectedFrames, queue, deliveries));
}

GrabberSink::GrabberSink(PayloadSize payload, int64_t expectedFrames, FrameQueue* queue,
                         DeliveryCounter* deliveries)
    : payload(payload), queue(queue), deliveries(deliveries) {
  // A little room for frames delivered more than once, so that the worker does not allocate.
  arrivals.reserve(static_cast<size_t>(expectedFrames) + 16);
}

HRESULT GrabberSink::SampleCB(double, IMediaSample* sample) {
  const LONGLONG now = stream_time::Now();
  if (sample == nullptr) return E_POINTER;
  BYTE* data = nullptr;
  if (FAILED(sample->GetPointer(&data)) || data == nullptr) return S_OK;
  const LONG length = sample->GetActualDataLength();
  uint32_t bytes = 0;
  if (!payload.Measure(sample, length > 0 ? static_cast<uint32_t>(length) : 0, &bytes)) {
    ++shortSamples;
  }
  arrivals.push_back(now);
  queue->Push(data, bytes);
  deliveries->Increment();
  ++delivered;
  if (const PartnerPusher* pusher = handOff.load()) {
    // Yielding does not go through the platform's server, so the wait costs next to nothing.
    const LONGLONG until = stream_time::Now() + stream_time::TicksPerSecond() * kHandOffMs / 1000;
    while (pusher->TakenPushes() <= delivered && !pusher->Finished() &&
           stream_time::Now() < until) {
      Sleep(0);
    }
  }
  return S_OK;
}

HRESULT GrabberSink::BufferCB(double, BYTE*, LONG) { return E_NOTIMPL; }
