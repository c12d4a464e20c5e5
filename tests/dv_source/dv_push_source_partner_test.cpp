// What a partner sees of the push entry, as the README's guide tells it: which methods of its
// sample the filter calls in each case (and so how it tells a taken frame from a dropped one),
// what the entry returns while a frame is pending, and that the recorded video standard does not
// enter the output times.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <string>
#include <vector>

#include "dv_source/dv_push_source_filter.h"
#include "dv_source/dv_push_source_pin.h"
#include "framework/com_ptr.h"
#include "framework/counted_object.h"
#include "tests/support/fake_media_sample.h"
#include "tests/support/pushed_sample.h"

namespace {

constexpr LONG kDvFrame = 120000;

// A partner's sample that records, in order, every IMediaSample method the filter calls on it.
class RecordingSample : public PushedSample {
 public:
  std::vector<std::string> calls;

#define RECORD(name) calls.push_back(#name)
  HRESULT STDMETHODCALLTYPE GetPointer(BYTE** buffer) override {
    RECORD(GetPointer);
    return PushedSample::GetPointer(buffer);
  }
  LONG STDMETHODCALLTYPE GetSize() override {
    RECORD(GetSize);
    return PushedSample::GetSize();
  }
  HRESULT STDMETHODCALLTYPE GetTime(REFERENCE_TIME* start, REFERENCE_TIME* stop) override {
    RECORD(GetTime);
    return PushedSample::GetTime(start, stop);
  }
  HRESULT STDMETHODCALLTYPE SetTime(REFERENCE_TIME* start, REFERENCE_TIME* stop) override {
    RECORD(SetTime);
    return PushedSample::SetTime(start, stop);
  }
  HRESULT STDMETHODCALLTYPE IsSyncPoint() override {
    RECORD(IsSyncPoint);
    return PushedSample::IsSyncPoint();
  }
  HRESULT STDMETHODCALLTYPE SetSyncPoint(BOOL syncPoint) override {
    RECORD(SetSyncPoint);
    return PushedSample::SetSyncPoint(syncPoint);
  }
  HRESULT STDMETHODCALLTYPE IsPreroll() override {
    RECORD(IsPreroll);
    return PushedSample::IsPreroll();
  }
  HRESULT STDMETHODCALLTYPE SetPreroll(BOOL preroll) override {
    RECORD(SetPreroll);
    return PushedSample::SetPreroll(preroll);
  }
  LONG STDMETHODCALLTYPE GetActualDataLength() override {
    RECORD(GetActualDataLength);
    return PushedSample::GetActualDataLength();
  }
  HRESULT STDMETHODCALLTYPE SetActualDataLength(LONG length) override {
    RECORD(SetActualDataLength);
    return PushedSample::SetActualDataLength(length);
  }
  HRESULT STDMETHODCALLTYPE GetMediaType(AM_MEDIA_TYPE** type) override {
    RECORD(GetMediaType);
    return PushedSample::GetMediaType(type);
  }
  HRESULT STDMETHODCALLTYPE SetMediaType(AM_MEDIA_TYPE* type) override {
    RECORD(SetMediaType);
    return PushedSample::SetMediaType(type);
  }
  HRESULT STDMETHODCALLTYPE IsDiscontinuity() override {
    RECORD(IsDiscontinuity);
    return PushedSample::IsDiscontinuity();
  }
  HRESULT STDMETHODCALLTYPE SetDiscontinuity(BOOL discontinuity) override {
    RECORD(SetDiscontinuity);
    return PushedSample::SetDiscontinuity(discontinuity);
  }
  HRESULT STDMETHODCALLTYPE GetMediaTime(LONGLONG* start, LONGLONG* end) override {
    RECORD(GetMediaTime);
    return PushedSample::GetMediaTime(start, end);
  }
  HRESULT STDMETHODCALLTYPE SetMediaTime(LONGLONG* start, LONGLONG* end) override {
    RECORD(SetMediaTime);
    return PushedSample::SetMediaTime(start, end);
  }
#undef RECORD

  std::string Calls() const {
    std::string joined;
    for (const std::string& call : calls) joined += (joined.empty() ? "" : " ") + call;
    return joined;
  }
};

// A filter with its push entry, as a partner holds it.
struct Partner {
  const LONG liveAtStart = liveObjectCount;
  HRESULT created = E_UNEXPECTED;
  DvPushSourceFilter* object =
      static_cast<DvPushSourceFilter*>(CreateDvPushSourceFilter(nullptr, &created));
  ComPtr<IBaseFilter> filter{object->AsBaseFilter()};
  PushSampleCallback push = nullptr;
  void* context = nullptr;

