#include "tools/dvcapture/partner_pusher.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "tests/tools/dvcapture/fake_push_slot.h"
#include "tests/tools/support/scratch_directory.h"
#include "tests/tools/support/synthetic_dv_clip.h"
#include "tools/dvcapture/dv_frame_source.h"

namespace {

constexpr DWORD kJoinTimeoutMs = 10000;

// A pusher over a synthetic clip and a fake slot, run to its end.
struct PushRun {
  PushRun(DvVideoStandard standard, int frames, PushPacing pacing,
          FakePushSlot::Options slotOptions, DWORD deliveryTimeoutMs = 5000)
      : slot(slotOptions, &deliveries) {
    path = scratch.File(L"clip.dv");
    created = SyntheticDvClip::Write(path, standard, frames) && reader.Open(path).IsOk();
    pusher = std::make_unique<PartnerPusher>(&source, &FakePushSlot::Push, &slot, &deliveries,
                                             pacing, deliveryTimeoutMs);
  }
  // Runs the pusher to its end; false if it did not end in time.
  bool Run() {
    if (!created) return false;
    QueryPerformanceCounter(&started);  // at or before the pusher's own start
    if (!pusher->Start().IsOk()) return false;
    const bool ended = pusher->Join(kJoinTimeoutMs);
    if (!ended) pusher->Cancel();
    deliveries.WaitUntilAtLeast(pusher->Counts().taken, 1000);
    slot.Stop();
    return ended;
  }

