#include <gtest/gtest.h>

#include <vector>

#include "dv_source/dv_push_source_filter.h"
#include "dv_source/dv_push_source_pin.h"
#include "framework/com_ptr.h"
#include "framework/counted_object.h"
#include "tests/support/dv_graph_rig.h"
#include "tests/support/fake_input_pin.h"
#include "tests/support/memory_allocator_override.h"
#include "tests/support/pointer_fault_allocator.h"
#include "tests/support/pushed_sample.h"
#include "tests/support/test_media_types.h"
#include "tests/support/test_waits.h"

// Platform faults under the filter, injected through the platform's own seams: the memory
// allocator class replaced in this process, and output samples whose GetPointer fails in a
// real graph. After each fault the filter must stop, run again and be released.

namespace {

constexpr DWORD kWaitMs = 3000;
constexpr LONG kDvFrame = 120000;

// A media type that owns its format block for the length of a test.
struct OwnedType {
  AM_MEDIA_TYPE type{};
  OwnedType() { FillDvVideoType(&type); }
  ~OwnedType() { CoTaskMemFree(type.pbFormat); }
};

// A new filter, its output pin and its push entry; checks at the end that nothing of the
// module stays alive.
struct NewFilter {
  const LONG liveAtStart = liveObjectCount;
  HRESULT created = E_UNEXPECTED;
  InnerUnknown* inner = CreateDvPushSourceFilter(nullptr, &created);
  ComPtr<IBaseFilter> filter;
  ComPtr<IDvPushSourceControl> control;
  ComPtr<IPin> output;
  PushSampleCallback push = nullptr;
  void* context = nullptr;