  Partner() {
    EXPECT_EQ(S_OK, created);
    EXPECT_EQ(S_OK, object->GetPushCallback(&push, &context));
  }
  ~Partner() {
    filter.Reset();
    EXPECT_EQ(liveAtStart, liveObjectCount);
  }
  // What the filter's worker does with the pending frame: fills an output sample from the slot.
  ComPtr<FakeMediaSample> Deliver() {
    ComPtr<FakeMediaSample> out = FakeMediaSample::Create(FrameSlotSize);
    EXPECT_EQ(S_OK, object->OutputPin()->FillFromSlot(out.Get()));
    return out;
  }
};

struct SampleKind {
  const char* name;
  LONG length;
  HRESULT timeResult;
};

// Each kind of sample a partner may push; the second column is what the filter calls on it
// when the slot is free. With a frame pending it calls nothing at all: that is how a partner
// tells a dropped push from a taken one (both return 1).
TEST(DvPushSourcePartner, TheFilterReadsLengthBufferAndTimesOfATakenSampleAndNothingOfADroppedOne) {
  struct Case {
    SampleKind sample;
    LONG freeResult;
    const char* freeCalls;
  };
  const Case cases[] = {
      {{"DV frame", kDvFrame, S_OK}, 1, "GetActualDataLength GetPointer GetTime"},
      {{"no stop time", kDvFrame, VFW_S_NO_STOP_TIME}, 1, "GetActualDataLength GetPointer GetTime"},
      {{"empty", 0, S_OK}, 1, "GetActualDataLength GetPointer"},
      {{"over-long", FrameSlotSize + 1, S_OK}, 0, "GetActualDataLength GetPointer"},
      {{"negative length", -1, S_OK}, 0, "GetActualDataLength GetPointer"},
      {{"no times", kDvFrame, VFW_E_SAMPLE_TIME_NOT_SET},
       0,
       "GetActualDataLength GetPointer GetTime"},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.sample.name);
    for (const bool pending : {false, true}) {
      SCOPED_TRACE(pending ? "a frame pending" : "slot free");
      Partner partner;
      PushedSample first;
      first.SetFrame(kDvFrame, 0x21, 0, 100);
      if (pending) {
        ASSERT_EQ(1, partner.push(&first, partner.context));
      }

      RecordingSample sample;
      const LONG stored = test.sample.length < 0 ? 0 : std::min(test.sample.length, FrameSlotSize);
      sample.SetFrame(stored, 0x42, 1000, 1300);
      sample.SetReportedLength(test.sample.length);
      sample.SetTimeResult(test.sample.timeResult);
      EXPECT_EQ(pending ? 1 : test.freeResult, partner.push(&sample, partner.context));
      EXPECT_EQ(pending ? std::string() : std::string(test.freeCalls), sample.Calls());
      EXPECT_EQ(0, sample.References()) << "the filter kept a reference on the pushed sample";
      if (pending) {
        // The pending frame is the one delivered, whatever came after it.
        ComPtr<FakeMediaSample> out = partner.Deliver();
        EXPECT_EQ(kDvFrame, out->GetActualDataLength());
        EXPECT_EQ(PushedFrameByte(0x21, 7), out->Buffer()[7]);
      }
    }
  }
}

// The standard only records a frame duration: the output times come from the pushed samples'
// durations, one after the other from zero, whichever standard is set.
TEST(DvPushSourcePartner, TheVideoStandardDoesNotEnterTheOutputTimes) {
  const REFERENCE_TIME durations[] = {333667, 400000, 100, 333667};
  for (const LONG standard : {LONG(DvVideoStandardNtsc), LONG(DvVideoStandardPal)}) {
    SCOPED_TRACE(standard == DvVideoStandardPal ? "PAL" : "NTSC");
    Partner partner;
    ASSERT_EQ(S_OK, partner.object->SetVideoStandard(standard));
    REFERENCE_TIME expectedStart = 0, pushedStart = 5000000;
    for (const REFERENCE_TIME duration : durations) {
      PushedSample sample;
      sample.SetFrame(kDvFrame, 3, pushedStart, pushedStart + duration);
      ASSERT_EQ(1, partner.push(&sample, partner.context));
      const FakeMediaSample::Times times = partner.Deliver()->LastTimes();
      EXPECT_EQ(expectedStart, times.start);
      EXPECT_EQ(expectedStart + duration, times.stop);
      expectedStart += duration;
      pushedStart += 7 * duration;  // the pushed start times themselves are not used either
    }
  }
}

}  // namespace
