/*
 * Checks a DV push source pin in two ways. The first tests call the pin directly: PushFrame copies
 * a sample into the pin's one frame slot and raises a new-frame flag, and FillFromSlot copies the
 * slot into an output sample, stamps it and lowers the flag. The later tests connect the pin to a
 * recording downstream pin and let a worker thread poll that flag, so a push on the test thread
 * comes out as a delivery on another thread. Flag, slot and running output time outlive a stop,
 * and many expected values follow from that. Loop tests set media type, allocator and answer
 * first, then connect, pause and push.
 */
#include "dv_source/dv_push_source_pin.h"

#include <gtest/gtest.h>

#include <atomic>
#include <climits>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "dv_source/dv_push_source_filter.h"
#include "framework/com_ptr.h"
#include "framework/counted_object.h"
#include "tests/support/call_recorder.h"
#include "tests/support/dv_graph_rig.h"
#include "tests/support/fake_allocator.h"
#include "tests/support/fake_input_pin.h"
#include "tests/support/fake_media_sample.h"
#include "tests/support/hooked_allocator.h"
#include "tests/support/pushed_sample.h"
#include "tests/support/recording_event_sink.h"
#include "tests/support/scripted_filter.h"
#include "tests/support/test_media_types.h"
#include "tests/support/test_waits.h"

namespace {

// An upper limit for waits on a condition, not a fixed delay: such a wait goes on as soon as its
// condition holds, so a generous value costs time only when a test fails.
constexpr DWORD kWaitMs = 3000;
// Shorter than a slot, since a push of 144000 bytes is taken too. A frame of this size therefore
// leaves older bytes behind it in the slot.
constexpr LONG kDvFrame = 120000;

// A new DV push source filter held through its IBaseFilter; checks at the end that nothing of
// the module stays alive.
struct DvFilter {
  // Members are initialised in the order they are declared, and this struct depends on it. The
  // count has to be read before the filter exists, and created needs its starting value before the
  // factory writes the real result into it. With created declared after object, its initialiser
  // would overwrite that result.
  const LONG liveAtStart = liveObjectCount;
  HRESULT created = E_UNEXPECTED;
  DvPushSourceFilter* object =
      static_cast<DvPushSourceFilter*>(CreateDvPushSourceFilter(nullptr, &created));
  ComPtr<IBaseFilter> filter{object->AsBaseFilter()};
  DvPushSourcePin* pin = object->OutputPin();

  DvFilter() { EXPECT_EQ(S_OK, created); }
  ~DvFilter() {
    // Released by hand, because members are destroyed only after this body has run. Without the
    // Reset the count below would still include the filter and its pin.
    filter.Reset();
    EXPECT_EQ(liveAtStart, liveObjectCount);
  }
  // Pushes through the callback and context that the filter hands out, so the result is the
  // entry's LONG and not the HRESULT of PushFrame.
  LONG Entry(IMediaSample* sample) {
    PushSampleCallback push = nullptr;
    void* context = nullptr;
    EXPECT_EQ(S_OK, object->GetPushCallback(&push, &context));
    return push(sample, context);
  }
};

// Fills a new sample of size bytes, first set to 0xEE everywhere so unwritten bytes show.
ComPtr<FakeMediaSample> Fill(DvPushSourcePin* pin, LONG size, HRESULT expected = S_OK) {
  ComPtr<FakeMediaSample> sample = FakeMediaSample::Create(size);
  std::memset(sample->Buffer(), 0xEE, static_cast<size_t>(size));
  EXPECT_EQ(expected, pin->FillFromSlot(sample.Get()));
  return sample;
}

// Index of the first byte in [from, to) that differs from what expected gives, or -1.
long long FirstMismatch(const BYTE* data, size_t from, size_t to,
                        const std::function<BYTE(size_t)>& expected) {
  // An empty range gives -1. Callers rely on this when a frame fills the whole slot or a sample
  // has no bytes behind the written part.
  for (size_t index = from; index < to; ++index) {
    if (data[index] != expected(index)) return static_cast<long long>(index);
  }
  return -1;
}

std::function<BYTE(size_t)> FrameBytes(BYTE seed) {
  // The seed is captured by value, so the returned function stays valid after this call has ended.
  return [seed](size_t index) { return PushedFrameByte(seed, index); };
}
std::function<BYTE(size_t)> Constant(BYTE value) {
  return [value](size_t) { return value; };
}

// --- The frame slot: one push after a delivered frame A ------------------------------------

enum class SlotAfter { Taken, Zeroed, Unchanged };

// One way a pushed sample can look, with what it does to a slot that already holds frame A.
// Result, bytes and times are separate columns because they don't move together: a push can fail
// and still leave its times in the slot.
struct PushCase {
  const char* name;
  LONG length;            // the reported length (the buffer holds at most FrameSlotSize)
  HRESULT pointerResult;  // of the pushed sample's GetPointer
  HRESULT timeResult;     // of its GetTime (which writes the times in any case)
  HRESULT expected;       // PushFrame's result
  LONG entryResult;       // PushSampleEntry's result
  // Taken is also the one outcome that raises the new-frame flag; a zeroed slot leaves it down.
  SlotAfter slot;
  bool timesWritten;  // whether the pushed times reached the slot
};

// GoogleTest finds this overload by argument lookup and prints the case's name in failure messages
// instead of the raw bytes of the struct.
void PrintTo(const PushCase& item, std::ostream* out) { *out << item.name; }

class DvPushSourcePinPush : public testing::TestWithParam<PushCase> {
 protected:
  // Two different seeds, so that a slot holding part of A and part of B can be told apart byte by
  // byte.
  static constexpr BYTE kSeedA = 0x11;
  static constexpr BYTE kSeedB = 0x77;

