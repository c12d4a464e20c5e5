// The DV push source inside the platform's real filter graph: source -> Sample Grabber -> Null
// Renderer, connected by IGraphBuilder::Connect, run without a clock, fed from a partner thread.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "framework/counted_object.h"
#include "tests/support/dv_graph_rig.h"
#include "tests/support/pushed_sample.h"
#include "tests/support/test_media_types.h"

namespace {

constexpr LONG kFrameBytes = 120000;
constexpr DWORD kDeliveryTimeoutMs = 2000;

struct PushedFrame {
  unsigned int checksum;
  REFERENCE_TIME duration;
};

// Pushes count frames on a thread of its own, each only after the previous one was delivered
// (so none is dropped by the one-frame slot), and remembers what each frame held.
std::vector<PushedFrame> PushFramesFromPartnerThread(DvGraphRig* rig, int first, int count,
                                                     std::vector<std::string>* problems) {
  std::vector<PushedFrame> pushed;
  std::thread partner([&] {
    PushedSample sample;
    const size_t before = rig->SampleCount();
    for (int index = first; index < first + count; ++index) {
      // Distinct bytes and a distinct duration per frame; start times far from the output's.
      const REFERENCE_TIME start = 90000000 + index * 500000LL;
      const REFERENCE_TIME duration = 333333 + index;
      sample.SetFrame(kFrameBytes, static_cast<BYTE>(index * 37 + 5), start, start + duration);
      const LONG taken = rig->Push(&sample);
      if (taken != 1)
        problems->push_back("push " + std::to_string(index) + " returned " + std::to_string(taken));
      pushed.push_back(PushedFrame{FrameChecksum(sample.Data(), kFrameBytes), duration});
      if (!rig->WaitForSamples(before + (index - first) + 1, kDeliveryTimeoutMs)) {
        problems->push_back("frame " + std::to_string(index) + " was not delivered in time");
        return;
      }
    }
  });
  partner.join();
  return pushed;
}

// The rig, built with DV video, for one test; checks at the end that the graph let go of every
// module object.
struct BuiltRig {
  const LONG liveAtStart = liveObjectCount;
  MediaTypeRecord type;
  std::unique_ptr<DvGraphRig> graph = std::make_unique<DvGraphRig>();

