#pragma once

#include <memory>
#include <string>
#include <vector>

#include "framework/com_ptr.h"
#include "tools/dvcapture/capture_status.h"
#include "tools/dvcapture/delivered_stream.h"
#include "tools/dvcapture/delivery_counter.h"
#include "tools/dvcapture/filter_loader.h"
#include "tools/dvcapture/frame_queue.h"
#include "tools/dvcapture/frame_source.h"
#include "tools/dvcapture/grabber_sink.h"
#include "tools/dvcapture/partner_pusher.h"
#include "tools/dvcapture/payload_size.h"

// One push source of the capture as its partner drives it: a filter instance set up with its
// media type, the push thread that feeds it from a frame source, and the grabber callback with
// the queue and counter that receive what it delivers. The video and the audio each have one.
//
// Used from the capture's main thread; the push thread and the filter's worker meet it only
// through the queue and the counter. The graph that holds the filter and the sink must be
// released before the branch. As a delivered stream it is read once pushing has started.
class SourceBranch final : public DeliveredStream {
 public:
  SourceBranch(FrameSource* source, PayloadSize payload, PushPacing pacing);
  SourceBranch(const SourceBranch&) = delete;
  SourceBranch& operator=(const SourceBranch&) = delete;

  // Creates the filter, sets the type its pin offers (and the video standard, if given) and
  // fetches the push entry. kCaptureFailed with the step that failed.
  CaptureStatus CreateFilter(FilterLoader* loader, const std::wstring& modulePath,
                             const AM_MEDIA_TYPE* type, const DvVideoStandard* standard);
  // Starts the push thread (the graph must be running).
  CaptureStatus StartPushing();
  // A new type for the pin, and the payload rule of what it delivers from now on: only while
  // the filter is out of any graph (its pin unconnected).
  CaptureStatus ChangeMediaType(const AM_MEDIA_TYPE* type, PayloadSize payload);

  IBaseFilter* Filter() const { return filter.Get(); }
  ISampleGrabberCB* Sink() const { return sink.Get(); }
  FrameQueue& Queue() { return queue; }
  DeliveryCounter& Deliveries() { return deliveries; }
  GrabberSink& Grabber() { return *sink.Get(); }
  // Null until StartPushing.
  PartnerPusher* Pusher() { return pusher.get(); }
  // Push-to-arrival times of the delivered frames in milliseconds, once pushing has ended.
  std::vector<double> LatenciesMs() const;

  // DeliveredStream
  bool Pop(std::vector<BYTE>* payload, DWORD waitMs) override { return queue.Pop(payload, waitMs); }
  bool WaitForDelivery(DWORD waitMs) override { return queue.WaitForFrame(waitMs); }
  bool TakenFrame(int64_t taken, int64_t* frame) const override {
    return pusher->TakenFrame(taken, frame);
  }
  int64_t TakenPushes() const override { return pusher->TakenPushes(); }
  int64_t Settled() const override { return pusher->Settled(); }
  bool PushingFinished() const override { return pusher->Finished(); }
  uint32_t FrameBytes(int64_t frame) const override { return pusher->FrameBytes(frame); }

 private:
  FrameSource* const source;
  const PushPacing pacing;
  // Declared in this order so that the push thread ends before the queue, the counter and the
  // filter it pushes into go.
  ComPtr<IBaseFilter> filter;
  ComPtr<IDvPushSourceControl> control;
  PushSampleCallback push = nullptr;
  void* context = nullptr;
  FrameQueue queue;
  DeliveryCounter deliveries;
  ComPtr<GrabberSink> sink;
  std::unique_ptr<PartnerPusher> pusher;
};