  // Frame A of a whole slot with times (100, 140), pushed and filled: output time is now 40.
  static void DeliverFrameA(DvPushSourcePin* pin) {
    PushedSample a;
    a.SetFrame(FrameSlotSize, kSeedA, 100, 140);
    ASSERT_EQ(S_OK, pin->PushFrame(&a));
    // This fill is needed before the next push: it lowers the flag, and a push that finds the flag
    // raised is dropped with S_FALSE whatever its sample looks like.
    Fill(pin, FrameSlotSize);
    ASSERT_FALSE(pin->HasNewFrame());
  }
  // Frame B as the case describes it, with times (1000, 1300).
  static void MakeFrameB(PushedSample* b) {
    const PushCase& item = GetParam();
    // Keeps the stored bytes within what the buffer can hold while the reported length stays as
    // the case gives it. For FrameSlotSize + 1 a full slot is stored and one byte more is
    // reported; for -1 nothing is stored and -1 is reported.
    const LONG stored =
        item.length < 0 ? 0 : (item.length > FrameSlotSize ? FrameSlotSize : item.length);
    b->SetFrame(stored, kSeedB, 1000, 1300);
    b->SetReportedLength(item.length);
    b->SetPointerResult(item.pointerResult);
    b->SetTimeResult(item.timeResult);
  }
};

TEST_P(DvPushSourcePinPush, ChangesTheSlotExactlyAsTheSampleDeserves) {
  const PushCase& item = GetParam();
  DvFilter rig;
  DeliverFrameA(rig.pin);
  PushedSample b;
  MakeFrameB(&b);

  EXPECT_EQ(item.expected, rig.pin->PushFrame(&b));
  // Has to be read before the fill below, which lowers the flag.
  EXPECT_EQ(item.slot == SlotAfter::Taken, rig.pin->HasNewFrame());
  EXPECT_EQ(0, b.References()) << "the slot kept a reference on the pushed sample";

  // Whatever the flag says, a fill shows the slot's bytes and times.
  ComPtr<FakeMediaSample> out = Fill(rig.pin, FrameSlotSize);
  const BYTE* data = out->Buffer();
  const size_t slot = static_cast<size_t>(FrameSlotSize);
  switch (item.slot) {
    case SlotAfter::Taken:
      // For OneByte, byte 0 comes from B and the bytes from 1 on are still A's, because a push
      // overwrites no more than its own length. For WholeSlot the second range is empty and
      // passes.
      EXPECT_EQ(-1, FirstMismatch(data, 0, static_cast<size_t>(item.length), FrameBytes(kSeedB)));
      EXPECT_EQ(-1, FirstMismatch(data, static_cast<size_t>(item.length), slot, FrameBytes(kSeedA)))
          << "the older frame's bytes behind the new one are gone";
      EXPECT_EQ(item.length, out->GetActualDataLength());
      break;
    case SlotAfter::Zeroed:
      EXPECT_EQ(-1, FirstMismatch(data, 0, slot, Constant(0)));
      EXPECT_EQ(FrameSlotSize, out->GetActualDataLength());  // the last frame taken was A
      break;
    case SlotAfter::Unchanged:
      EXPECT_EQ(-1, FirstMismatch(data, 0, slot, FrameBytes(kSeedA)));
      EXPECT_EQ(FrameSlotSize, out->GetActualDataLength());
      break;
  }
  // The start is 40 in each case, as A ran from 0 to 40. The stop adds the duration held in the
  // slot: 1300 - 1000 = 300 gives 340 if B's times got there, otherwise A's 140 - 100 = 40 gives
  // 80.
  const FakeMediaSample::Times times = out->LastTimes();
  EXPECT_EQ(40, times.start);
  EXPECT_EQ(40 + (item.timesWritten ? 300 : 40), times.stop);
}

TEST_P(DvPushSourcePinPush, PushEntryReportsOneOrZero) {
  DvFilter rig;
  DeliverFrameA(rig.pin);
  PushedSample b;
  MakeFrameB(&b);
  // The entry folds the HRESULT into success or failure: S_FALSE and VFW_S_NO_STOP_TIME count as 1
  // just like S_OK, and failure codes give 0.
  EXPECT_EQ(GetParam().entryResult, rig.Entry(&b));
}

// The rows also fix the order of the checks in PushFrame. TooLongWithoutBuffer ends in E_FAIL with
// the slot untouched, so the length is judged before a failed GetPointer can zero the slot. Empty
// and NoBuffer zero it and leave before the times are read. NoTimes and GetTimeFails leave A's
// bytes but change the times, so GetTime writes into the slot before the copy, and its failure
// stops the copy. NoStopTime is a success code and passes through unchanged.
INSTANTIATE_TEST_SUITE_P(
    Samples, DvPushSourcePinPush,
    testing::Values(
        PushCase{"DvFrame", kDvFrame, S_OK, S_OK, S_OK, 1, SlotAfter::Taken, true},
        PushCase{"OneByte", 1, S_OK, S_OK, S_OK, 1, SlotAfter::Taken, true},
        PushCase{"WholeSlot", FrameSlotSize, S_OK, S_OK, S_OK, 1, SlotAfter::Taken, true},
        PushCase{"NoStopTime", kDvFrame, S_OK, VFW_S_NO_STOP_TIME, VFW_S_NO_STOP_TIME, 1,
                 SlotAfter::Taken, true},
        PushCase{"OneByteTooLong", FrameSlotSize + 1, S_OK, S_OK, E_FAIL, 0, SlotAfter::Unchanged,
                 false},
        PushCase{"MinusOne", -1, S_OK, S_OK, E_FAIL, 0, SlotAfter::Unchanged, false},
        PushCase{"MostNegative", LONG_MIN, S_OK, S_OK, E_FAIL, 0, SlotAfter::Unchanged, false},
        PushCase{"TooLongWithoutBuffer", FrameSlotSize + 1, E_POINTER, S_OK, E_FAIL, 0,
                 SlotAfter::Unchanged, false},
        PushCase{"Empty", 0, S_OK, S_OK, S_FALSE, 1, SlotAfter::Zeroed, false},
        PushCase{"NoBuffer", kDvFrame, E_FAIL, S_OK, S_FALSE, 1, SlotAfter::Zeroed, false},
        PushCase{"NoTimes", kDvFrame, S_OK, VFW_E_SAMPLE_TIME_NOT_SET, VFW_E_SAMPLE_TIME_NOT_SET, 0,
                 SlotAfter::Unchanged, true},
        PushCase{"GetTimeFails", kDvFrame, S_OK, E_UNEXPECTED, E_UNEXPECTED, 0,
                 SlotAfter::Unchanged, true}),
    [](const testing::TestParamInfo<PushCase>& info) { return std::string(info.param.name); });

TEST(DvPushSourcePin, PushWhileAFrameIsPendingWaitsAMillisecondAndDropsThePushedOne) {
  DvFilter rig;
  PushedSample a;
  a.SetFrame(kDvFrame, 0x21, 100, 140);
  // Not filled afterwards, so the flag stays raised and the next push meets a pending frame.
  ASSERT_EQ(S_OK, rig.pin->PushFrame(&a));

  PushedSample b;
  b.SetFrame(kDvFrame, 0x42, 1000, 1300);
  LARGE_INTEGER frequency, before, after;
  QueryPerformanceFrequency(&frequency);
  QueryPerformanceCounter(&before);
  EXPECT_EQ(S_FALSE, rig.pin->PushFrame(&b));
  QueryPerformanceCounter(&after);
  // Ticks times 10000 divided by ticks per second gives tenths of a millisecond. At 10 MHz, 1 ms
  // is 10000 ticks and yields 10; asking for 9 leaves room for the truncating division and a
  // slightly early wake.
  EXPECT_GE((after.QuadPart - before.QuadPart) * 10000 / frequency.QuadPart, 9)  // in 0.1 ms
      << "the drop did not wait 1 ms";
  EXPECT_EQ(0, b.LengthReads()) << "the dropped sample was looked at";
  EXPECT_EQ(1, rig.Entry(&b));  // dropped, and still reported as a success
  EXPECT_TRUE(rig.pin->HasNewFrame());

  ComPtr<FakeMediaSample> out = Fill(rig.pin, FrameSlotSize);
  EXPECT_EQ(-1, FirstMismatch(out->Buffer(), 0, kDvFrame, FrameBytes(0x21)));
  // A's duration of 40 is still in the slot. Had B's times got through, the stop would be 300.
  EXPECT_EQ(40, out->LastTimes().stop);
  EXPECT_FALSE(rig.pin->HasNewFrame());
}

TEST(DvPushSourcePin, OutputTimesContinueFromFrameToFrameWithThePushedDurations) {
  struct Step {
    REFERENCE_TIME pushedStart, pushedStop, start, stop;
  };
  // Each output start is the previous output stop, and each output stop adds pushedStop -
  // pushedStart. The pushed start itself has no influence: the third step gives 80 + (900 - 1000)
  // = -20, and the last one, close to the lowest 64-bit value, still adds exactly 100 and goes
  // from -10 to 90.
  const Step steps[] = {
      {100, 140, 0, 40},    {500, 540, 40, 80},
      {1000, 900, 80, -20},  // stop below start: the output goes back by the difference
      {0, 10, -20, -10},    {LLONG_MIN + 5, LLONG_MIN + 105, -10, 90},
  };
  DvFilter rig;
  PushedSample sample;
  // One filter serves all steps, since the running time carried from one to the next is what is
  // being checked. Each step fills before the next push, or that push would be dropped.
  for (const Step& step : steps) {
    sample.SetFrame(kDvFrame, 3, step.pushedStart, step.pushedStop);
    ASSERT_TRUE(SUCCEEDED(rig.pin->PushFrame(&sample)));
    ComPtr<FakeMediaSample> out = Fill(rig.pin, FrameSlotSize);
    const FakeMediaSample::Times times = out->LastTimes();
    EXPECT_TRUE(times.startGiven && times.stopGiven);
    EXPECT_EQ(step.start, times.start) << "pushed " << step.pushedStart;
    EXPECT_EQ(step.stop, times.stop) << "pushed " << step.pushedStart;
    EXPECT_TRUE(out->SyncPoint());
    EXPECT_EQ(1, out->SetSyncPointCalls());
  }
}

TEST(DvPushSourcePin, OutputSwitchedOffDeliversZerosOfTheSameSizeAndTimes) {
  DvFilter rig;
  PushedSample a;
  a.SetFrame(kDvFrame, 0x5A, 100, 140);
  ASSERT_EQ(S_OK, rig.pin->PushFrame(&a));
  ComPtr<FakeMediaSample> on = Fill(rig.pin, FrameSlotSize);
  EXPECT_EQ(-1, FirstMismatch(on->Buffer(), 0, kDvFrame, FrameBytes(0x5A)));

  EXPECT_EQ(S_OK, rig.pin->SetOutputEnabled(0));
  // Nothing was pushed here. A change of the switch raises the same flag as a push, so that
  // downstream soon gets a frame in the new state.
  EXPECT_TRUE(rig.pin->HasNewFrame()) << "the switch delivers the slot once more";
  ComPtr<FakeMediaSample> off = Fill(rig.pin, FrameSlotSize);
  EXPECT_EQ(-1, FirstMismatch(off->Buffer(), 0, FrameSlotSize, Constant(0)));
  EXPECT_EQ(on->GetActualDataLength(), off->GetActualDataLength());
  // The repeated delivery uses the duration still in the slot, so the output runs from 40 to 80
  // and time goes on without a gap.
  EXPECT_EQ(40, off->LastTimes().stop - off->LastTimes().start);
  EXPECT_EQ(on->LastTimes().stop, off->LastTimes().start);

  PushedSample b;
  b.SetFrame(1000, 0x66, 0, 25);
  ASSERT_EQ(S_OK, rig.pin->PushFrame(&b));
  ComPtr<FakeMediaSample> next = Fill(rig.pin, FrameSlotSize);
  // Checks the whole slot and not only the 1000 pushed bytes: neither the new frame nor older
  // bytes behind it may show while the output is off.
  EXPECT_EQ(-1, FirstMismatch(next->Buffer(), 0, FrameSlotSize, Constant(0)));
  EXPECT_EQ(1000, next->GetActualDataLength());
  EXPECT_EQ(25, next->LastTimes().stop - next->LastTimes().start);
}

// The new value is compared with the stored one as a number, not as on or off. Going from 1 to 2
// is a change, returns S_OK and raises the flag; setting 2 again returns S_FALSE and leaves the
// flag alone.
TEST(DvPushSourcePin, OutputSwitchStoresAnyValueAndRaisesTheFlagOnlyOnAChange) {
  DvFilter rig;
  EXPECT_EQ(1, rig.pin->IsOutputEnabled());
  EXPECT_EQ(S_FALSE, rig.pin->SetOutputEnabled(1));
  EXPECT_FALSE(rig.pin->HasNewFrame());
  EXPECT_EQ(S_OK, rig.pin->SetOutputEnabled(2));
  EXPECT_EQ(2, rig.pin->IsOutputEnabled());
  EXPECT_TRUE(rig.pin->HasNewFrame());

  // Before any push: the zeroed slot, with start and stop both at the running time (0).
  ComPtr<FakeMediaSample> out = Fill(rig.pin, FrameSlotSize);
  EXPECT_EQ(-1, FirstMismatch(out->Buffer(), 0, FrameSlotSize, Constant(0)));
  EXPECT_EQ(0, out->LastTimes().start);
  EXPECT_EQ(0, out->LastTimes().stop);
  EXPECT_EQ(0, out->GetActualDataLength()) << "no frame was taken yet";
  EXPECT_FALSE(rig.pin->HasNewFrame());
  EXPECT_EQ(S_FALSE, rig.pin->SetOutputEnabled(2));
  EXPECT_FALSE(rig.pin->HasNewFrame());
  EXPECT_EQ(S_OK, rig.pin->SetOutputEnabled(-7));
  EXPECT_EQ(-7, rig.pin->IsOutputEnabled());
}

// Two lengths are at work. The bytes written are the smaller of sample size and slot size,
// whatever the frame's length; the length set on the sample is the smaller of sample size and
// frame length. A slot-sized sample with a frame of 120000 bytes gets the whole slot written but
// reports 120000.
TEST(DvPushSourcePin, FillWritesTheSmallerOfSampleAndSlotAndSetsTheCarriedLength) {
  struct SizeCase {
    LONG sampleSize, frameLength, written, carried;
  };
  const SizeCase cases[] = {
      {1000, FrameSlotSize, 1000, 1000},
      {FrameSlotSize, FrameSlotSize, FrameSlotSize, FrameSlotSize},
      {FrameSlotSize + 100, FrameSlotSize, FrameSlotSize, FrameSlotSize},
      {1000, kDvFrame, 1000, 1000},
      {FrameSlotSize, kDvFrame, FrameSlotSize, kDvFrame},
      {FrameSlotSize + 100, kDvFrame, FrameSlotSize, kDvFrame},
  };
  for (const SizeCase& item : cases) {
    SCOPED_TRACE("sample " + std::to_string(item.sampleSize) + ", frame " +
                 std::to_string(item.frameLength));
    // A new filter for each case keeps the slot and the flag of one case out of the next.
    DvFilter rig;
    PushedSample whole;
    whole.SetFrame(FrameSlotSize, 0x31, 0, 10);
    ASSERT_EQ(S_OK, rig.pin->PushFrame(&whole));
    // Lowers the flag so that the second push is taken. The whole slot now holds seed 0x31, which
    // the shorter frame then overwrites only in part.
    Fill(rig.pin, FrameSlotSize);
    PushedSample frame;
    frame.SetFrame(item.frameLength, 0x31, 0, 10);  // the same bytes, so the slot reads seed 0x31
    ASSERT_EQ(S_OK, rig.pin->PushFrame(&frame));

    ComPtr<FakeMediaSample> out = Fill(rig.pin, item.sampleSize);
    const size_t written = static_cast<size_t>(item.written);
    EXPECT_EQ(-1, FirstMismatch(out->Buffer(), 0, written, FrameBytes(0x31)));
    // The bytes behind the written part must still hold the 0xEE that Fill put there. With a
    // sample of FrameSlotSize + 100 these are the last 100 bytes; for the smaller samples the
    // range is empty.
    EXPECT_EQ(-1, FirstMismatch(out->Buffer(), written, static_cast<size_t>(item.sampleSize),
                                Constant(0xEE)))
        << "wrote past the slot";
    EXPECT_EQ(item.carried, out->GetActualDataLength());
  }
}

TEST(DvPushSourcePin, FailedGetPointerOfTheOutputSampleKeepsTheFrameButAdvancesTime) {
  DvFilter rig;
  PushedSample a;
  a.SetFrame(kDvFrame, 0x44, 100, 140);
  ASSERT_EQ(S_OK, rig.pin->PushFrame(&a));

  ComPtr<FakeMediaSample> failing = FakeMediaSample::Create(FrameSlotSize);
  failing->FailGetPointer(E_OUTOFMEMORY);
  // The sample is stamped 0 to 40 before its pointer is asked for, so the running time has moved
  // on when GetPointer fails. The flag stays up and the frame can be fetched again, but the retry
  // below runs from 40 to 80 and the first 40 units are never delivered with data.
  EXPECT_EQ(E_OUTOFMEMORY, rig.pin->FillFromSlot(failing.Get()));
  EXPECT_TRUE(rig.pin->HasNewFrame());
  EXPECT_EQ(40, failing->LastTimes().stop);

  ComPtr<FakeMediaSample> out = Fill(rig.pin, FrameSlotSize);
  EXPECT_EQ(40, out->LastTimes().start);
  EXPECT_EQ(80, out->LastTimes().stop);
  EXPECT_EQ(-1, FirstMismatch(out->Buffer(), 0, kDvFrame, FrameBytes(0x44)));
  EXPECT_FALSE(rig.pin->HasNewFrame());
}

TEST(DvPushSourcePin, NullSamplesAreRefusedWithEPointer) {
  DvFilter rig;
  EXPECT_EQ(E_POINTER, rig.pin->FillFromSlot(nullptr));
  EXPECT_EQ(E_POINTER, rig.pin->PushFrame(nullptr));
  PushSampleCallback push = nullptr;
  void* context = nullptr;
  ASSERT_EQ(S_OK, rig.object->GetPushCallback(&push, &context));
  PushedSample sample;
  sample.SetFrame(10, 1, 0, 1);
  // For a null sample or context the entry returns E_POINTER itself, a third kind of result
  // besides 1 and 0. A caller that tests for non-zero would take it for a success.
  EXPECT_EQ(E_POINTER, push(nullptr, context));
  EXPECT_EQ(E_POINTER, push(&sample, nullptr));
  EXPECT_EQ(0, sample.LengthReads());
  EXPECT_FALSE(rig.pin->HasNewFrame());
}

// --- Types, buffers, quality --------------------------------------------------------------

TEST(DvPushSourcePin, OffersTheDefaultTypeUntilOneIsSelected) {
  DvFilter rig;
  MediaTypeRecord offered;
  FillPcmAudioType(&offered);  // something to overwrite
  EXPECT_EQ(S_OK, rig.pin->TypeAt(0, &offered));
  EXPECT_TRUE(IsEqualGUID(GUID_NULL, offered.majortype));
  EXPECT_TRUE(IsEqualGUID(GUID_NULL, offered.subtype));
  EXPECT_TRUE(IsEqualGUID(GUID_NULL, offered.formattype));
  EXPECT_EQ(0u, offered.cbFormat);
  EXPECT_EQ(nullptr, offered.pbFormat);
  MediaTypeRecord defaultType;
  // The pin compares a proposed type with the one it currently offers. Before a selection that is
  // the empty default record, so even a DV type is refused.
  EXPECT_EQ(S_OK, rig.pin->AcceptsType(&defaultType));
  MediaTypeRecord video;
  FillDvVideoType(&video);
  EXPECT_EQ(E_FAIL, rig.pin->AcceptsType(&video));
}

TEST(DvPushSourcePin, OffersAndAcceptsExactlyTheSelectedTypeWithItsFormatBlock) {
  DvFilter rig;
  MediaTypeRecord video;
  FillDvVideoType(&video);
  ASSERT_EQ(S_OK, rig.pin->SelectOfferedType(&video));
  MediaTypeRecord offered;
  ASSERT_EQ(S_OK, rig.pin->TypeAt(0, &offered));
  EXPECT_TRUE(SameType(&video, &offered));
  ASSERT_EQ(video.cbFormat, offered.cbFormat);
  // The pin and the caller each need a format block of their own. With a shared one, a caller that
  // edits or frees its record would change the type the pin compares against.
  EXPECT_NE(video.pbFormat, offered.pbFormat) << "the block was shared, not copied";
  // Index 1 is past the end, since one type is offered. The answer is a success code, so callers
  // must compare with S_OK and not use SUCCEEDED.
  EXPECT_EQ(VFW_S_NO_MORE_ITEMS, rig.pin->TypeAt(1, &offered));
  EXPECT_EQ(S_OK, rig.pin->AcceptsType(&video));

  MediaTypeRecord otherBlock;
  otherBlock = video;
  // Changes one field inside the format block and leaves the rest of the record as it was, so the
  // refusal shows that the contents of the block are compared too.
  reinterpret_cast<VIDEOINFOHEADER*>(otherBlock.pbFormat)->bmiHeader.biWidth = 360;
  EXPECT_EQ(E_FAIL, rig.pin->AcceptsType(&otherBlock));
  EXPECT_EQ(E_POINTER, rig.pin->SelectOfferedType(nullptr));
}

TEST(DvPushSourcePin, BufferLayoutAsksForOneSlotSizedBuffer) {
  struct GrantCase {
    const char* name;
    LONG grantedBuffers, grantedSize;
    HRESULT expected;
  };
  const GrantCase cases[] = {
      {"exactly one slot", 1, FrameSlotSize, S_OK},
      {"three slots", 3, FrameSlotSize, S_OK},
      {"larger buffer", 1, FrameSlotSize * 2, S_OK},
      {"one byte short", 1, FrameSlotSize - 1, E_FAIL},
      {"no buffers but the size", 0, FrameSlotSize, S_OK},  // only the size counts
  };
  DvFilter rig;
  for (const GrantCase& item : cases) {
    ComPtr<FakeAllocator> allocator = FakeAllocator::Create();
    allocator->GrantProperties(ALLOCATOR_PROPERTIES{item.grantedBuffers, item.grantedSize, 1, 0});
    // The request is changed in place: count and size are replaced by one slot-sized buffer, while
    // alignment 16 and prefix 8 stay as the downstream side asked for. This holds for the row that
    // ends in E_FAIL as well, because the grant is judged after the request was made.
    ALLOCATOR_PROPERTIES request{4, 100, 16, 8};
    EXPECT_EQ(item.expected, rig.pin->ChooseBufferLayout(allocator.Get(), &request)) << item.name;
    EXPECT_EQ(1, request.cBuffers) << item.name;
    EXPECT_EQ(FrameSlotSize, request.cbBuffer) << item.name;
    EXPECT_EQ(16, request.cbAlign) << item.name;
    EXPECT_EQ(8, request.cbPrefix) << item.name;
    ASSERT_EQ(1u, allocator->PropertyRequests().size());
    EXPECT_EQ(FrameSlotSize, allocator->PropertyRequests()[0].cbBuffer);
    EXPECT_EQ(16, allocator->PropertyRequests()[0].cbAlign);
  }

  ComPtr<FakeAllocator> refusing = FakeAllocator::Create();
  refusing->FailNextSetProperties(VFW_E_ALREADY_COMMITTED);
  ALLOCATOR_PROPERTIES request{0, 0, 1, 0};
  // An error from SetProperties comes back unchanged, unlike a grant that is too small, which the
  // pin itself turns into E_FAIL.
  EXPECT_EQ(VFW_E_ALREADY_COMMITTED, rig.pin->ChooseBufferLayout(refusing.Get(), &request));
  EXPECT_EQ(E_POINTER, rig.pin->ChooseBufferLayout(nullptr, &request));
  EXPECT_EQ(E_POINTER, rig.pin->ChooseBufferLayout(refusing.Get(), nullptr));
}

TEST(DvPushSourcePin, RefusesQualityMessagesAndAnswersOnlyPinInterfaces) {
  DvFilter rig;
  ComPtr<IQualityControl> quality;
  ASSERT_EQ(S_OK, rig.pin->AsPin()->QueryInterface(IID_IQualityControl, quality.PutVoid()));
  Quality message{Famine, 500, -100000, 0};
  // Both directions are refused, Famine and Flood, and a null sender makes no difference. The pin
  // doesn't adapt its rate to downstream.
  EXPECT_EQ(E_FAIL, quality->Notify(rig.filter.Get(), message));
  EXPECT_EQ(E_FAIL, quality->Notify(nullptr, Quality{Flood, 2000, 0, 0}));

  ComPtr<IUnknown> unknown;
  EXPECT_EQ(S_OK, rig.pin->AsPin()->QueryInterface(IID_IUnknown, unknown.PutVoid()));
  const IID refused[] = {IID_IBaseFilter, IID_IMemInputPin, IID_IDvPushSourceControl,
                         IID_IMediaFilter};
  for (const IID& iid : refused) {
    // Starts as a non-null pointer so that the check below shows the pin clearing it on refusal,
    // as COM requires of QueryInterface.
    void* out = &rig;
    EXPECT_EQ(E_NOINTERFACE, rig.pin->AsPin()->QueryInterface(iid, &out));
    EXPECT_EQ(nullptr, out);
  }
}

// --- The DV streaming loop against a test downstream -------------------------------------

// One sample as the test downstream received it.
struct Received {
  REFERENCE_TIME start = 0, stop = 0;
  LONG length = 0;
  unsigned int checksum = 0;
  // Owned by the rig, which closes it in its destructor. Copies of this struct share the same
  // handle value, so tests may wait on it while the rig lives but must not close it.
  HANDLE thread = nullptr;  // the delivering thread, for its end
};

// A DV filter in a recording graph, its pin connected to a test downstream pin. By default the
// downstream pin has no allocator of its own, so the pin uses the platform's memory allocator;
// UseAllocator offers one instead. Everything the downstream pin receives is recorded.
struct DvLoopRig {
  // Has to stay above downstream, whose initialiser passes this recorder on.
  std::shared_ptr<CallRecorder> calls = std::make_shared<CallRecorder>();
  RecordingEventSink sink;
  ComPtr<FakeInputPin> downstream = FakeInputPin::Create(calls);
  DvFilter dv;
  MediaTypeRecord type;
  std::function<HRESULT(IMediaSample*)> answer;  // set before the worker starts
  std::mutex receivedLock;
  std::vector<Received> received;  // guarded by receivedLock

