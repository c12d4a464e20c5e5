/*
 * Builds a CaptureGraph around the real filter from the built module and a GrabberSink, and
 * follows one frame from the push callback to the queue. SourceRig holds what the graph borrows:
 * the configured filter, the callback with its context, the queue, the delivery counter and the
 * sink. The source must be given its media type before Build, and the graph must run before a
 * frame is pushed.
 */
#include "tools/dvcapture/capture_graph.h"

#include <gtest/gtest.h>

#include "tools/dvcapture/filter_loader.h"
#include "tools/dvcapture/frame_sample.h"
#include "tools/dvcapture/grabber_sink.h"
#include "tools/dvcapture/stream_media_type.h"

#ifndef MARROWTINE_MODULE_PATH
#error the test build must define MARROWTINE_MODULE_PATH, the path of the built module
#endif

namespace {

// The real filter from the built module, set up for DV video of one standard.
struct SourceRig {
  // Each step needs the one before it, so the chain stops at the first failure and leaves
  // `created` false; tests assert it before using the rig. The sink is made either way, sized for
  // exactly one frame of the standard.
  explicit SourceRig(DvVideoStandard standard)
      : format(DvFrameFormat::ForStandard(standard)), type(format) {
    created = loader.CreateFilter(MARROWTINE_MODULE_PATH, &filter).IsOk() &&
              SUCCEEDED(filter->QueryInterface(IID_IDvPushSourceControl, control.PutVoid())) &&
              SUCCEEDED(control->SetOutputMediaType(type.Get())) &&
              SUCCEEDED(control->SetVideoStandard(standard)) &&
              control->GetPushCallback(&push, &context) == S_OK;
    sink = GrabberSink::Create(PayloadSize::Fixed(format.FrameBytes()), 8, &queue, &deliveries);
  }

