/*
 * Tests a pin that streams samples from a worker thread of its own, driven through a derived class
 * whose hooks are scripted and counted. The rig puts the pin on a filter in a recording graph and
 * connects it to a fake input pin and a fake allocator, so one recorder sees commits, buffer
 * requests, deliveries and end-of-stream notices in order. Pause commits the allocator, starts the
 * worker and sends it commands; the worker then gets, fills and delivers samples until a hook, a
 * receiver or a command ends the loop. Scripts are set on the test thread while results arrive
 * from the worker, so counters are atomic and tests wait for counts.
 */
#include "framework/streaming_pin_base.h"

#include <gtest/gtest.h>

#include <atomic>
#include <climits>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "framework/com_ptr.h"
#include "framework/counted_object.h"
#include "framework/filter_base.h"
#include "framework/unique_resource.h"
#include "tests/support/call_recorder.h"
#include "tests/support/fake_allocator.h"
#include "tests/support/fake_input_pin.h"
#include "tests/support/fake_media_sample.h"
#include "tests/support/recording_event_sink.h"
#include "tests/support/scripted_filter.h"
#include "tests/support/test_media_types.h"
#include "tests/support/test_waits.h"

namespace {

constexpr DWORD kWaitMs = 3000;
// These two codes differ from each other and from the usual ones, so finding one in a result shows
// that it was passed on unchanged. The top bit is set, which makes FAILED true for both.
constexpr HRESULT kFillFailure = static_cast<HRESULT>(0x80041234);
constexpr HRESULT kStartFailure = static_cast<HRESULT>(0x80045678);

// A streaming pin whose hooks are scripted and counted. The hooks run on the worker thread;
// the scripts are set before the worker starts.
class ScriptedStreamingPin : public StreamingPinBase {
 public:
  ScriptedStreamingPin(FilterBase* filter, HRESULT* result)
      : StreamingPinBase(filter, L"Scripted", result) {}
  // Reads the handle list without the lock, so the worker must have ended before the pin is
  // destroyed.
  ~ScriptedStreamingPin() override {
    for (HANDLE thread : workerThreads) CloseHandle(thread);
  }

  // The worker commands, for tests of the channel protocol from outside.
  using StreamingPinBase::SendCommand;
  using WorkerThread::HasThread;
  using WorkerThread::JoinThread;
  using WorkerThread::StartThread;

  // CurrentType gives this type; without one the base's version answers.
  void OfferType(const AM_MEDIA_TYPE& type) {
    offered = type;
    offersType = true;
  }

  HRESULT ChooseBufferLayout(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) override {
    request->cBuffers = 1;
    request->cbBuffer = 4096;
    ALLOCATOR_PROPERTIES actual{};
    // What the allocator granted is dropped; only its result code decides whether the layout is
    // accepted.
    return allocator->SetProperties(request, &actual);
  }

  // Scripts. fill gets the 1-based number of the call.
  std::function<HRESULT(int, IMediaSample*)> fill;
  // What OnWorkerStart returns. A failure here has to come back out of Pause.
  HRESULT startResult = S_OK;

  // What happened.
  std::atomic<int> fillCalls{0};
  // Atomic, like the other counters, because the worker raises them while the test thread reads
  // them.
  std::atomic<int> workerStarts{0};
  std::atomic<int> workerStops{0};
  std::atomic<int> streamingStarts{0};
  // A handle on each worker thread that ran OnWorkerStart, in order.
  std::vector<HANDLE> WorkerThreads() {
    // Returns a copy made under the lock, so a test can look at it while a worker adds another.
    // The handles still belong to the pin, which closes them; callers must not.
    std::lock_guard<std::mutex> hold(threadsLock);
    return workerThreads;
  }