  DvLoopRig() {
    FillDvVideoType(&type);
    // Both sides need the type before Connect. Until one is selected the pin offers an empty type,
    // and the downstream pin is set up for the DV type.
    EXPECT_EQ(S_OK, dv.object->SetOutputMediaType(&type));
    downstream->AcceptType(type);
    // The handler keeps the address of this rig, so the rig must stay where it was built.
    downstream->SetReceiveHandler([this](IMediaSample* sample) { return Record(sample); });
    dv.filter->JoinFilterGraph(sink.AsGraph(), L"dv");
  }
  ~DvLoopRig() {
    // The order matters. Record runs on the worker and uses members that are destroyed before dv,
    // so the stop comes first. DirectShow pins disconnect only while the filter is stopped, and
    // the graph is left before sink goes. The handles come last, as the worker can add another one
    // until it has stopped.
    FinishWithinOrAbort("Stop at the end of the test", 10000, [this] { dv.filter->Stop(); });
    dv.pin->Disconnect();
    downstream->Disconnect();
    dv.filter->JoinFilterGraph(nullptr, nullptr);
    for (Received& item : received) CloseHandle(item.thread);
  }

  // Takes effect only if called before Connect, because the two pins agree on an allocator while
  // they connect.
  void UseAllocator(IMemAllocator* allocator) { downstream->SetAllocator(allocator); }
  void Connect() { ASSERT_EQ(S_OK, dv.pin->Connect(downstream->AsPin(), nullptr)); }
  HRESULT Pause() {
    HRESULT result = E_UNEXPECTED;
    FinishWithinOrAbort("Pause", 10000, [&] { result = dv.filter->Pause(); });
    return result;
  }
  HRESULT Stop() {
    HRESULT result = E_UNEXPECTED;
    FinishWithinOrAbort("Stop", 10000, [&] { result = dv.filter->Stop(); });
    return result;
  }
  // Runs on the calling thread. The sample can live on the stack since PushFrame copies the bytes
  // and keeps no reference. A call made while the previous frame is still pending returns S_FALSE
  // and loses its frame.
  HRESULT Push(BYTE seed, REFERENCE_TIME start, REFERENCE_TIME stop, LONG length = kDvFrame) {
    PushedSample sample;
    sample.SetFrame(length, seed, start, stop);
    return dv.pin->PushFrame(&sample);
  }
  bool WaitForReceived(size_t count) {
    // Waits for at least count deliveries. A test that needs an exact number has to give surplus
    // ones time to arrive and compare the size afterwards.
    return WaitUntil([&] { return Deliveries().size() >= count; }, kWaitMs);
  }
  std::vector<Received> Deliveries() {
    // Returns a copy made under the lock, so that tests can read the entries while the worker goes
    // on adding.
    std::lock_guard<std::mutex> hold(receivedLock);
    return received;
  }

