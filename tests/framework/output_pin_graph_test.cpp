// The negotiation against the platform's own objects: a test pin offering DV video connected
// to Wine's Null Renderer by a real filter graph.
#include <gtest/gtest.h>

#include "framework/com_ptr.h"
#include "framework/filter_base.h"
#include "framework/output_pin_base.h"
#include "tests/support/test_filter.h"
#include "tests/support/test_media_types.h"
#include "tests/support/test_pin.h"

namespace {

constexpr LONG kBufferSize = 0x40000;

ComPtr<IPin> FirstInputPin(IBaseFilter* filter) {
  ComPtr<IEnumPins> pins;
  if (FAILED(filter->EnumPins(pins.Put()))) return {};
  for (;;) {
    ComPtr<IPin> pin;
    if (pins->Next(1, pin.Put(), nullptr) != S_OK) return {};
    PIN_DIRECTION direction = PINDIR_OUTPUT;
    if (SUCCEEDED(pin->QueryDirection(&direction)) && direction == PINDIR_INPUT) return pin;
  }
}

}  // namespace

TEST(OutputPinBase, ConnectsToTheNullRendererInARealGraph) {
  const LONG before = liveObjectCount;
  {
    MediaTypeRecord video;
    FillDvVideoType(&video);
    auto source = TestFilter::Create();
    auto* pin = new TestPin(source.Get(), L"Output");
    pin->OfferedTypes().Add(video);
    pin->AcceptedTypes().Add(video);
    pin->SetBufferRequest(1, kBufferSize);

    ComPtr<IGraphBuilder> graph;
    ASSERT_EQ(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                               graph.PutVoid()),
              S_OK);
    ComPtr<IBaseFilter> renderer;
    ASSERT_EQ(CoCreateInstance(kClsidNullRenderer, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                               renderer.PutVoid()),
              S_OK);
    ASSERT_EQ(graph->AddFilter(source->AsBaseFilter(), L"Source"), S_OK);
    ASSERT_EQ(graph->AddFilter(renderer.Get(), L"Null Renderer"), S_OK);
    ComPtr<IPin> rendererInput = FirstInputPin(renderer.Get());
    ASSERT_TRUE(rendererInput);
    {
      // What the fall-back below rests on: the renderer offers no allocator of its own.
      ComPtr<IMemInputPin> rendererMemory;
      ASSERT_EQ(rendererInput.As(&rendererMemory), S_OK);
      ComPtr<IMemAllocator> offered;
      EXPECT_EQ(rendererMemory->GetAllocator(offered.Put()), VFW_E_NO_ALLOCATOR);
    }

    ASSERT_EQ(graph->Connect(pin->AsPin(), rendererInput.Get()), S_OK);

    // Connected both ways, with the one type the pin offers.
    ComPtr<IPin> peer;
    ASSERT_EQ(pin->ConnectedTo(peer.Put()), S_OK);
    EXPECT_EQ(peer.Get(), rendererInput.Get());
    ComPtr<IPin> back;
    ASSERT_EQ(rendererInput->ConnectedTo(back.Put()), S_OK);
    EXPECT_EQ(back.Get(), pin->AsPin());
    EXPECT_TRUE(SameType(&pin->ConnectionType(), &video));
    AM_MEDIA_TYPE seenByRenderer;
    ASSERT_EQ(rendererInput->ConnectionMediaType(&seenByRenderer), S_OK);
    EXPECT_TRUE(SameType(&seenByRenderer, &video));
    ClearType(&seenByRenderer);

    // The renderer has no allocator of its own, so the pin made a platform memory allocator,
    // which gives exactly the one buffer asked for.
    EXPECT_EQ(pin->DefaultAllocatorsCreated(), 1);
    ASSERT_EQ(pin->LayoutCalls().size(), 1u);
    IMemAllocator* allocator = pin->Allocator();
    ASSERT_NE(allocator, nullptr);
    EXPECT_EQ(pin->LayoutCalls()[0].allocator, allocator);
    ALLOCATOR_PROPERTIES granted = {};
    ASSERT_EQ(allocator->GetProperties(&granted), S_OK);
    EXPECT_EQ(granted.cBuffers, 1);
    EXPECT_EQ(granted.cbBuffer, kBufferSize);
    EXPECT_EQ(granted.cbAlign, 1);
    EXPECT_EQ(granted.cbPrefix, 0);

    // The agreed allocator works once the filter is active, and stops when it stops.
    ComPtr<IMediaFilter> control;
    ASSERT_EQ(graph.As(&control), S_OK);
    ASSERT_EQ(control->SetSyncSource(nullptr), S_OK);
    ASSERT_EQ(source->Pause(), S_OK);
    ComPtr<IMediaSample> sample;
    ASSERT_EQ(pin->AcquireSample(sample.Put(), nullptr, nullptr, 0), S_OK);
    EXPECT_EQ(sample->GetSize(), kBufferSize);
    sample.Reset();
    ASSERT_EQ(source->Stop(), S_OK);

    back.Reset();
    peer.Reset();
    ASSERT_EQ(graph->Disconnect(pin->AsPin()), S_OK);
    ASSERT_EQ(graph->Disconnect(rendererInput.Get()), S_OK);
    EXPECT_FALSE(pin->IsConnected());
    EXPECT_EQ(pin->Allocator(), nullptr);

    rendererInput.Reset();
    ASSERT_EQ(graph->RemoveFilter(source->AsBaseFilter()), S_OK);
    ASSERT_EQ(graph->RemoveFilter(renderer.Get()), S_OK);
    EXPECT_EQ(source->References(), 1);
  }
  EXPECT_EQ(liveObjectCount, before);
}