  ScratchDirectory scratch;
  std::wstring path;
  DvFileReader reader;
  DvFrameSource source{&reader};
  DeliveryCounter deliveries;
  FakePushSlot slot;
  std::unique_ptr<PartnerPusher> pusher;
  bool created = false;
  LARGE_INTEGER started = {};
};

TEST(PartnerPusher, FastModePushesEveryFrameWithItsBytesAndTimes) {
  PushRun run(DvVideoStandardPal, 6, PushPacing::kFast, {});
  ASSERT_TRUE(run.Run());
  const PushCounts& counts = run.pusher->Counts();
  EXPECT_EQ(counts.read, 6);
  EXPECT_EQ(counts.pushed, 6);
  EXPECT_EQ(counts.taken, 6);
  EXPECT_EQ(counts.dropped, 0);
  EXPECT_TRUE(run.pusher->Result().IsOk());
  const DvFrameFormat format = DvFrameFormat::ForStandard(DvVideoStandardPal);
  ASSERT_EQ(run.slot.Deliveries().size(), 6u);
  for (int i = 0; i < 6; ++i) {
    const FakePushSlot::Delivered& frame = run.slot.Deliveries()[size_t(i)];
    EXPECT_EQ(frame.bytes, SyntheticDvClip::Frame(DvVideoStandardPal, i)) << "frame " << i;
    EXPECT_EQ(frame.start, format.StartTime(i));
    EXPECT_EQ(frame.stop, format.StartTime(i + 1));
  }
}

TEST(PartnerPusher, FastModeWaitsForEachDeliveryAndSoNeverFindsTheSlotBusy) {
  FakePushSlot::Options slow;
  slow.deliveryDelayMs = 15;  // longer than a push: without the wait every other push would drop
  PushRun run(DvVideoStandardNtsc, 5, PushPacing::kFast, slow);
  ASSERT_TRUE(run.Run());
  EXPECT_EQ(run.pusher->Counts().dropped, 0);
  EXPECT_EQ(run.pusher->Counts().taken, 5);
  EXPECT_EQ(run.slot.Deliveries().size(), 5u);
  const std::vector<LONGLONG>& ticks = run.slot.PushTicks();
  LARGE_INTEGER frequency;
  QueryPerformanceFrequency(&frequency);
  for (size_t i = 1; i < ticks.size(); ++i) {
    EXPECT_GE(double(ticks[i] - ticks[i - 1]) * 1000 / double(frequency.QuadPart), 14.0);
  }
}

TEST(PartnerPusher, FastModePushesADroppedFrameAgain) {
  FakePushSlot::Options busy;
  busy.busyPushes = 2;
  PushRun run(DvVideoStandardNtsc, 3, PushPacing::kFast, busy);
  ASSERT_TRUE(run.Run());
  const PushCounts& counts = run.pusher->Counts();
  EXPECT_EQ(counts.dropped, 2);
  EXPECT_EQ(counts.taken, 3);
  EXPECT_EQ(counts.pushed, 5);
  ASSERT_EQ(run.slot.Deliveries().size(), 3u);
  EXPECT_EQ(run.slot.Deliveries()[0].bytes, SyntheticDvClip::Frame(DvVideoStandardNtsc, 0));
}

TEST(PartnerPusher, FastModeGivesUpWhenNothingIsDelivered) {
  FakePushSlot::Options stuck;
  stuck.deliver = false;
  PushRun run(DvVideoStandardNtsc, 3, PushPacing::kFast, stuck, 100);
  ASSERT_TRUE(run.Run());
  EXPECT_EQ(run.pusher->Result().Code(), ExitCode::kCaptureFailed);
  EXPECT_EQ(run.pusher->Counts().taken, 1);
  EXPECT_EQ(run.pusher->Counts().pushed, 1);
  // The next frame was read while the first one was awaited (so that its push would need no
  // read), but it was never pushed: not counted as read.
  EXPECT_EQ(run.reader.FramesRead(), 2);
  EXPECT_EQ(run.pusher->Counts().read, 1);
}

TEST(PartnerPusher, WaitForPushAfterEndsAtTheNextTakenPushOrWhenTheThreadEnds) {
  FakePushSlot::Options stuck;
  stuck.deliver = false;  // frame 0 is taken and never delivered: no second push comes
  PushRun run(DvVideoStandardNtsc, 3, PushPacing::kFast, stuck, 300);
  ASSERT_TRUE(run.created);
  ASSERT_TRUE(run.pusher->Start().IsOk());
  EXPECT_TRUE(run.pusher->WaitForPushAfter(0, 5000));
  EXPECT_EQ(run.pusher->TakenPushes(), 1);
  EXPECT_FALSE(run.pusher->WaitForPushAfter(1, 50));  // the thread still waits for frame 0
  EXPECT_FALSE(run.pusher->Finished());
  // It gives up on the delivery after 300 ms and ends: that ends the wait too.
  EXPECT_TRUE(run.pusher->WaitForPushAfter(1, 5000));
  EXPECT_TRUE(run.pusher->Finished());
  EXPECT_EQ(run.pusher->TakenPushes(), 1);
  ASSERT_TRUE(run.pusher->Join(kJoinTimeoutMs));
  run.slot.Stop();
}

TEST(PartnerPusher, RealTimePushesEachFrameAtItsStreamTime) {
  PushRun run(DvVideoStandardPal, 5, PushPacing::kRealTime, {});
  ASSERT_TRUE(run.Run());
  EXPECT_EQ(run.pusher->Counts().taken, 5);
  EXPECT_EQ(run.pusher->Counts().dropped, 0);
  EXPECT_EQ(run.pusher->Counts().held, 0);  // deliveries take 2 ms: nothing to wait for
  const std::vector<LONGLONG>& ticks = run.slot.PushTicks();
  ASSERT_EQ(ticks.size(), 5u);
  LARGE_INTEGER frequency;
  QueryPerformanceFrequency(&frequency);
  // Never early: frame i goes no sooner than its stream time after the pusher started (a first
  // push that a busy machine delays does not move the later ones). Never much later than that
  // either, measured from the first push.
  for (size_t i = 1; i < ticks.size(); ++i) {
    const double sinceStart =
        double(ticks[i] - run.started.QuadPart) * 1000 / double(frequency.QuadPart);
    const double sinceFirst = double(ticks[i] - ticks[0]) * 1000 / double(frequency.QuadPart);
    EXPECT_GE(sinceStart, 40.0 * double(i) - 1.0) << "frame " << i;
    EXPECT_LT(sinceFirst, 40.0 * double(i) + 30.0) << "frame " << i;
  }
}

TEST(PartnerPusher, RealTimeHoldsAFrameWhileThePreviousIsInFlight) {
  FakePushSlot::Options late;
  late.deliveryDelayMs = 50;  // every delivery takes longer than a PAL frame time (40 ms)
  PushRun run(DvVideoStandardPal, 4, PushPacing::kRealTime, late);
  ASSERT_TRUE(run.Run());
  const PushCounts& counts = run.pusher->Counts();
  EXPECT_EQ(counts.taken, 4);
  EXPECT_EQ(counts.dropped, 0);
  EXPECT_EQ(counts.held, 3);
  EXPECT_GT(counts.longestHoldMs, 5.0);
  EXPECT_LE(counts.longestHoldMs, 42.0);
}

TEST(PartnerPusher, RealTimeDropsFramesThatStillFindTheSlotBusyAfterFourFrameTimes) {
  FakePushSlot::Options stuck;
  stuck.deliver = false;
  PushRun run(DvVideoStandardPal, 4, PushPacing::kRealTime, stuck);
  ASSERT_TRUE(run.Run());
  const PushCounts& counts = run.pusher->Counts();
  EXPECT_EQ(counts.pushed, 4);
  EXPECT_EQ(counts.taken, 1);
  EXPECT_EQ(counts.dropped, 3);
  EXPECT_EQ(counts.held, 3);
  // Frame 1 is due at 40 ms and held until 200 ms (four PAL frame times later), then pushed:
  // never before that, however late a busy machine lets the thread get there.
  ASSERT_GE(run.slot.PushTicks().size(), 2u);
  LARGE_INTEGER frequency;
  QueryPerformanceFrequency(&frequency);
  const double secondPushMs =
      1000.0 * double(run.slot.PushTicks()[1] - run.started.QuadPart) / double(frequency.QuadPart);
  EXPECT_GE(secondPushMs, 199.0);
  EXPECT_GT(counts.longestHoldMs, 0.0);
  EXPECT_LT(counts.longestHoldMs, 1000.0);
  EXPECT_TRUE(run.pusher->Result().IsOk());
  EXPECT_EQ(run.pusher->TakenPushTicks().size(), 1u);
}

// A source that can wait is never pushed into a busy slot: where the real-time schedule of a
// camcorder gives up after four frame times (the test above), a followed source waits for the
// graph as long as a delivery may take.
TEST(PartnerPusher, FollowingASourceWaitsForASlowGraphInsteadOfDropping) {
  FakePushSlot::Options slow;
  slow.deliveryDelayMs = 250;  // more than four PAL frame times (160 ms)
  PushRun run(DvVideoStandardPal, 4, PushPacing::kFollowSource, slow);
  ASSERT_TRUE(run.Run());
  const PushCounts& counts = run.pusher->Counts();
  EXPECT_EQ(counts.pushed, 4);
  EXPECT_EQ(counts.taken, 4);
  EXPECT_EQ(counts.dropped, 0);
  EXPECT_EQ(counts.held, 3);
  EXPECT_GE(counts.longestHoldMs, 160.0);
  EXPECT_TRUE(run.pusher->Result().IsOk());
}

TEST(PartnerPusher, CountsRefusedPushesAndGoesOn) {
  FakePushSlot::Options refusing;
  refusing.answer = 0;
  PushRun run(DvVideoStandardNtsc, 3, PushPacing::kFast, refusing);
  ASSERT_TRUE(run.Run());
  EXPECT_EQ(run.pusher->Counts().refused, 3);
  EXPECT_EQ(run.pusher->Counts().taken, 0);
  EXPECT_TRUE(run.pusher->Result().IsOk());
}

TEST(PartnerPusher, StopsAtAnErrorFromThePushEntry) {
  FakePushSlot::Options failing;
  failing.answer = E_POINTER;
  PushRun run(DvVideoStandardNtsc, 3, PushPacing::kFast, failing);
  ASSERT_TRUE(run.Run());
  EXPECT_EQ(run.pusher->Counts().pushed, 1);
  EXPECT_EQ(run.pusher->Result().Code(), ExitCode::kCaptureFailed);
}

TEST(PartnerPusher, StopsWhereTheInputCannotBeReadOn) {
  ScratchDirectory scratch;
  std::vector<BYTE> bytes = SyntheticDvClip::Frame(DvVideoStandardNtsc, 0);
  // From frame 2 on the stream is PAL: frames that cannot go into an NTSC capture.
  const std::vector<BYTE> pal = SyntheticDvClip::Frames(DvVideoStandardPal, 2);
  bytes.insert(bytes.end(), pal.begin(), pal.end());
  const std::wstring path = scratch.File(L"clip.dv");
  ASSERT_TRUE(SyntheticDvClip::WriteBytes(path, bytes));
  DvFileReader reader;
  ASSERT_TRUE(reader.Open(path).IsOk());
  DvFrameSource source(&reader);
  DeliveryCounter deliveries;
  FakePushSlot slot({}, &deliveries);
  PartnerPusher pusher(&source, &FakePushSlot::Push, &slot, &deliveries, PushPacing::kFast);
  ASSERT_TRUE(pusher.Start().IsOk());
  ASSERT_TRUE(pusher.Join(kJoinTimeoutMs));
  EXPECT_EQ(pusher.Counts().read, 1);
  EXPECT_EQ(pusher.Result().Code(), ExitCode::kBadInput);
  // The failed read came while frame 0 travelled: the thread still saw it arrive before ending.
  EXPECT_EQ(deliveries.Count(), 1);
}

// A live feed that stalls, as a pipe from a program that stops writing for a while: the frames
// of `inner`, each of `stalls` only after its wait.
class StallingSource final : public FrameSource {
 public:
  struct Stall {
    int64_t beforeFrame;
    DWORD ms;
  };
  StallingSource(FrameSource* inner, std::vector<Stall> stalls)
      : inner(inner), stalls(std::move(stalls)) {}