 protected:
  HRESULT FillSample(IMediaSample* sample) override {
    // The incremented value is the call's own number, so the first call passes 1 to the script.
    const int call = ++fillCalls;
    // Without a script the sample goes on unfilled, with S_OK.
    return fill ? fill(call, sample) : S_OK;
  }
  HRESULT OnWorkerStart() override {
    HANDLE self = nullptr;
    // GetCurrentThread gives a pseudo handle that means the calling thread wherever it is used.
    // Only a duplicate lets the test thread wait on this worker, and SYNCHRONIZE is the one right
    // that waiting needs.
    DuplicateHandle(GetCurrentProcess(), GetCurrentThread(), GetCurrentProcess(), &self,
                    SYNCHRONIZE, FALSE, 0);
    {
      // Stored before the hook returns, so the handle is in the list by the time the start command
      // is answered.
      std::lock_guard<std::mutex> hold(threadsLock);
      workerThreads.push_back(self);
    }
    ++workerStarts;
    return startResult;
  }
  HRESULT OnWorkerStop() override {
    ++workerStops;
    return S_OK;
  }
  HRESULT OnStreamingStart() override {
    ++streamingStarts;
    return S_OK;
  }
  HRESULT CurrentType(MediaTypeRecord* type) override {
    // Falls back to the base's own answer, which the test of the failing current type relies on.
    if (!offersType) return StreamingPinBase::CurrentType(type);
    *type = offered;
    return S_OK;
  }

 private:
  MediaTypeRecord offered;
  bool offersType = false;
  std::mutex threadsLock;
  std::vector<HANDLE> workerThreads;  // guarded by threadsLock
};

// A thread handle is signaled once its thread has ended. The zero timeout only looks and does not
// wait.
bool HasEnded(HANDLE thread) { return WaitForSingleObject(thread, 0) == WAIT_OBJECT_0; }

// A scripted streaming pin on a filter in a recording graph, with a downstream pin that offers
// a fake allocator; the pin's calls and the allocator's go to one recorder. The rig stops the
// filter, disconnects both pins and releases the filter when it goes, and then checks that no
// module object is left alive.
struct StreamingRig {
  // The first member, so the count is taken before the filter and the pin below are created.
  const LONG liveAtStart = liveObjectCount;
  std::shared_ptr<CallRecorder> calls = std::make_shared<CallRecorder>();
  RecordingEventSink sink;
  ScriptedFilter* filter = new ScriptedFilter();
  ComPtr<IBaseFilter> owner{filter->AsBaseFilter()};
  // Must be declared before pin: the pin's constructor writes its result here, and a later
  // initializer would overwrite it. The failure value stays if nothing is written.
  HRESULT attached = E_UNEXPECTED;
  ScriptedStreamingPin* pin = new ScriptedStreamingPin(filter, &attached);
  ComPtr<FakeInputPin> downstream = FakeInputPin::Create(calls);
  ComPtr<FakeAllocator> allocator = FakeAllocator::Create(calls);
  MediaTypeRecord type;

  StreamingRig() {
    FillDvVideoType(&type);
    pin->OfferType(type);
    // Paced like a real source, so a streaming test does not pile up thousands of calls.
    pin->fill = [](int, IMediaSample*) {
      // One millisecond per sample; a test that needs other behaviour replaces the script before
      // Pause.
      Sleep(1);
      return S_OK;
    };
    downstream->AcceptType(type);
    downstream->SetAllocator(allocator.Get());
    // Joins the graph so that events the pin posts reach the sink.
    owner->JoinFilterGraph(sink.AsGraph(), L"streaming");
  }

  ~StreamingRig() {
    // The stop comes first because the worker uses the downstream pin and the allocator until it
    // has ended. It waits for that thread, hence the time limit of ten seconds.
    FinishWithinOrAbort("Stop at the end of the test", 10000, [this] { owner->Stop(); });
    pin->Disconnect();
    downstream->Disconnect();
    owner->JoinFilterGraph(nullptr, nullptr);
    // Lets go of the filter before the count is compared, since the filter and its pin count as
    // live objects.
    owner.Reset();
    EXPECT_EQ(liveAtStart, liveObjectCount);
    EXPECT_EQ(0, sink.References());
  }