  // Declared first and therefore destroyed last, after the filter and the control interface
  // obtained through it. In the same way `format` must stay ahead of `type`, which is constructed
  // from it.
  FilterLoader loader;
  const DvFrameFormat format;
  const StreamMediaType type;
  ComPtr<IBaseFilter> filter;
  ComPtr<IDvPushSourceControl> control;
  PushSampleCallback push = nullptr;
  void* context = nullptr;
  FrameQueue queue;
  DeliveryCounter deliveries;
  ComPtr<GrabberSink> sink;
  bool created = false;
};

// The pin's connection type, copied out.
bool ConnectionIs(IBaseFilter* filter, const AM_MEDIA_TYPE* expected) {
  ComPtr<IEnumPins> pins;
  ComPtr<IPin> pin;
  // Looks at the first pin only. Next must return exactly S_OK, because S_FALSE, which also counts
  // as success, means that no pin was delivered.
  if (FAILED(filter->EnumPins(pins.Put())) || pins->Next(1, pin.Put(), nullptr) != S_OK)
    return false;
  AM_MEDIA_TYPE type = {};
  if (FAILED(pin->ConnectionMediaType(&type))) return false;
  // The lengths are compared before the bytes, so memcmp runs only when both format blocks are
  // equally long.
  const bool same = IsEqualGUID(type.majortype, expected->majortype) &&
                    IsEqualGUID(type.subtype, expected->subtype) &&
                    IsEqualGUID(type.formattype, expected->formattype) &&
                    type.cbFormat == expected->cbFormat &&
                    memcmp(type.pbFormat, expected->pbFormat, type.cbFormat) == 0;
  // ConnectionMediaType allocates the format block for its caller, who has to free it; the
  // comparison above must be finished by then.
  CoTaskMemFree(type.pbFormat);
  return same;
}

class CaptureGraphStandards : public testing::TestWithParam<DvVideoStandard> {};

TEST_P(CaptureGraphStandards, ConnectsTheSourceWithItsDvType) {
  SourceRig rig(GetParam());
  ASSERT_TRUE(rig.created);
  CaptureGraph graph;
  ASSERT_TRUE(graph.Build(rig.filter.Get(), rig.type.Get(), rig.sink.Get(), false).IsOk());
  EXPECT_TRUE(ConnectionIs(rig.filter.Get(), rig.type.Get()));
  // The last argument of Build was false, so the graph must be left without a reference clock.
  EXPECT_FALSE(graph.HasClock());
}

TEST_P(CaptureGraphStandards, DeliversAPushedFrameToTheGrabber) {
  SourceRig rig(GetParam());
  ASSERT_TRUE(rig.created);
  CaptureGraph graph;
  ASSERT_TRUE(graph.Build(rig.filter.Get(), rig.type.Get(), rig.sink.Get(), false).IsOk());
  ASSERT_TRUE(graph.Run().IsOk());
  ComPtr<FrameSample> sample = FrameSample::Create(rig.format.FrameBytes());
  // A pattern that wraps at 256, so shifted or truncated data is noticed: byte 37 holds 259 - 256
  // = 3.
  for (uint32_t i = 0; i < rig.format.FrameBytes(); ++i) sample->Data()[i] = BYTE(i * 7);
  sample->SetActualDataLength(LONG(rig.format.FrameBytes()));
  // The sample lasts one frame: it begins at 0 and stops where frame 1 would start.
  REFERENCE_TIME start = 0, stop = rig.format.StartTime(1);
  sample->SetTime(&start, &stop);
  // The callback takes the sample together with the context that GetPushCallback returned beside
  // it; 1 is its success value here.
  EXPECT_EQ(rig.push(sample.Get(), rig.context), 1);
  // The sample counts how often its times are read, which shows that the filter looked at them
  // exactly once for this push.
  EXPECT_EQ(sample->TimeReadCount(), 1u);
  // Waiting for the counter first means the frame is already queued when Pop is called.
  ASSERT_TRUE(rig.deliveries.WaitUntilAtLeast(1, 5000));
  std::vector<BYTE> frame;
  ASSERT_TRUE(rig.queue.Pop(&frame, 0));
  EXPECT_EQ(frame, std::vector<BYTE>(sample->Data(), sample->Data() + rig.format.FrameBytes()));
  // Asked while the graph still runs, so an error raised during streaming is not mixed up with one
  // from Stop.
  EXPECT_TRUE(graph.TakeError().IsOk());
  EXPECT_TRUE(graph.Stop().IsOk());
}

INSTANTIATE_TEST_SUITE_P(, CaptureGraphStandards,
                         testing::Values(DvVideoStandardNtsc, DvVideoStandardPal),
                         [](const testing::TestParamInfo<DvVideoStandard>& info) {
                           return std::string(info.param == DvVideoStandardPal ? "PAL" : "NTSC");
                         });

// The counterpart to the clock check above: with true passed to Build, the graph must have its
// clock once it runs.
TEST(CaptureGraph, KeepsTheGraphClockWhenAsked) {
  SourceRig rig(DvVideoStandardNtsc);
  ASSERT_TRUE(rig.created);
  CaptureGraph graph;
  ASSERT_TRUE(graph.Build(rig.filter.Get(), rig.type.Get(), rig.sink.Get(), true).IsOk());
  ASSERT_TRUE(graph.Run().IsOk());
  EXPECT_TRUE(graph.HasClock());
}

// Unlike SourceRig, this leaves out SetOutputMediaType and SetVideoStandard, so the pin has no
// type to agree on. Build has to report that as a capture error with a readable message.
TEST(CaptureGraph, SourceWithoutTheTypeSetDoesNotConnect) {
  FilterLoader loader;
  ComPtr<IBaseFilter> filter;
  ASSERT_TRUE(loader.CreateFilter(MARROWTINE_MODULE_PATH, &filter).IsOk());
  const DvFrameFormat format = DvFrameFormat::ForStandard(DvVideoStandardNtsc);
  const StreamMediaType type(format);
  FrameQueue queue;
  DeliveryCounter deliveries;
  ComPtr<GrabberSink> sink =
      GrabberSink::Create(PayloadSize::Fixed(format.FrameBytes()), 1, &queue, &deliveries);
  CaptureGraph graph;
  const CaptureStatus status = graph.Build(filter.Get(), type.Get(), sink.Get(), false);
  EXPECT_EQ(status.Code(), ExitCode::kCaptureFailed);
  EXPECT_NE(status.Message().find("does not connect"), std::string::npos) << status.Message();
}

}  // namespace