  uint32_t MaxFrameBytes() const override { return inner->MaxFrameBytes(); }
  int64_t FrameCount() const override { return inner->FrameCount(); }
  HRESULT ReadFrame(BYTE* buffer, uint32_t* bytes, REFERENCE_TIME* start, REFERENCE_TIME* stop,
                    CaptureStatus* status) override {
    for (const Stall& stall : stalls) {
      if (stall.beforeFrame == next) Sleep(stall.ms);
    }
    ++next;
    return inner->ReadFrame(buffer, bytes, start, stop, status);
  }

 private:
  FrameSource* const inner;
  const std::vector<Stall> stalls;
  int64_t next = 0;
};

struct StallCase {
  const char* name;
  DvVideoStandard standard;
  int frames;
  std::vector<StallingSource::Stall> stalls;
};

class PartnerPusherStalls : public testing::TestWithParam<StallCase> {};

// Following a source that stalls, every frame is taken, and no push comes sooner than a frame
// time after the one before it: the late frames are not pushed faster to catch up (which is
// what made the filter drop them). Only lower bounds on the spacing, with room for the clock.
TEST_P(PartnerPusherStalls, FollowingTheSourceLosesNothingAndNeverOutrunsTheRate) {
  const StallCase& c = GetParam();
  ScratchDirectory scratch;
  const std::wstring path = scratch.File(L"clip.dv");
  ASSERT_TRUE(SyntheticDvClip::Write(path, c.standard, c.frames));
  DvFileReader reader;
  ASSERT_TRUE(reader.Open(path).IsOk());
  DvFrameSource frames(&reader);
  StallingSource source(&frames, c.stalls);
  DeliveryCounter deliveries;
  FakePushSlot slot({}, &deliveries);
  PartnerPusher pusher(&source, &FakePushSlot::Push, &slot, &deliveries, PushPacing::kFollowSource);
  ASSERT_TRUE(pusher.Start().IsOk());
  ASSERT_TRUE(pusher.Join(kJoinTimeoutMs));
  deliveries.WaitUntilAtLeast(pusher.Counts().taken, 1000);
  slot.Stop();

  const PushCounts& counts = pusher.Counts();
  EXPECT_TRUE(pusher.Result().IsOk());
  EXPECT_EQ(counts.read, c.frames);
  EXPECT_EQ(counts.taken, c.frames);
  EXPECT_EQ(counts.dropped, 0);
  EXPECT_GE(counts.late, int64_t(c.stalls.size()));
  ASSERT_EQ(slot.Deliveries().size(), size_t(c.frames));
  for (int i = 0; i < c.frames; ++i) {
    EXPECT_EQ(slot.Deliveries()[size_t(i)].bytes, SyntheticDvClip::Frame(c.standard, i))
        << "frame " << i;
  }
  LARGE_INTEGER frequency;
  QueryPerformanceFrequency(&frequency);
  const double periodMs = 1000.0 / DvFrameFormat::ForStandard(c.standard).FramesPerSecond();
  const std::vector<LONGLONG>& ticks = slot.PushTicks();
  ASSERT_EQ(ticks.size(), size_t(c.frames));
  for (size_t i = 1; i < ticks.size(); ++i) {
    double waitedMs = 0.8 * periodMs;
    for (const StallingSource::Stall& stall : c.stalls) {
      if (stall.beforeFrame == int64_t(i)) waitedMs = 0.8 * stall.ms;
    }
    const double spacingMs = double(ticks[i] - ticks[i - 1]) * 1000 / double(frequency.QuadPart);
    EXPECT_GE(spacingMs, waitedMs) << "push " << i;
  }
}

INSTANTIATE_TEST_SUITE_P(
    , PartnerPusherStalls,
    testing::Values(StallCase{"PalStallsOnce", DvVideoStandardPal, 10, {{4, 300}}},
                    StallCase{"NtscStallsTwice", DvVideoStandardNtsc, 10, {{1, 200}, {6, 150}}},
                    StallCase{"StallsBeforeTheFirstFrame", DvVideoStandardNtsc, 6, {{0, 200}}}),
    [](const testing::TestParamInfo<StallCase>& info) { return std::string(info.param.name); });

TEST(PartnerPusher, CancelEndsARealTimeRunEarly) {
  ScratchDirectory scratch;
  const std::wstring path = scratch.File(L"clip.dv");
  ASSERT_TRUE(SyntheticDvClip::Write(path, DvVideoStandardPal, 50));  // two seconds of frames
  DvFileReader reader;
  ASSERT_TRUE(reader.Open(path).IsOk());
  DvFrameSource source(&reader);
  DeliveryCounter deliveries;
  FakePushSlot slot({}, &deliveries);
  PartnerPusher pusher(&source, &FakePushSlot::Push, &slot, &deliveries, PushPacing::kRealTime);
  ASSERT_TRUE(pusher.Start().IsOk());
  Sleep(100);
  pusher.Cancel();
  ASSERT_TRUE(pusher.Join(1000));
  EXPECT_LT(pusher.Counts().pushed, 50);
  EXPECT_TRUE(pusher.Finished());
}

// A source that throws on its third frame, as one that runs out of memory would.
class ThrowingSource final : public FrameSource {
 public:
  explicit ThrowingSource(FrameSource* inner) : inner(inner) {}
  uint32_t MaxFrameBytes() const override { return inner->MaxFrameBytes(); }
  int64_t FrameCount() const override { return inner->FrameCount(); }
  HRESULT ReadFrame(BYTE* buffer, uint32_t* bytes, REFERENCE_TIME* start, REFERENCE_TIME* stop,
                    CaptureStatus* status) override {
    if (++reads == 3) throw std::runtime_error("the source broke");
    return inner->ReadFrame(buffer, bytes, start, stop, status);
  }

 private:
  FrameSource* const inner;
  int reads = 0;
};

// The push thread's entry point is a boundary: what its work throws ends the thread as a
// failure the capture reports, with the frames before it pushed.
TEST(PartnerPusher, AThrowOnThePushThreadEndsItAsAFailure) {
  PushRun run(DvVideoStandardNtsc, 5, PushPacing::kFast, {});
  ThrowingSource throwing(&run.source);
  run.pusher = std::make_unique<PartnerPusher>(&throwing, &FakePushSlot::Push, &run.slot,
                                               &run.deliveries, PushPacing::kFast);
  ASSERT_TRUE(run.Run());
  EXPECT_TRUE(run.pusher->Finished());
  EXPECT_EQ(run.pusher->Counts().read, 2);
  const CaptureStatus& result = run.pusher->Result();
  EXPECT_EQ(result.Code(), ExitCode::kCaptureFailed);
  EXPECT_EQ(result.Message(), "push thread: internal error: the source broke");
}

}  // namespace