  explicit NewFilter(const AM_MEDIA_TYPE* type) {
    EXPECT_EQ(S_OK, created);
    EXPECT_EQ(S_OK, inner->InnerQueryInterface(IID_IBaseFilter, filter.PutVoid()));
    EXPECT_EQ(S_OK, filter->QueryInterface(IID_IDvPushSourceControl, control.PutVoid()));
    EXPECT_EQ(S_OK, control->SetOutputMediaType(type));
    EXPECT_EQ(S_OK, control->GetPushCallback(&push, &context));
    ComPtr<IEnumPins> pins;
    EXPECT_EQ(S_OK, filter->EnumPins(pins.Put()));
    EXPECT_EQ(S_OK, pins->Next(1, output.Put(), nullptr));
  }
  ~NewFilter() {
    output.Reset();
    control.Reset();
    filter.Reset();
    EXPECT_EQ(liveAtStart, liveObjectCount);
  }
  LONG Push(BYTE seed, REFERENCE_TIME start, REFERENCE_TIME stop) {
    PushedSample sample;
    sample.SetFrame(kDvFrame, seed, start, stop);
    return push(&sample, context);
  }
};

// The events the graph holds for the application, read for at most timeoutMs, or until the
// waited code arrived.
struct GraphEvent {
  long code;
  LONG_PTR first;
  LONG_PTR second;
};
std::vector<GraphEvent> ReadEvents(IMediaEventEx* events, long waitedCode, DWORD timeoutMs) {
  std::vector<GraphEvent> got;
  const ULONGLONG deadline = GetTickCount64() + timeoutMs;
  while (GetTickCount64() < deadline) {
    long code = 0;
    LONG_PTR first = 0;
    LONG_PTR second = 0;
    if (events->GetEvent(&code, &first, &second, 50) != S_OK) continue;
    got.push_back({code, first, second});
    events->FreeEventParams(code, first, second);
    if (code == waitedCode) break;
  }
  return got;
}

TEST(DvPushSourceFilter, FailingCreationOfTheMemoryAllocatorFailsTheConnectionAndLeavesNoTrace) {
  OwnedType dv;
  MemoryAllocatorOverride platform;
  ASSERT_EQ(S_OK, platform.RegistrationResult());
  {
    NewFilter rig(&dv.type);
    ComPtr<FakeInputPin> downstream = FakeInputPin::Create();  // offers no allocator of its own
    downstream->AcceptType(dv.type);

    platform.FailCreation(E_OUTOFMEMORY);
    EXPECT_EQ(E_OUTOFMEMORY, rig.output->Connect(downstream->AsPin(), nullptr));
    EXPECT_LE(1, platform.Creations()) << "the pin did not ask the platform for an allocator";
    ComPtr<IPin> peer;
    EXPECT_EQ(VFW_E_NOT_CONNECTED, rig.output->ConnectedTo(peer.Put()));
    EXPECT_EQ(nullptr, downstream->Connector()) << "the failed attempt was not undone downstream";
    EXPECT_EQ(nullptr, downstream->NotifiedAllocator());
    EXPECT_EQ(1, downstream->References()) << "the pin kept a reference on the peer";

    // The unconnected filter still changes state, takes a frame and connects later.
    EXPECT_EQ(S_OK, rig.filter->Pause());
    EXPECT_EQ(S_OK, rig.filter->Run(0));
    EXPECT_EQ(1, rig.Push(0x21, 0, 100));
    EXPECT_EQ(S_OK, rig.filter->Stop());

    platform.FailCreation(S_OK);
    ASSERT_EQ(S_OK, rig.output->Connect(downstream->AsPin(), nullptr));
    EXPECT_NE(nullptr, downstream->NotifiedAllocator());
    ASSERT_EQ(S_OK, rig.filter->Run(0));
    EXPECT_TRUE(WaitUntil([&] { return downstream->ReceivedCount() == 1; }, kWaitMs))
        << "the frame taken while unconnected was not delivered";
    EXPECT_EQ(1, rig.Push(0x22, 100, 200));
    EXPECT_TRUE(WaitUntil([&] { return downstream->ReceivedCount() == 2; }, kWaitMs));
    EXPECT_EQ(S_OK, rig.filter->Stop());
    EXPECT_EQ(S_OK, rig.output->Disconnect());
    downstream->Disconnect();
  }
}

TEST(DvPushSourceFilter, FailingCreationOfTheMemoryAllocatorFailsARealGraphsConnectionCleanly) {
  OwnedType dv;
  const LONG liveAtStart = liveObjectCount;
  MemoryAllocatorOverride platform;
  ASSERT_EQ(S_OK, platform.RegistrationResult());
  platform.FailCreation(E_OUTOFMEMORY);
  {
    // The graph manager tries what it can to connect the source; none of it may succeed
    // without an allocator, and the source is left unconnected.
    DvGraphRig rig;
    EXPECT_TRUE(FAILED(rig.Build(&dv.type))) << "connected without an allocator";
    EXPECT_LE(1, platform.Creations()) << "the pin did not ask the platform for an allocator";
    ASSERT_NE(nullptr, rig.SourceOutput()) << rig.FailedStep();
    ComPtr<IPin> peer;
    EXPECT_EQ(VFW_E_NOT_CONNECTED, rig.SourceOutput()->ConnectedTo(peer.Put()));
    // The unconnected source still runs with the graph and takes a frame.
    EXPECT_TRUE(SUCCEEDED(rig.Run()));
    PushedSample frame;
    frame.SetFrame(kDvFrame, 0x31, 0, 100);
    EXPECT_EQ(1, rig.Push(&frame));
    EXPECT_EQ(S_OK, rig.Stop());
  }
  EXPECT_EQ(liveAtStart, liveObjectCount) << "the failed graph left an object of the module";

  // With creation working again, a new graph in the same process connects and delivers.
  platform.FailCreation(S_OK);
  {
    DvGraphRig rig;
    ASSERT_EQ(S_OK, rig.Build(&dv.type)) << rig.FailedStep();
    ASSERT_TRUE(SUCCEEDED(rig.Run()));
    PushedSample frame;
    frame.SetFrame(kDvFrame, 0x32, 0, 100);
    EXPECT_EQ(1, rig.Push(&frame));
    EXPECT_TRUE(rig.WaitForSamples(1, kWaitMs));
    EXPECT_EQ(S_OK, rig.Stop());
  }
  EXPECT_EQ(liveAtStart, liveObjectCount);
}

TEST(DvPushSourceFilter, FailingOutputSampleInARealGraphReachesTheApplicationAndTheGraphRecovers) {
  constexpr HRESULT kPointerFailure = static_cast<HRESULT>(0x80047777);
  OwnedType dv;
  const LONG liveAtStart = liveObjectCount;
  MemoryAllocatorOverride platform;
  ASSERT_EQ(S_OK, platform.RegistrationResult());
  // The source's connection is made first, so the first allocator created is the source pin's.
  ComPtr<PointerFaultAllocator> sourceAllocator;
  platform.SetWrap([&](IMemAllocator* real) -> ComPtr<IMemAllocator> {
    if (sourceAllocator) return ComPtr<IMemAllocator>(real);
    sourceAllocator = PointerFaultAllocator::Create(real);
    return ComPtr<IMemAllocator>(sourceAllocator.Get());
  });
  {
    DvGraphRig rig;
    ASSERT_EQ(S_OK, rig.Build(&dv.type)) << rig.FailedStep();
    ASSERT_TRUE(sourceAllocator) << "the source pin did not create a platform allocator";
    ComPtr<IMediaEventEx> events;
    ASSERT_EQ(S_OK, rig.Graph()->QueryInterface(IID_IMediaEventEx, events.PutVoid()));

    sourceAllocator->ArmPointerFailure(kPointerFailure);
    ASSERT_TRUE(SUCCEEDED(rig.Run()));
    PushedSample frame;
    frame.SetFrame(kDvFrame, 0x41, 0, 100);
    EXPECT_EQ(1, rig.Push(&frame));

    std::vector<GraphEvent> got = ReadEvents(events.Get(), EC_ERRORABORT, kWaitMs);
    for (const GraphEvent& event : ReadEvents(events.Get(), 0, 300)) got.push_back(event);
    int aborts = 0;
    bool completed = false;  // the end-of-stream notice reached the renderer
    for (const GraphEvent& event : got) {
      if (event.code == EC_COMPLETE) completed = true;
      if (event.code != EC_ERRORABORT) continue;
      ++aborts;
      EXPECT_EQ(kPointerFailure, static_cast<HRESULT>(event.first));
    }
    EXPECT_EQ(1, aborts) << "EC_ERRORABORT did not reach the application once (" << got.size()
                         << " events)";
    EXPECT_TRUE(completed) << "no end-of-stream went downstream";
    EXPECT_EQ(1, sourceAllocator->FaultySamples()) << "the loop went on after the failure";
    EXPECT_EQ(0u, rig.SampleCount());

    // Stopped and run again, the graph delivers the frame that stayed pending, then new ones.
    sourceAllocator->ArmPointerFailure(S_OK);
    EXPECT_EQ(S_OK, rig.Stop());
    ASSERT_TRUE(SUCCEEDED(rig.Run()));
    ASSERT_TRUE(rig.WaitForSamples(1, kWaitMs)) << "the pending frame was lost";
    frame.SetFrame(kDvFrame, 0x42, 100, 200);
    EXPECT_EQ(1, rig.Push(&frame));
    ASSERT_TRUE(rig.WaitForSamples(2, kWaitMs));
    const std::vector<GrabbedSample> samples = rig.Samples();
    std::vector<BYTE> expected(static_cast<size_t>(kDvFrame));
    for (size_t index = 0; index < expected.size(); ++index)
      expected[index] = PushedFrameByte(0x41, index);
    EXPECT_EQ(FrameChecksum(expected.data(), expected.size()), samples[0].checksum);
    for (size_t index = 0; index < expected.size(); ++index)
      expected[index] = PushedFrameByte(0x42, index);
    EXPECT_EQ(FrameChecksum(expected.data(), expected.size()), samples[1].checksum);
    EXPECT_EQ(100, samples[0].start) << "the failed fill did not advance the output time";
    EXPECT_EQ(200, samples[0].stop);
    EXPECT_EQ(samples[0].stop, samples[1].start) << "times do not continue after the fault";
    EXPECT_EQ(S_OK, rig.Stop());
  }
  EXPECT_EQ(1, sourceAllocator->References()) << "the graph kept the source's allocator";
  sourceAllocator.Reset();
  EXPECT_EQ(liveAtStart, liveObjectCount);
}

}  // namespace