  // Returns void because the ASSERT macros used here can only leave a function without a return
  // value.
  void Connect() {
    ASSERT_EQ(S_OK, attached);
    ASSERT_EQ(S_OK, pin->Connect(downstream->AsPin(), nullptr));
  }
  HRESULT Pause() {
    // Starts as a failure, so a call that never stored its result is not taken for S_OK.
    HRESULT result = E_UNEXPECTED;
    FinishWithinOrAbort("Pause", 10000, [&] { result = owner->Pause(); });
    return result;
  }
  HRESULT Stop() {
    HRESULT result = E_UNEXPECTED;
    FinishWithinOrAbort("Stop", 10000, [&] { result = owner->Stop(); });
    return result;
  }
  int Count(const char* call) { return calls->Count(call); }
  bool WaitForCount(const char* call, int count) {
    // Compares with at least, not exactly, because the worker may pass the wanted number between
    // two looks.
    return WaitUntil([&] { return calls->Count(call) >= count; }, kWaitMs);
  }
};

// --- Types --------------------------------------------------------------------------------

struct TypeAtCase {
  LONG position;
  HRESULT expected;
};

class StreamingPinBaseTypeAt : public testing::TestWithParam<TypeAtCase> {};

TEST_P(StreamingPinBaseTypeAt, OffersCurrentTypeOnlyAtPositionZero) {
  StreamingRig rig;
  MediaTypeRecord offered;
  const HRESULT result = rig.pin->TypeAt(GetParam().position, &offered);
  EXPECT_EQ(GetParam().expected, result);
  // Compares with S_OK instead of using SUCCEEDED, because VFW_S_NO_MORE_ITEMS is a success code
  // too and comes without a type.
  if (result == S_OK) {
    EXPECT_TRUE(SameType(&offered, &rig.type));
  } else {
    // A refused call has to leave the new record in its empty state, which has GUID_NULL as major
    // type.
    EXPECT_TRUE(IsEqualGUID(GUID_NULL, offered.majortype)) << "filled although refused";
  }
}

// Negative positions are an error, down to the smallest LONG, while positions past the single type
// are only the end of the list.
INSTANTIATE_TEST_SUITE_P(Positions, StreamingPinBaseTypeAt,
                         testing::Values(TypeAtCase{-1, E_INVALIDARG},
                                         TypeAtCase{LONG_MIN, E_INVALIDARG}, TypeAtCase{0, S_OK},
                                         TypeAtCase{1, VFW_S_NO_MORE_ITEMS},
                                         TypeAtCase{7, VFW_S_NO_MORE_ITEMS}));

TEST(StreamingPinBase, TypeAtZeroPassesOnTheBaseCurrentTypeFailure) {
  const LONG before = liveObjectCount;
  {
    // Built by hand, because the rig offers a type in its constructor and this test needs a pin
    // without one.
    ScriptedFilter* filter = new ScriptedFilter();
    ComPtr<IBaseFilter> owner(filter->AsBaseFilter());
    HRESULT attached = E_UNEXPECTED;
    ScriptedStreamingPin* pin = new ScriptedStreamingPin(filter, &attached);  // offers no type
    EXPECT_EQ(S_OK, attached);
    MediaTypeRecord offered;
    EXPECT_EQ(E_UNEXPECTED, pin->TypeAt(0, &offered));
    // With nothing from CurrentType the pin accepts exactly the default type.
    MediaTypeRecord defaultType;
    // An empty type equals the empty default, so it is accepted even though CurrentType failed; a
    // real video type is refused on the same comparison.
    EXPECT_EQ(S_OK, pin->AcceptsType(&defaultType));
    MediaTypeRecord video;
    FillDvVideoType(&video);
    EXPECT_EQ(E_FAIL, pin->AcceptsType(&video));
  }
  EXPECT_EQ(before, liveObjectCount);
}

struct AcceptsCase {
  const char* name;
  std::function<void(AM_MEDIA_TYPE*)> change;
  HRESULT expected;
};

TEST(StreamingPinBase, AcceptsTypeComparesGuidsAndFormatBytesOnly) {
  const AcceptsCase cases[] = {
      {"identical", [](AM_MEDIA_TYPE*) {}, S_OK},
      {"other sample size", [](AM_MEDIA_TYPE* t) { t->lSampleSize = 7; }, S_OK},
      {"other fixed-size flag",
       [](AM_MEDIA_TYPE* t) { t->bFixedSizeSamples = !t->bFixedSizeSamples; }, S_OK},
      {"other compression flag", [](AM_MEDIA_TYPE* t) { t->bTemporalCompression = TRUE; }, S_OK},
      {"one format byte differs", [](AM_MEDIA_TYPE* t) { t->pbFormat[t->cbFormat - 1] ^= 0x01; },
       E_FAIL},
      {"other subtype", [](AM_MEDIA_TYPE* t) { t->subtype = MEDIASUBTYPE_PCM; }, E_FAIL},
      {"other major type", [](AM_MEDIA_TYPE* t) { t->majortype = MEDIATYPE_Interleaved; }, E_FAIL},
      {"other format type", [](AM_MEDIA_TYPE* t) { t->formattype = FORMAT_DvInfo; }, E_FAIL},
  };
  StreamingRig rig;
  for (const AcceptsCase& item : cases) {
    MediaTypeRecord proposed;
    // Each case changes a new copy of the offered type, so one change does not carry over into the
    // next.
    proposed = rig.type;
    item.change(&proposed);
    EXPECT_EQ(item.expected, rig.pin->AcceptsType(&proposed)) << item.name;
  }
}

// --- Activate and Deactivate ------------------------------------------------------------

TEST(StreamingPinBase, ActivateAndDeactivateOfAnUnconnectedPinDoNothing) {
  StreamingRig rig;
  EXPECT_EQ(S_OK, rig.pin->Activate());
  EXPECT_FALSE(rig.pin->HasThread());
  EXPECT_EQ(0, rig.pin->workerStarts.load());
  EXPECT_EQ(S_OK, rig.pin->Deactivate());
  // An empty recorder means neither a commit nor a decommit was made for the unconnected pin.
  EXPECT_TRUE(rig.calls->Calls().empty()) << "touched the downstream pin or an allocator";
}

TEST(StreamingPinBase, ActivateWhileTheFilterIsPausedOrRunningReturnsSFalse) {
  StreamingRig rig;
  ASSERT_EQ(S_OK, rig.owner->Pause());  // the pin is unconnected: nothing starts
  // S_FALSE says that there was nothing to do because the filter had already left the stopped
  // state. It is still a success code.
  EXPECT_EQ(S_FALSE, rig.pin->Activate());
  ASSERT_EQ(S_OK, rig.owner->Run(0));
  EXPECT_EQ(S_FALSE, rig.pin->Activate());
  EXPECT_FALSE(rig.pin->HasThread());
  EXPECT_EQ(0, rig.Count("Allocator.Commit"));
}

TEST(StreamingPinBase, PauseCommitsStartsTheWorkerAndStreams) {
  StreamingRig rig;
  rig.Connect();
  ASSERT_EQ(S_OK, rig.Pause());
  // Activate returns only after the worker ran its start hook and took the pause command.
  EXPECT_EQ(1, rig.pin->workerStarts.load());
  EXPECT_TRUE(rig.pin->HasThread());
  EXPECT_TRUE(rig.allocator->Committed());
  // Deliveries happen on the worker after Pause has returned, so they have to be waited for.
  EXPECT_TRUE(rig.WaitForCount("Receive", 3));
  EXPECT_EQ(1, rig.pin->streamingStarts.load());

  EXPECT_EQ(S_OK, rig.Stop());
  // Stop returns only after the worker has been joined, so this and the checks below need no
  // waiting.
  EXPECT_FALSE(rig.pin->HasThread());
  EXPECT_FALSE(rig.allocator->Committed());
  EXPECT_EQ(1, rig.pin->workerStops.load());
  // Ending the loop by a command is not the end of the data, so downstream gets no notice of it.
  EXPECT_EQ(0, rig.Count("EndOfStream"));
  EXPECT_TRUE(rig.sink.Events().empty());
}

TEST(StreamingPinBase, CommitFailureIsReturnedAndStartsNoThread) {
  constexpr HRESULT kCommitFailure = static_cast<HRESULT>(0x80041111);
  StreamingRig rig;
  rig.Connect();
  rig.allocator->SetCommitResult(kCommitFailure);
  // The commit comes before the thread is started, so its failure can go straight back with
  // nothing to undo.
  EXPECT_EQ(kCommitFailure, rig.Pause());
  EXPECT_FALSE(rig.pin->HasThread());
  EXPECT_EQ(0, rig.pin->workerStarts.load());
}

TEST(StreamingPinBase, FailingStartHookIsReturnedAndLeavesNoThreadRecorded) {
  StreamingRig rig;
  rig.Connect();
  rig.pin->startResult = kStartFailure;
  EXPECT_EQ(kStartFailure, rig.Pause());
  EXPECT_FALSE(rig.pin->HasThread()) << "the ended worker is still recorded";
  // The stop hook runs even though the start hook failed, so it has to cope with a start that was
  // not completed.
  EXPECT_EQ(1, rig.pin->workerStops.load());
  ASSERT_EQ(1u, rig.pin->WorkerThreads().size());
  // The check does not wait: the failed worker must already have ended when Pause returns.
  EXPECT_TRUE(HasEnded(rig.pin->WorkerThreads()[0]));
  FILTER_STATE state = State_Running;
  EXPECT_EQ(S_OK, rig.owner->GetState(0, &state));
  // The failed activation leaves the filter stopped, which is what allows the second Pause below
  // to start a worker.
  EXPECT_EQ(State_Stopped, state);

  // Nothing stands in the way of the next start, and a later stop does not hang.
  rig.pin->startResult = S_OK;
  EXPECT_EQ(S_OK, rig.Pause());
  // Two in all: the failed start and this one.
  EXPECT_EQ(2, rig.pin->workerStarts.load());
  EXPECT_TRUE(rig.WaitForCount("Receive", 1));
  EXPECT_EQ(S_OK, rig.Stop());
  EXPECT_FALSE(rig.pin->HasThread());
}

TEST(StreamingPinBase, DecommitFailureIsReturnedAndTheWorkerKeepsRunning) {
  constexpr HRESULT kDecommitFailure = static_cast<HRESULT>(0x80042222);
  StreamingRig rig;
  rig.Connect();
  rig.allocator->SetGetBufferResult(E_OUTOFMEMORY);  // the worker waits for buffers
  ASSERT_EQ(S_OK, rig.Pause());
  rig.allocator->SetDecommitResult(kDecommitFailure);
  // The decommit comes before the worker is told to stop. When it fails, the stop breaks off there
  // and the thread goes on.
  EXPECT_EQ(kDecommitFailure, rig.Stop());
  EXPECT_TRUE(rig.pin->HasThread());
  ASSERT_EQ(1u, rig.pin->WorkerThreads().size());
  EXPECT_FALSE(HasEnded(rig.pin->WorkerThreads()[0]));

  rig.allocator->SetDecommitResult(S_OK);
  HRESULT deactivated = E_UNEXPECTED;
  // Called on the pin directly: it decommits again, this time with success, and then ends the same
  // worker that the failed stop left running.
  FinishWithinOrAbort("Deactivate", 10000, [&] { deactivated = rig.pin->Deactivate(); });
  EXPECT_EQ(S_OK, deactivated);
  EXPECT_TRUE(HasEnded(rig.pin->WorkerThreads()[0]));
}

TEST(StreamingPinBase, TwoPauseStopCyclesRunTwoSeparateWorkerThreads) {
  StreamingRig rig;
  rig.Connect();
  ASSERT_EQ(S_OK, rig.Pause());
  ASSERT_EQ(S_OK, rig.Stop());
  ASSERT_EQ(1u, rig.pin->WorkerThreads().size());
  EXPECT_TRUE(HasEnded(rig.pin->WorkerThreads()[0]));
  EXPECT_EQ(1, rig.pin->workerStops.load());

  ASSERT_EQ(S_OK, rig.Pause());
  // In order of starting, so index 0 is the worker of the first cycle and index 1 that of the
  // second.
  const std::vector<HANDLE> threads = rig.pin->WorkerThreads();
  ASSERT_EQ(2u, threads.size());
  EXPECT_FALSE(HasEnded(threads[1]));
  ASSERT_EQ(S_OK, rig.Stop());
  EXPECT_TRUE(HasEnded(threads[1]));
  EXPECT_EQ(2, rig.pin->workerStops.load());
  // One commit for each start and one decommit for each stop, so the pairs stay balanced over both
  // cycles.
  EXPECT_EQ(2, rig.Count("Allocator.Commit"));
  EXPECT_EQ(2, rig.Count("Allocator.Decommit"));
}

// --- The generic loop ---------------------------------------------------------------------

TEST(StreamingPinBase, FillSampleSFalseSendsOneEndOfStreamAndNoEvent) {
  StreamingRig rig;
  rig.Connect();
  std::vector<ComPtr<IMediaSample>> delivered;
  std::mutex deliveredLock;
  rig.downstream->SetReceiveHandler([&](IMediaSample* sample) {
    // The handler runs on the worker thread while the vector belongs to the test, so both sides
    // take this lock.
    std::lock_guard<std::mutex> hold(deliveredLock);
    // Keeps a reference past the delivery, so that the sample's count can be read after the loop
    // has let go of it.
    delivered.push_back(ComPtr<IMediaSample>(sample));
    return S_OK;
  });
  // Calls 1 to 3 fill a sample and call 4 ends the stream. That makes four buffers and four fill
  // calls, but only three deliveries, as the fourth sample is dropped.
  rig.pin->fill = [](int call, IMediaSample*) { return call <= 3 ? S_OK : S_FALSE; };
  ASSERT_EQ(S_OK, rig.Pause());
  ASSERT_TRUE(rig.WaitForCount("EndOfStream", 1));
  // That nothing more comes cannot be waited for, so a short pause gives a wrong extra call time
  // to show up.
  Sleep(30);  // the loop has ended: nothing more comes

  EXPECT_EQ(1, rig.Count("EndOfStream"));
  EXPECT_EQ(3, rig.Count("Receive"));
  EXPECT_EQ(4, rig.Count("Allocator.GetBuffer"));
  EXPECT_EQ(4, rig.pin->fillCalls.load());
  EXPECT_TRUE(rig.sink.Events().empty());
  std::lock_guard<std::mutex> hold(deliveredLock);
  for (const ComPtr<IMediaSample>& sample : delivered) {
    // The one reference is the vector's own.
    EXPECT_EQ(1, static_cast<FakeMediaSample*>(sample.Get())->References())
        << "the loop kept a reference on a delivered sample";
  }
}

TEST(StreamingPinBase, FillSampleFailureSendsEndOfStreamAndPostsErrorAbort) {
  StreamingRig rig;
  rig.Connect();
  // The first sample is delivered and the second fill fails: two fill calls, one delivery.
  rig.pin->fill = [](int call, IMediaSample*) { return call == 1 ? S_OK : kFillFailure; };
  ASSERT_EQ(S_OK, rig.Pause());
  ASSERT_TRUE(rig.sink.WaitForEvents(1, kWaitMs));
  ASSERT_TRUE(rig.WaitForCount("EndOfStream", 1));
  Sleep(30);

  const std::vector<RecordedEvent> events = rig.sink.Events();
  ASSERT_EQ(1u, events.size());
  EXPECT_EQ(EC_ERRORABORT, events[0].code);
  // The event's first parameter carries the code from FillSample, so the graph learns the actual
  // cause; the second is 0.
  EXPECT_EQ(kFillFailure, static_cast<HRESULT>(events[0].first));
  EXPECT_EQ(0, events[0].second);
  EXPECT_EQ(1, rig.Count("EndOfStream"));
  EXPECT_EQ(1, rig.Count("Receive"));
  EXPECT_EQ(2, rig.pin->fillCalls.load());
  // The end-of-stream notice goes out before the event.
  EXPECT_LT(rig.calls->IndexOf("Receive"), rig.calls->IndexOf("EndOfStream"));
}

class StreamingPinBaseDelivery : public testing::TestWithParam<HRESULT> {};

TEST_P(StreamingPinBaseDelivery, AnswerOtherThanSOkEndsTheLoopQuietlyUntilTheNextStart) {
  StreamingRig rig;
  rig.Connect();
  const HRESULT answer = GetParam();
  std::atomic<bool> accept{false};
  rig.downstream->SetReceiveHandler([&](IMediaSample*) { return accept ? S_OK : answer; });
  ASSERT_EQ(S_OK, rig.Pause());
  ASSERT_TRUE(rig.WaitForCount("Receive", 1));
  Sleep(40);
  // The one refused sample ends the loop before another buffer is requested. Neither a notice nor
  // an event follows, because the receiver itself gave the answer.
  EXPECT_EQ(1, rig.Count("Receive"));
  EXPECT_EQ(1, rig.Count("Allocator.GetBuffer"));
  EXPECT_EQ(0, rig.Count("EndOfStream"));
  EXPECT_TRUE(rig.sink.Events().empty());

  // The idle worker still answers the stop; the next start streams again.
  EXPECT_EQ(S_OK, rig.Stop());
  // Switched while no worker is running, so the whole next start sees the accepting receiver.
  accept = true;
  ASSERT_EQ(S_OK, rig.Pause());
  EXPECT_TRUE(rig.WaitForCount("Receive", 5));
}

// S_FALSE is a success code, yet it ends the loop like the two failures do.
INSTANTIATE_TEST_SUITE_P(Answers, StreamingPinBaseDelivery,
                         testing::Values(S_FALSE, VFW_E_WRONG_STATE, E_FAIL));

TEST(StreamingPinBase, FailedAcquisitionIsRetriedAndNeverReported) {
  StreamingRig rig;
  rig.Connect();
  rig.allocator->SetGetBufferResult(E_OUTOFMEMORY);
  ASSERT_EQ(S_OK, rig.Pause());
  // Five requests, all failed, show that the loop tries again and does not give up on the first
  // failure.
  ASSERT_TRUE(rig.WaitForCount("Allocator.GetBuffer", 5));
  // No sample was acquired, so there was nothing to fill.
  EXPECT_EQ(0, rig.pin->fillCalls.load());
  EXPECT_EQ(0, rig.Count("EndOfStream"));
  EXPECT_TRUE(rig.sink.Events().empty());

  // The same loop picks up again once buffers come, without a new start.
  rig.allocator->SetGetBufferResult(S_OK);
  EXPECT_TRUE(rig.WaitForCount("Receive", 1));
  EXPECT_EQ(S_OK, rig.Stop());
}

TEST(StreamingPinBase, StopWhileAcquisitionsFailEndsTheWorker) {
  StreamingRig rig;
  rig.Connect();
  rig.allocator->SetGetBufferResult(VFW_E_TIMEOUT);
  ASSERT_EQ(S_OK, rig.Pause());
  // The second request proves that the worker is already retrying when the stop arrives, so the
  // stop has to be noticed between two attempts.
  ASSERT_TRUE(rig.WaitForCount("Allocator.GetBuffer", 2));
  EXPECT_EQ(S_OK, rig.Stop());
  ASSERT_EQ(1u, rig.pin->WorkerThreads().size());
  EXPECT_TRUE(HasEnded(rig.pin->WorkerThreads()[0]));
  EXPECT_EQ(1, rig.pin->workerStops.load());
}

// --- The command channel as the worker answers it ------------------------------------------

TEST(StreamingPinBase, LoopAnswersPauseAndRunAndRefusesOtherCommands) {
  StreamingRig rig;
  rig.Connect();
  rig.allocator->SetGetBufferResult(E_OUTOFMEMORY);  // keeps the loop in its retry path
  ASSERT_EQ(S_OK, rig.Pause());
  EXPECT_EQ(S_OK, rig.pin->SendCommand(WorkerCommand::Run));
  EXPECT_EQ(S_OK, rig.pin->SendCommand(WorkerCommand::Pause));
  // The loop refuses what it does not know with E_UNEXPECTED and carries on; only pause and run
  // are answered with S_OK here.
  EXPECT_EQ(E_UNEXPECTED, rig.pin->SendCommand(WorkerCommand::Start));
  EXPECT_EQ(E_UNEXPECTED, rig.pin->SendCommand(static_cast<WorkerCommand>(9)));
  EXPECT_EQ(1, rig.pin->streamingStarts.load()) << "the loop was left and entered again";

  // The same answers at the top of the loop, between delivered samples.
  rig.allocator->SetGetBufferResult(S_OK);
  ASSERT_TRUE(rig.WaitForCount("Receive", 1));
  EXPECT_EQ(S_OK, rig.pin->SendCommand(WorkerCommand::Run));
  // Exit is refused while streaming as well. The loop has to be left first, which the stop below
  // does.
  EXPECT_EQ(E_UNEXPECTED, rig.pin->SendCommand(WorkerCommand::Exit));
  EXPECT_EQ(1, rig.pin->streamingStarts.load());
  EXPECT_EQ(S_OK, rig.Stop());
}

TEST(StreamingPinBase, IdleWorkerRefusesStrayCommandsAndStreamsAgainOnPause) {
  StreamingRig rig;
  rig.Connect();
  rig.pin->fill = [](int, IMediaSample*) { return S_FALSE; };  // every loop ends at once
  ASSERT_EQ(S_OK, rig.Pause());
  ASSERT_TRUE(rig.WaitForCount("EndOfStream", 1));
  // An idle worker answers E_NOTIMPL where the streaming loop answers E_UNEXPECTED, so the code
  // also tells which of the two took the command.
  EXPECT_EQ(E_NOTIMPL, rig.pin->SendCommand(WorkerCommand::Start));
  EXPECT_EQ(E_NOTIMPL, rig.pin->SendCommand(static_cast<WorkerCommand>(-1)));
  // For an idle worker pause means entering the loop again, hence the second end-of-stream notice
  // and the second streaming start.
  EXPECT_EQ(S_OK, rig.pin->SendCommand(WorkerCommand::Pause));
  EXPECT_TRUE(rig.WaitForCount("EndOfStream", 2));
  EXPECT_EQ(2, rig.pin->streamingStarts.load());
  EXPECT_EQ(S_OK, rig.Stop());
}

TEST(StreamingPinBase, WorkerAcceptsNothingBeforeTheStartCommand) {
  StreamingRig rig;  // unconnected: the worker is driven by hand
  // Creates the thread only. It waits for commands, and the start hook does not run until Start
  // arrives.
  ASSERT_TRUE(rig.pin->StartThread());
  EXPECT_EQ(E_UNEXPECTED, rig.pin->SendCommand(WorkerCommand::Pause));
  // Even Exit is refused at this stage, so a thread once created has to be taken through Start
  // before it can be ended.
  EXPECT_EQ(E_UNEXPECTED, rig.pin->SendCommand(WorkerCommand::Exit));
  EXPECT_EQ(0, rig.pin->workerStarts.load());
  EXPECT_EQ(S_OK, rig.pin->SendCommand(WorkerCommand::Start));
  EXPECT_EQ(1, rig.pin->workerStarts.load());
  // Stop is also accepted by a worker that never streamed.
  EXPECT_EQ(S_OK, rig.pin->SendCommand(WorkerCommand::Stop));
  EXPECT_EQ(S_OK, rig.pin->SendCommand(WorkerCommand::Exit));
  // Comes last, because joining waits for the thread to end and the thread ends only after it has
  // taken Exit.
  FinishWithinOrAbort("JoinThread", 10000, [&] { rig.pin->JoinThread(); });
  EXPECT_EQ(1, rig.pin->workerStops.load());
  // Start by itself only runs the start hook; no pause or run was accepted after it, so the loop
  // was not entered.
  EXPECT_EQ(0, rig.pin->streamingStarts.load());
}

}  // namespace
