/*
 * The sink receives samples through SampleCB, works out how many bytes of each are payload, queues
 * a copy of those and increments the delivery counter. The tests feed it hand-made samples, then
 * look at the queue, the counter and the sink's own records. Queue and counter are passed as raw
 * pointers, so each test declares them before the sink and they outlive it.
 */
#include "tools/dvcapture/grabber_sink.h"

#include <gtest/gtest.h>

#include "tests/tools/support/throwing_allocation_fault.h"
#include "tools/dvcapture/frame_sample.h"

namespace {

constexpr uint32_t kFrameBytes = 120000;
// 262144 bytes, more than twice the 120000 of a frame, so the actual length alone does not tell
// where the frame ends.
constexpr LONG kAllocatorBuffer = 0x40000;

// A sample as the filter delivers it: the frame at the start of a 256-KiB buffer whose actual
// length is the whole buffer.
ComPtr<FrameSample> DeliveredSample(BYTE fill, LONG length = kAllocatorBuffer) {
  ComPtr<FrameSample> sample = FrameSample::Create(kAllocatorBuffer);
  // The bytes after the frame differ from the fill, so a sink that queued too much would fail the
  // comparison.
  memset(sample->Data(), 0xEE, kAllocatorBuffer);
  memset(sample->Data(), fill, kFrameBytes);
  sample->SetActualDataLength(length);
  return sample;
}

ComPtr<GrabberSink> VideoSink(FrameQueue* queue, DeliveryCounter* deliveries) {
  return GrabberSink::Create(PayloadSize::Fixed(kFrameBytes), 4, queue, deliveries);
}

TEST(GrabberSink, QueuesTheFrameBytesOfEachSampleAndCountsIt) {
  FrameQueue queue;
  DeliveryCounter deliveries;
  ComPtr<GrabberSink> sink = VideoSink(&queue, &deliveries);
  // The temporary sample is released at the end of this statement, so the later Pop depends on
  // bytes copied during the call.
  EXPECT_EQ(sink->SampleCB(0.0, DeliveredSample(1).Get()), S_OK);
  EXPECT_EQ(sink->SampleCB(0.0, DeliveredSample(2).Get()), S_OK);
  EXPECT_EQ(deliveries.Count(), 2);
  std::vector<BYTE> frame;
  ASSERT_TRUE(queue.Pop(&frame, 0));
  EXPECT_EQ(frame, std::vector<BYTE>(kFrameBytes, 1));
  ASSERT_TRUE(queue.Pop(&frame, 0));
  EXPECT_EQ(frame, std::vector<BYTE>(kFrameBytes, 2));
  EXPECT_EQ(sink->ShortSamples(), 0);
}

TEST(GrabberSink, RecordsArrivalTimesInOrder) {
  FrameQueue queue;
  DeliveryCounter deliveries;
  ComPtr<GrabberSink> sink = VideoSink(&queue, &deliveries);
  LARGE_INTEGER before;
  QueryPerformanceCounter(&before);
  sink->SampleCB(0.0, DeliveredSample(1).Get());
  // Keeps the two arrivals apart, so that the strict comparison of their ticks below holds.
  Sleep(2);
  sink->SampleCB(0.0, DeliveredSample(2).Get());
  LARGE_INTEGER after;
  QueryPerformanceCounter(&after);
  ASSERT_EQ(sink->ArrivalTicks().size(), 2u);
  EXPECT_GE(sink->ArrivalTicks()[0], before.QuadPart);
  EXPECT_GT(sink->ArrivalTicks()[1], sink->ArrivalTicks()[0]);
  EXPECT_LE(sink->ArrivalTicks()[1], after.QuadPart);
}

TEST(GrabberSink, KeepsAShortSampleAsItCameAndCountsIt) {
  FrameQueue queue;
  DeliveryCounter deliveries;
  ComPtr<GrabberSink> sink = VideoSink(&queue, &deliveries);
  // Only 1000 bytes are declared valid, fewer than the 120000 expected. The sink must queue just
  // those, count the sample as short and still count the delivery.
  sink->SampleCB(0.0, DeliveredSample(3, 1000).Get());
  std::vector<BYTE> frame;
  ASSERT_TRUE(queue.Pop(&frame, 0));
  EXPECT_EQ(frame, std::vector<BYTE>(1000, 3));
  EXPECT_EQ(sink->ShortSamples(), 1);
  EXPECT_EQ(deliveries.Count(), 1);
}

TEST(GrabberSink, KeepsAsMuchAudioAsTheSampleTimesSay) {
  FrameQueue queue;
  DeliveryCounter deliveries;
  // 48 kHz stereo: 1601 sample blocks last 333541 units (times rounded down to the unit).
  ComPtr<GrabberSink> sink =
      GrabberSink::Create(PayloadSize::FromDuration(48000, 4), 1, &queue, &deliveries);
  ComPtr<FrameSample> sample = DeliveredSample(5);
  REFERENCE_TIME start = 0, stop = 1601 * 10000000LL / 48000;
  sample->SetTime(&start, &stop);
  sink->SampleCB(0.0, sample.Get());
  std::vector<BYTE> chunk;
  ASSERT_TRUE(queue.Pop(&chunk, 0));
  // 333541 units at 48 kHz come to 1600.997 blocks. Rounding down would give 1600 blocks, or 6400
  // bytes, and lose one; the right answer is 1601 blocks of 4 bytes, 6404 in all.
  EXPECT_EQ(chunk.size(), 1601u * 4);
  EXPECT_EQ(sink->ShortSamples(), 0);
}

TEST(GrabberSink, IgnoresANullSampleAndLeavesBufferCallbacksAlone) {
  FrameQueue queue;
  DeliveryCounter deliveries;
  ComPtr<GrabberSink> sink = VideoSink(&queue, &deliveries);
  // A null sample is refused before anything is recorded: the counter and the queue checked below
  // stay at zero.
  EXPECT_EQ(sink->SampleCB(0.0, nullptr), E_POINTER);
  BYTE byte = 0;
  EXPECT_EQ(sink->BufferCB(0.0, &byte, 1), E_NOTIMPL);
  EXPECT_EQ(deliveries.Count(), 0);
  EXPECT_EQ(queue.Size(), 0u);
}

TEST(GrabberSink, AnswersForISampleGrabberCB) {
  FrameQueue queue;
  DeliveryCounter deliveries;
  ComPtr<GrabberSink> sink = VideoSink(&queue, &deliveries);
  ISampleGrabberCB* callback = nullptr;
  ASSERT_EQ(sink->QueryInterface(IID_ISampleGrabberCB, reinterpret_cast<void**>(&callback)), S_OK);
  EXPECT_EQ(callback, static_cast<ISampleGrabberCB*>(sink.Get()));
  // The query added a second reference; releasing it must leave the one that the smart pointer
  // holds.
  EXPECT_EQ(callback->Release(), 1u);
  void* other = nullptr;
  EXPECT_EQ(sink->QueryInterface(IID_IMediaSample, &other), E_NOINTERFACE);
}

// Out of memory inside the callback (queueing the frame allocates its buffer): the worker's COM
// call returns a failure instead of throwing, the delivery is counted as failed, and the
// capture learns of it; the next delivery goes through.
TEST(GrabberSink, AThrowInsideTheCallbackStaysInsideAndIsCounted) {
  FrameQueue queue;
  DeliveryCounter deliveries;
  ComPtr<GrabberSink> sink = VideoSink(&queue, &deliveries);
  // Built before the fault is in place, since making a sample allocates as well and the failure
  // has to strike inside the callback.
  ComPtr<FrameSample> sample = DeliveredSample(1);
  // Starts as success, so the check for a failure code passes only if SampleCB really returned
  // one.
  HRESULT result = S_OK;
  bool thrown = false;
  {
    ThrowingAllocationFault fault;
    try {
      result = sink->SampleCB(0.0, sample.Get());
    } catch (...) {
      thrown = true;
    }
    // Proves that an allocation was attempted and failed; without this the test could pass without
    // reaching the case it is for.
    EXPECT_GT(fault.Failures(), 0);
  }
  EXPECT_FALSE(thrown);
  EXPECT_TRUE(FAILED(result));
  EXPECT_EQ(sink->FailedDeliveries(), 1);
  // The failed frame must leave no empty or partial entry behind.
  EXPECT_EQ(queue.Size(), 0u);
  const CaptureStatus status = sink->Result();
  EXPECT_EQ(status.Code(), ExitCode::kCaptureFailed);
  EXPECT_NE(status.Message().find("out of memory"), std::string::npos) << status.Message();
  EXPECT_NE(status.Message().find("1 deliveries not taken"), std::string::npos) << status.Message();

  // The fault ended with its block, so allocation works again and the sink must take this frame as
  // usual.
  EXPECT_EQ(sink->SampleCB(0.0, DeliveredSample(2).Get()), S_OK);
  std::vector<BYTE> frame;
  ASSERT_TRUE(queue.Pop(&frame, 0));
  EXPECT_EQ(frame, std::vector<BYTE>(kFrameBytes, 2));
  // Still 1: a later success neither adds to the failures nor clears them.
  EXPECT_EQ(sink->FailedDeliveries(), 1);
}

TEST(GrabberSink, WithoutAThrowItsResultIsOk) {
  FrameQueue queue;
  DeliveryCounter deliveries;
  ComPtr<GrabberSink> sink = VideoSink(&queue, &deliveries);
  EXPECT_EQ(sink->SampleCB(0.0, DeliveredSample(1).Get()), S_OK);
  // The counterpart of the test above: a sink reports failure only after a delivery went wrong.
  EXPECT_TRUE(sink->Result().IsOk());
}

}  // namespace