 private:
  // Runs on the delivering thread and takes what it needs at once, because the sample's buffer is
  // used again after the delivery. Times and checksum stay 0 if the sample gives none.
  HRESULT Record(IMediaSample* sample) {
    Received item;
    sample->GetTime(&item.start, &item.stop);
    item.length = sample->GetActualDataLength();
    BYTE* data = nullptr;
    if (SUCCEEDED(sample->GetPointer(&data)) && item.length > 0) {
      item.checksum = FrameChecksum(data, static_cast<size_t>(item.length));
    }
    // GetCurrentThread returns a pseudo handle that means whichever thread uses it. The duplicate
    // is a real handle to this thread, and SYNCHRONIZE is all that waiting for its end needs.
    DuplicateHandle(GetCurrentProcess(), GetCurrentThread(), GetCurrentProcess(), &item.thread,
                    SYNCHRONIZE, FALSE, 0);
    {
      std::lock_guard<std::mutex> hold(receivedLock);
      received.push_back(item);
    }
    // Called after the entry is stored and the lock released, so a slow answer doesn't block
    // Deliveries. A waiting test may therefore see the delivery before the answer has done its
    // work.
    return answer ? answer(sample) : S_OK;
  }
};

// Builds the expected frame anew and sums it with the same function as Record, so a delivery can
// be checked without keeping its bytes.
unsigned int ChecksumOf(BYTE seed, LONG length = kDvFrame) {
  std::vector<BYTE> bytes(static_cast<size_t>(length));
  for (size_t index = 0; index < bytes.size(); ++index) bytes[index] = PushedFrameByte(seed, index);
  return FrameChecksum(bytes.data(), bytes.size());
}

// A zero timeout only asks for the state. A thread handle is signalled once the thread ends and
// stays signalled.
bool HasEnded(HANDLE thread) { return WaitForSingleObject(thread, 0) == WAIT_OBJECT_0; }

TEST(DvPushSourcePin, StreamingPinWithoutPushesDeliversNothing) {
  DvLoopRig rig;
  ComPtr<FakeAllocator> allocator = FakeAllocator::Create(rig.calls);
  rig.UseAllocator(allocator.Get());
  rig.Connect();
  ASSERT_EQ(S_OK, rig.Pause());
  Sleep(60);  // several polling intervals
  // Zero requests means that the worker looks at the flag before it asks for a buffer. An idle
  // source thus doesn't hold one of the allocator's buffers.
  EXPECT_EQ(0, rig.calls->Count("Allocator.GetBuffer"));
  EXPECT_EQ(0, rig.calls->Count("Receive"));
  EXPECT_EQ(0, rig.calls->Count("EndOfStream"));
  EXPECT_TRUE(rig.sink.Events().empty());
  EXPECT_EQ(S_OK, rig.Stop());
}

TEST(DvPushSourcePin, DeliversOneSamplePerPushedFrameAndPerSwitchChange) {
  DvLoopRig rig;
  ComPtr<FakeAllocator> allocator = FakeAllocator::Create(rig.calls);
  rig.UseAllocator(allocator.Get());
  rig.Connect();
  ASSERT_EQ(S_OK, rig.Pause());

  ASSERT_EQ(S_OK, rig.Push(0x10, 5000, 5333));
  // Waiting here also makes the next push certain to be taken, because the fill lowers the flag
  // before the sample is delivered.
  ASSERT_TRUE(rig.WaitForReceived(1));
  ASSERT_EQ(S_OK, rig.Push(0x20, 9000, 9400, 144000));
  ASSERT_TRUE(rig.WaitForReceived(2));
  ASSERT_EQ(S_OK, rig.dv.object->SetOutputEnabled(0));
  ASSERT_TRUE(rig.WaitForReceived(3));
  // Gives a surplus delivery time to show up before the exact count is checked.
  Sleep(30);

  const std::vector<Received> got = rig.Deliveries();
  ASSERT_EQ(3u, got.size());
  // The durations 5333 - 5000 = 333 and 9400 - 9000 = 400 are laid end to end: 0 to 333, then 333
  // to 733. The repeat after the switch uses 400 again and ends at 1133.
  EXPECT_EQ(0, got[0].start);
  EXPECT_EQ(333, got[0].stop);
  EXPECT_EQ(kDvFrame, got[0].length);
  EXPECT_EQ(ChecksumOf(0x10), got[0].checksum);
  EXPECT_EQ(333, got[1].start);
  EXPECT_EQ(733, got[1].stop);
  EXPECT_EQ(144000, got[1].length);
  EXPECT_EQ(ChecksumOf(0x20, 144000), got[1].checksum);
  // The switch delivers the same frame once more, as zeros of the same size.
  EXPECT_EQ(733, got[2].start);
  EXPECT_EQ(1133, got[2].stop);
  EXPECT_EQ(144000, got[2].length);
  EXPECT_EQ(FrameChecksum(std::vector<BYTE>(144000, 0).data(), 144000), got[2].checksum);
  EXPECT_EQ(3, rig.calls->Count("Allocator.GetBuffer"));
  EXPECT_EQ(0, rig.calls->Count("EndOfStream"));
  EXPECT_FALSE(rig.dv.pin->HasNewFrame());
}

// Exposes the worker's command channel of a DV pin that lives on a scripted filter.
class CommandedDvPin : public DvPushSourcePin {
 public:
  CommandedDvPin(HRESULT* result, FilterBase* filter) : DvPushSourcePin(result, filter) {}
  using DvPushSourcePin::SendCommand;
};

TEST(DvPushSourcePin, PollingLoopAnswersCommandsAndKeepsStreaming) {
  const LONG before = liveObjectCount;
  {
    auto calls = std::make_shared<CallRecorder>();
    ScriptedFilter* filter = new ScriptedFilter();
    ComPtr<IBaseFilter> owner(filter->AsBaseFilter());
    HRESULT attached = E_UNEXPECTED;
    // Nothing here deletes the pin. The count at the end holds only if the pin goes away together
    // with the filter that owner keeps.
    CommandedDvPin* pin = new CommandedDvPin(&attached, filter);
    ASSERT_EQ(S_OK, attached);
    MediaTypeRecord type;
    FillDvVideoType(&type);
    ASSERT_EQ(S_OK, pin->SelectOfferedType(&type));
    ComPtr<FakeInputPin> downstream = FakeInputPin::Create(calls);
    ComPtr<FakeAllocator> allocator = FakeAllocator::Create(calls);
    downstream->AcceptType(type);
    downstream->SetAllocator(allocator.Get());
    ASSERT_EQ(S_OK, pin->Connect(downstream->AsPin(), nullptr));
    HRESULT paused = E_UNEXPECTED;
    FinishWithinOrAbort("Pause", 10000, [&] { paused = owner->Pause(); });
    ASSERT_EQ(S_OK, paused);

    // Each command is answered from inside the polling loop. Run and Pause are accepted because
    // the worker is already streaming; Start, Exit and an unknown value get E_UNEXPECTED and don't
    // end the loop, as the delivery further down proves.
    EXPECT_EQ(S_OK, pin->SendCommand(WorkerCommand::Run));
    EXPECT_EQ(S_OK, pin->SendCommand(WorkerCommand::Pause));
    EXPECT_EQ(E_UNEXPECTED, pin->SendCommand(WorkerCommand::Start));
    EXPECT_EQ(E_UNEXPECTED, pin->SendCommand(WorkerCommand::Exit));
    EXPECT_EQ(E_UNEXPECTED, pin->SendCommand(static_cast<WorkerCommand>(12)));
    EXPECT_EQ(0, calls->Count("Allocator.GetBuffer"));

    PushedSample frame;
    frame.SetFrame(kDvFrame, 9, 0, 100);
    ASSERT_EQ(S_OK, pin->PushFrame(&frame));
    EXPECT_TRUE(WaitUntil([&] { return calls->Count("Receive") == 1; }, kWaitMs));

    HRESULT stopped = E_UNEXPECTED;
    FinishWithinOrAbort("Stop", 10000, [&] { stopped = owner->Stop(); });
    EXPECT_EQ(S_OK, stopped);
    pin->Disconnect();
    downstream->Disconnect();
  }
  EXPECT_EQ(before, liveObjectCount);
}

TEST(DvPushSourcePin, FailingOutputSampleEndsTheStreamWithErrorAbortAndKeepsTheFrame) {
  // Used nowhere else in these tests, so finding it in the event shows that the sample's own error
  // was passed on and not replaced.
  constexpr HRESULT kPointerFailure = static_cast<HRESULT>(0x80047777);
  DvLoopRig rig;
  ComPtr<FakeAllocator> inner = FakeAllocator::Create(rig.calls);
  std::mutex handedLock;
  std::vector<ComPtr<IMediaSample>> handed;
  ComPtr<HookedAllocator> allocator =
      HookedAllocator::Create(inner.Get(), [&](IMediaSample* sample) {
        static_cast<FakeMediaSample*>(sample)->FailGetPointer(kPointerFailure);
        std::lock_guard<std::mutex> hold(handedLock);
        handed.push_back(ComPtr<IMediaSample>(sample));
      });
  rig.UseAllocator(allocator.Get());
  rig.Connect();
  ASSERT_EQ(S_OK, rig.Pause());
  ASSERT_EQ(S_OK, rig.Push(0x30, 0, 100));

  ASSERT_TRUE(rig.sink.WaitForEvents(1, kWaitMs));
  // Time for a second event or another buffer request, either of which would show that the loop
  // had gone on.
  Sleep(40);
  const std::vector<RecordedEvent> events = rig.sink.Events();
  ASSERT_EQ(1u, events.size());
  // A failed fill is reported in two ways, with EC_ERRORABORT carrying the error to the graph and
  // one EndOfStream to the downstream pin. Both are needed: without the second, downstream would
  // go on waiting for data.
  EXPECT_EQ(EC_ERRORABORT, events[0].code);
  EXPECT_EQ(kPointerFailure, static_cast<HRESULT>(events[0].first));
  EXPECT_EQ(0, events[0].second);
  EXPECT_EQ(1, rig.calls->Count("EndOfStream"));
  EXPECT_EQ(0, rig.calls->Count("Receive"));
  EXPECT_EQ(1, rig.calls->Count("Allocator.GetBuffer")) << "the loop went on after the failure";
  EXPECT_TRUE(rig.dv.pin->HasNewFrame()) << "the frame was lost";
  std::lock_guard<std::mutex> hold(handedLock);
  ASSERT_EQ(1u, handed.size());
  // The one reference left is the one in handed; a higher count would mean that the worker kept
  // the sample on its error path.
  EXPECT_EQ(1, static_cast<FakeMediaSample*>(handed[0].Get())->References())
      << "sample not released";
}

TEST(DvPushSourcePin, DeliveryNotOkEndsTheLoopSilentlyWhilePushesGoOn) {
  DvLoopRig rig;
  ComPtr<FakeAllocator> allocator = FakeAllocator::Create(rig.calls);
  rig.UseAllocator(allocator.Get());
  // Atomic because the worker reads it while the test thread writes. It starts as S_FALSE, which
  // is a success code and still ends the loop, since only S_OK lets the stream go on.
  std::atomic<HRESULT> answer{S_FALSE};
  rig.answer = [&](IMediaSample*) { return answer.load(); };
  rig.Connect();
  ASSERT_EQ(S_OK, rig.Pause());
  ASSERT_EQ(S_OK, rig.Push(0x51, 0, 100));
  ASSERT_TRUE(rig.WaitForReceived(1));

  // The first frame had already lowered the flag when its delivery was turned down, so this one
  // finds a free slot. It then stays pending, because no worker polls any more.
  EXPECT_EQ(S_OK, rig.Push(0x52, 0, 200)) << "the slot did not take the next frame";
  Sleep(60);
  EXPECT_EQ(1u, rig.Deliveries().size());
  EXPECT_EQ(1, rig.calls->Count("Allocator.GetBuffer"));
  EXPECT_EQ(0, rig.calls->Count("EndOfStream"));
  EXPECT_TRUE(rig.sink.Events().empty());
  EXPECT_TRUE(rig.dv.pin->HasNewFrame());

  // After a stop and a new start the pending frame goes out, its times after the first.
  EXPECT_EQ(S_OK, rig.Stop());
  answer = S_OK;
  ASSERT_EQ(S_OK, rig.Pause());
  ASSERT_TRUE(rig.WaitForReceived(2));
  const std::vector<Received> got = rig.Deliveries();
  // The second frame lasts 200 and starts where the first one stopped, giving 100 to 300. Neither
  // the stop nor the new start resets the running time.
  EXPECT_EQ(ChecksumOf(0x52), got[1].checksum);
  EXPECT_EQ(100, got[1].start);
  EXPECT_EQ(300, got[1].stop);
}

TEST(DvPushSourcePin, FailedAcquisitionIsRetriedWithoutReportAndTheFrameStillGoesOut) {
  DvLoopRig rig;
  ComPtr<FakeAllocator> allocator = FakeAllocator::Create(rig.calls);
  // A failed GetBuffer is treated as temporary, unlike a failed fill. The fill isn't reached, so
  // the flag stays up and the worker tries again on a later round with no event and no
  // EndOfStream.
  allocator->SetGetBufferResult(E_OUTOFMEMORY);
  rig.UseAllocator(allocator.Get());
  rig.Connect();
  ASSERT_EQ(S_OK, rig.Pause());
  ASSERT_EQ(S_OK, rig.Push(0x58, 0, 100));
  ASSERT_TRUE(WaitUntil([&] { return rig.calls->Count("Allocator.GetBuffer") >= 3; }, kWaitMs));
  EXPECT_EQ(0, rig.calls->Count("EndOfStream"));
  EXPECT_TRUE(rig.sink.Events().empty());
  EXPECT_TRUE(rig.dv.pin->HasNewFrame());

  allocator->SetGetBufferResult(S_OK);
  ASSERT_TRUE(rig.WaitForReceived(1));
  EXPECT_EQ(ChecksumOf(0x58), rig.Deliveries()[0].checksum);
}

TEST(DvPushSourcePin, StopWhileTheWorkerWaitsForABufferEndsItAndKeepsTheFrame) {
  DvLoopRig rig;  // the platform's memory allocator: one buffer, GetBuffer waits for it
  std::mutex heldLock;
  ComPtr<IMediaSample> held;
  rig.answer = [&](IMediaSample* sample) {
    std::lock_guard<std::mutex> hold(heldLock);
    if (!held) held = ComPtr<IMediaSample>(sample);  // keeps the only buffer out
    return S_OK;
  };
  rig.Connect();
  ASSERT_EQ(S_OK, rig.Pause());
  ASSERT_EQ(S_OK, rig.Push(0x61, 0, 100));
  ASSERT_TRUE(rig.WaitForReceived(1));
  ASSERT_EQ(S_OK, rig.Push(0x62, 0, 150));
  ASSERT_TRUE(WaitUntil([&] { return rig.dv.pin->HasNewFrame(); }, kWaitMs));
  Sleep(50);  // the worker has seen the frame and waits inside GetBuffer

  // Stopping decommits the allocator, which makes a waiting GetBuffer return with an error.
  // Without that the worker would sleep on and the stop could not wait for its end.
  EXPECT_EQ(S_OK, rig.Stop());
  const std::vector<Received> first = rig.Deliveries();
  ASSERT_EQ(1u, first.size());
  EXPECT_TRUE(HasEnded(first[0].thread)) << "Stop returned with the worker alive";
  EXPECT_TRUE(rig.dv.pin->HasNewFrame());
  {
    // The buffer must be given back before the restart, otherwise the new worker would wait for it
    // again. With held empty, the answer will keep the next sample; that one is released before
    // the rig's destructor runs, as held is declared after rig.
    std::lock_guard<std::mutex> hold(heldLock);
    held.Reset();
  }

  ASSERT_EQ(S_OK, rig.Pause());
  ASSERT_TRUE(rig.WaitForReceived(2));
  const std::vector<Received> got = rig.Deliveries();
  EXPECT_EQ(ChecksumOf(0x62), got[1].checksum);
  // The interrupted wait used up no output time, since times are set in the fill, which wasn't
  // reached. The frame runs from 100 to 100 + 150 = 250.
  EXPECT_EQ(100, got[1].start);
  EXPECT_EQ(250, got[1].stop);
}

TEST(DvPushSourcePin, TwoPauseStopCyclesDeliverOnTwoSeparateThreadsWithTimesGoingOn) {
  DvLoopRig rig;
  rig.Connect();
  ASSERT_EQ(S_OK, rig.Pause());
  ASSERT_EQ(S_OK, rig.Push(0x71, 0, 100));
  ASSERT_TRUE(rig.WaitForReceived(1));
  ASSERT_EQ(S_OK, rig.Stop());
  // Stop must not return while its worker is alive, so the handle has to be signalled already,
  // without a wait.
  EXPECT_TRUE(HasEnded(rig.Deliveries()[0].thread));

  // Pushed while stopped: the first sample of the next start.
  ASSERT_EQ(S_OK, rig.Push(0x72, 0, 70));
  ASSERT_EQ(S_OK, rig.Pause());
  ASSERT_TRUE(rig.WaitForReceived(2));
  std::vector<Received> got = rig.Deliveries();
  // The handle belongs to a thread and not to a reusable id, so this tells a new worker from the
  // first one even if Windows gave both the same number.
  EXPECT_FALSE(HasEnded(got[1].thread)) << "the second cycle delivered on an ended thread";
  EXPECT_EQ(ChecksumOf(0x72), got[1].checksum);
  EXPECT_EQ(100, got[1].start);
  EXPECT_EQ(170, got[1].stop);
  ASSERT_EQ(S_OK, rig.Stop());
  EXPECT_TRUE(HasEnded(got[1].thread));
}

}  // namespace