  BuiltRig() {
    FillDvVideoType(&type);
    const HRESULT built = graph->Build(&type);
    EXPECT_EQ(S_OK, built) << "step: " << graph->FailedStep();
  }
  ~BuiltRig() {
    graph.reset();
    EXPECT_EQ(liveAtStart, liveObjectCount);
  }
};

TEST(DvPushSourceFilter, InARealGraphDeliversEveryPushedFrameWithItsBytesAndContinuousTimes) {
  BuiltRig built;
  ASSERT_FALSE(testing::Test::HasFailure());
  DvGraphRig& rig = *built.graph;
  ASSERT_TRUE(SUCCEEDED(rig.Run()));
  std::vector<std::string> problems;
  const std::vector<PushedFrame> pushed = PushFramesFromPartnerThread(&rig, 0, 32, &problems);
  EXPECT_TRUE(problems.empty()) << problems.front();
  Sleep(50);  // several polling intervals: nothing more may come
  const std::vector<GrabbedSample> delivered = rig.Samples();
  ASSERT_EQ(pushed.size(), delivered.size());

  REFERENCE_TIME expectedStart = 0;  // a new filter's output times start at 0
  for (size_t index = 0; index < delivered.size(); ++index) {
    SCOPED_TRACE("sample " + std::to_string(index));
    EXPECT_EQ(S_OK, delivered[index].timeResult);
    EXPECT_EQ(expectedStart, delivered[index].start);
    EXPECT_EQ(pushed[index].duration, delivered[index].stop - delivered[index].start);
    EXPECT_EQ(kFrameBytes, delivered[index].length);
    EXPECT_EQ(pushed[index].checksum, delivered[index].checksum);
    expectedStart = delivered[index].stop;
  }
  EXPECT_EQ(S_OK, rig.Stop());
}

TEST(DvPushSourceFilter, InARealGraphAFramePushedWhileStoppedIsTheFirstAfterRunAndTimesGoOn) {
  BuiltRig built;
  ASSERT_FALSE(testing::Test::HasFailure());
  DvGraphRig& rig = *built.graph;
  ASSERT_TRUE(SUCCEEDED(rig.Run()));
  std::vector<std::string> problems;
  const std::vector<PushedFrame> first = PushFramesFromPartnerThread(&rig, 0, 30, &problems);
  ASSERT_TRUE(problems.empty()) << problems.front();
  ASSERT_EQ(S_OK, rig.Stop());
  const REFERENCE_TIME stoppedAt = rig.Samples().back().stop;

  PushedSample whileStopped;
  whileStopped.SetFrame(kFrameBytes, 0xA5, 7000000, 7000000 + 400000);
  EXPECT_EQ(1, rig.Push(&whileStopped));
  const unsigned int stoppedChecksum = FrameChecksum(whileStopped.Data(), kFrameBytes);
  Sleep(30);
  EXPECT_EQ(first.size(), rig.SampleCount()) << "delivered while stopped";

  ASSERT_TRUE(SUCCEEDED(rig.Run()));
  ASSERT_TRUE(rig.WaitForSamples(first.size() + 1, kDeliveryTimeoutMs));
  const std::vector<PushedFrame> after = PushFramesFromPartnerThread(&rig, 30, 3, &problems);
  EXPECT_TRUE(problems.empty()) << problems.front();

  const std::vector<GrabbedSample> delivered = rig.Samples();
  ASSERT_EQ(first.size() + 1 + after.size(), delivered.size());
  const GrabbedSample& resumed = delivered[first.size()];
  EXPECT_EQ(stoppedChecksum, resumed.checksum);
  EXPECT_EQ(stoppedAt, resumed.start);
  EXPECT_EQ(400000, resumed.stop - resumed.start);
  for (size_t index = first.size() + 1; index < delivered.size(); ++index) {
    EXPECT_EQ(delivered[index - 1].stop, delivered[index].start) << "sample " << index;
    EXPECT_EQ(after[index - first.size() - 1].checksum, delivered[index].checksum)
        << "sample " << index;
  }
  EXPECT_EQ(S_OK, rig.Stop());
}

// Two live sources in one graph, frames pushed into one only: a graph waits for a first sample
// on every paused branch unless the source says it cannot cue, so without VFW_S_CANT_CUE the
// graph would stay in transition and the fed branch would take a frame or two at most.
TEST(DvPushSourceFilter, InARealGraphASilentLiveBranchDoesNotHoldTheFedOneBack) {
  const LONG liveAtStart = liveObjectCount;
  {
    MediaTypeRecord type;
    FillDvVideoType(&type);
    DvGraphRig fed;
    ASSERT_EQ(S_OK, fed.Build(&type)) << "step: " << fed.FailedStep();
    DvGraphRig silent;
    ASSERT_EQ(S_OK, silent.BuildInto(fed.Graph(), &type)) << "step: " << silent.FailedStep();
    ComPtr<IMediaControl> control;
    ASSERT_EQ(S_OK, fed.Graph()->QueryInterface(IID_IMediaControl, control.PutVoid()));

    ASSERT_TRUE(SUCCEEDED(fed.Run()));
    OAFilterState graphState = State_Stopped;
    std::vector<std::string> problems;
    const std::vector<PushedFrame> pushed = PushFramesFromPartnerThread(&fed, 0, 20, &problems);
    EXPECT_TRUE(problems.empty()) << problems.front();
    EXPECT_EQ(S_OK, control->GetState(2000, &graphState));
    EXPECT_EQ(State_Running, graphState);
    const std::vector<GrabbedSample> delivered = fed.Samples();
    ASSERT_EQ(pushed.size(), delivered.size());
    for (size_t index = 0; index < delivered.size(); ++index) {
      EXPECT_EQ(pushed[index].checksum, delivered[index].checksum) << "sample " << index;
    }
    EXPECT_EQ(0u, silent.SampleCount());
    FILTER_STATE sourceState = State_Stopped;
    EXPECT_EQ(S_OK, silent.Source()->GetState(0, &sourceState));
    EXPECT_EQ(State_Running, sourceState);

    // The silent branch delivers as soon as its partner pushes.
    PushedSample late;
    late.SetFrame(kFrameBytes, 0x3C, 0, 400000);
    EXPECT_EQ(1, silent.Push(&late));
    EXPECT_TRUE(silent.WaitForSamples(1, kDeliveryTimeoutMs));
    ASSERT_EQ(S_OK, control->Stop());

    // Paused, the graph passes the sources' answer on instead of waiting for the renderers.
    ASSERT_TRUE(SUCCEEDED(control->Pause()));
    EXPECT_EQ(VFW_S_CANT_CUE, control->GetState(2000, &graphState));
    EXPECT_EQ(State_Paused, graphState);
    EXPECT_EQ(S_OK, control->Stop());
  }
  EXPECT_EQ(liveAtStart, liveObjectCount);
}

}  // namespace