// A thread entry that passes the HRESULT on as the exit code, where the test picks it up after the
// thread has ended.
DWORD WINAPI SwitchOutputOff(void* pin) {
  return static_cast<DWORD>(static_cast<DvPushSourcePin*>(pin)->SetOutputEnabled(0));
}

// A switch change made while a fill is under way must not be swallowed by that fill clearing
// the flag: the partner's change is delivered by the next fill.
TEST(DvPushSourcePin, OutputSwitchChangedDuringAFillIsDeliveredByTheNextOne) {
  DvFilter dv;
  PushedSample pushed;
  pushed.SetFrame(kDvFrame, 0x31, 0, 333);
  ASSERT_EQ(S_OK, dv.pin->PushFrame(&pushed));

  ComPtr<FakeMediaSample> sample = FakeMediaSample::Create(FrameSlotSize);
  HANDLE partner = nullptr;
  // FillFromSlot asks the sample for its size part way through its work, so this hook starts the
  // switch at a point where the fill has begun and not yet lowered the flag.
  sample->OnGetSize([&] {
    // The partner switches the output off while the worker is inside the fill.
    partner = CreateThread(nullptr, 0, &SwitchOutputOff, dv.pin, 0, nullptr);
    // The limit is essential: if SetOutputEnabled waits for the fill to finish, an endless wait
    // here would leave the two threads waiting for each other.
    WaitForSingleObject(partner, 50);  // gives an unguarded switch time to land mid-fill
  });
  ASSERT_EQ(S_OK, dv.pin->FillFromSlot(sample.Get()));
  // A handle here shows that the hook ran at all; otherwise the rest would test a switch that
  // didn't happen.
  ASSERT_NE(nullptr, partner);
  ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(partner, kWaitMs));
  DWORD switched = 0;
  // Read only after the wait above, because a thread still running reports STILL_ACTIVE as its
  // exit code.
  GetExitCodeThread(partner, &switched);
  CloseHandle(partner);

  EXPECT_EQ(S_OK, static_cast<HRESULT>(switched));
  EXPECT_EQ(0, dv.pin->IsOutputEnabled());
  // The change survives whichever way the two threads met: the flag is up after the fill has
  // ended, and the next fill shows zeros.
  EXPECT_TRUE(dv.pin->HasNewFrame());
  ComPtr<FakeMediaSample> again = Fill(dv.pin, FrameSlotSize);
  EXPECT_EQ(-1, FirstMismatch(again->Buffer(), 0, FrameSlotSize, Constant(0)));
}

// A stop whose decommit fails leaves the worker running (the filter still ends stopped);
// releasing the filter afterwards must end that worker before the pin goes, not hang or touch
// freed memory.
TEST(DvPushSourcePin, ReleasingTheFilterAfterAFailedStopEndsTheWorkerFirst) {
  // Held by pointer so that the test can destroy the rig at a chosen moment, inside the time limit
  // below, and still check the worker afterwards.
  auto rig = std::make_unique<DvLoopRig>();
  ComPtr<FakeAllocator> allocator = FakeAllocator::Create(rig->calls);
  rig->UseAllocator(allocator.Get());
  rig->Connect();
  ASSERT_EQ(S_OK, rig->Pause());
  ASSERT_EQ(S_OK, rig->Push(0x41, 0, 333));
  ASSERT_TRUE(rig->WaitForReceived(1));
  HANDLE worker = nullptr;
  // A second handle of the test's own, since the rig closes its handles in its destructor and the
  // last check comes after that.
  ASSERT_TRUE(DuplicateHandle(GetCurrentProcess(), rig->Deliveries()[0].thread, GetCurrentProcess(),
                              &worker, SYNCHRONIZE, FALSE, 0));

  allocator->SetDecommitResult(E_FAIL);
  // The error is returned although the state becomes stopped. A caller therefore can't conclude
  // from State_Stopped that the worker has ended.
  EXPECT_EQ(E_FAIL, rig->Stop());
  FILTER_STATE state = State_Running;
  EXPECT_EQ(S_OK, rig->dv.filter->GetState(0, &state));
  EXPECT_EQ(State_Stopped, state);
  EXPECT_FALSE(HasEnded(worker));

  allocator->SetDecommitResult(S_OK);
  // Destroying the rig calls Stop again, disconnects the pins and then releases the filter. The
  // worker must be gone when this returns, because it uses the pin.
  FinishWithinOrAbort("releasing the filter after a failed stop", 10000, [&] { rig.reset(); });
  EXPECT_TRUE(HasEnded(worker));
  CloseHandle(worker);
}
