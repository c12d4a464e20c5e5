/*
 * Runs one random operation after another and keeps a model beside the filter: each operation
 * works out the expected answer, makes the call and compares. When an operation leaves a frame
 * pending and the filter is streaming, the control thread waits until the filter's worker thread
 * has passed the sample to the downstream double, which copies it into the mailbox, and then
 * checks that copy against the model. The next operation therefore starts with no delivery under
 * way. The threads share only the mailbox, guarded by its lock, and a few atomics. SetUp comes
 * first, then Run, and TearDown is called even when one of them failed.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "dv_source/dv_push_source_filter.h"
#include "dv_source/dv_push_source_pin.h"
#include "framework/com_ptr.h"
#include "framework/counted_object.h"
#include "framework/critical_section.h"
#include "framework/scoped_lock.h"
#include "framework/unique_resource.h"
#include "tests/support/fake_input_pin.h"
#include "tests/support/pushed_sample.h"
#include "tests/support/test_media_types.h"

// A deterministic fuzz run of the filter through its public surface: random pushes through the
// push entry, random media types, random control calls and state changes, with a downstream
// double that records every delivered sample. A model of the frame slot predicts every result
// and every delivered byte. MARROWTINE_FUZZ_ITERATIONS sets the length of the run (for a long
// run), MARROWTINE_FUZZ_SEED another seed; MARROWTINE_FUZZ_TRACE prints every operation.

namespace {

constexpr unsigned kDefaultSeed = 0x5EED0526u;
constexpr long kDefaultIterations = 10000;
// Much shorter than the watchdog's limit, so a frame that never arrives is reported as an ordinary
// failure with its iteration before the watchdog would end the process.
constexpr DWORD kDeliveryWaitMs = 3000;
constexpr DWORD kWatchdogMs = 15000;
constexpr size_t kSlot = static_cast<size_t>(FrameSlotSize);

// Base 0 lets strtol accept hexadecimal as well as decimal, so 0x10 gives 16. An unset or empty
// variable gives the fallback.
long EnvironmentNumber(const char* name, long fallback) {
  const char* text = std::getenv(name);
  if (text == nullptr || *text == '\0') return fallback;
  return std::strtol(text, nullptr, 0);
}

// Ends the process when the run stops making progress: a hang in the filter cannot be undone,
// and a test runner's time-out would not say where it happened. Beat() after every operation;
// the thread ends by itself when the watchdog is destroyed.
class Watchdog {
 public:
  explicit Watchdog(DWORD limitMs)
      : limit(limitMs),
        trace(std::getenv("MARROWTINE_FUZZ_TRACE") != nullptr),
        done(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {
    // The thread is started in the body because Watch reads the atomics, which are declared after
    // the thread handle and would not yet be initialised in the initialiser list.
    thread.Reset(CreateThread(nullptr, 0, &Watch, this, 0, nullptr));
  }
  // The event has to be set before the wait, or the wait would not end. The wait itself is needed
  // because the thread uses this object until it returns. If the thread could not be created there
  // is nothing to wait for.
  ~Watchdog() {
    SetEvent(done.Get());
    if (thread) WaitForSingleObject(thread.Get(), INFINITE);
  }
  // Only the pointer is kept, so operation must outlive the watchdog, as a string literal does.
  // The counter is raised last, so a thread that sees the new beat also sees the name and
  // iteration belonging to it.
  void Beat(const char* operation, long iteration) {
    if (trace) std::fprintf(stderr, "%ld %s\n", iteration, operation);
    current.store(operation);
    step.store(iteration);
    beats.fetch_add(1);
  }

 private:
  static DWORD WINAPI Watch(void* self) {
    Watchdog* dog = static_cast<Watchdog*>(self);
    long seen = dog->beats.load();
    ULONGLONG lastChange = GetTickCount64();
    // The wait doubles as the polling interval: a time-out after 100 ms means look at the counter,
    // and a set event ends the loop.
    while (WaitForSingleObject(dog->done.Get(), 100) == WAIT_TIMEOUT) {
      const long now = dog->beats.load();
      if (now != seen) {
        seen = now;
        // Each new beat restarts the clock, so the limit applies to one operation and not to the
        // whole run.
        lastChange = GetTickCount64();
      } else if (GetTickCount64() - lastChange > dog->limit) {
        std::fprintf(stderr, "\nFATAL: fuzz run hung in '%s' at iteration %ld\n",
                     dog->current.load(), dog->step.load());
        // TerminateProcess runs no destructors and flushes no streams, so the message has to be
        // written out first.
        std::fflush(stderr);
        TerminateProcess(GetCurrentProcess(), 3);
      }
    }
    return 0;
  }

  const DWORD limit;
  const bool trace;   // every operation is printed as it starts
  UniqueHandle done;  // manual reset; set by the destructor
  UniqueHandle thread;
  std::atomic<long> beats{0};
  std::atomic<const char*> current{"start"};
  std::atomic<long> step{0};
};

// What the downstream pin saw of one delivered sample, copied on the worker thread.
struct Delivery {
  // The start values of the results and sizes are ones that the checks refuse, so a field that was
  // never filled in cannot pass for a good one.
  HRESULT timeResult = E_UNEXPECTED;
  REFERENCE_TIME start = 0;
  REFERENCE_TIME stop = 0;
  HRESULT syncPoint = E_UNEXPECTED;
  LONG length = -1;
  LONG size = -1;
  std::vector<BYTE> bytes;  // the first min(size, slot) bytes of the sample's buffer
};

// The last delivery and how many there were; the Receive answer for the next ones.
class DeliveryMailbox {
 public:
  DeliveryMailbox() : arrived(CreateEventW(nullptr, FALSE, FALSE, nullptr)) {
    // Receive stores at most kSlot bytes and clear keeps the capacity, so the vector need not grow
    // on the worker thread.
    last.bytes.reserve(kSlot);
  }

  // Worker thread.
  HRESULT Receive(IMediaSample* sample) {
    // Taken before the control thread can see this delivery, so that an answer set for the
    // next delivery never applies to this one.
    const HRESULT result = answer.exchange(S_OK);
    {
      // Held for the whole copy, so the control thread sees either the previous delivery or this
      // one complete, never a mixture.
      ScopedLock hold(lock.Native());
      last.timeResult = sample->GetTime(&last.start, &last.stop);
      last.syncPoint = sample->IsSyncPoint();
      last.length = sample->GetActualDataLength();
      last.size = sample->GetSize();
      BYTE* data = nullptr;
      last.bytes.clear();
      // A sample without a usable buffer leaves bytes empty, which CheckDelivery later reports as
      // a wrong size.
      if (SUCCEEDED(sample->GetPointer(&data)) && data != nullptr && last.size > 0) {
        const size_t copied =
            static_cast<size_t>(last.size) < kSlot ? static_cast<size_t>(last.size) : kSlot;
        last.bytes.assign(data, data + copied);
      }
      // Raised after the copy and under the same lock, so whoever sees the new count also finds
      // the delivery that belongs to it. The event is set after the lock is released, so that the
      // woken thread can take it at once.
      ++count;
    }
    SetEvent(arrived.Get());
    return result;
  }

  // Control thread.
  void AnswerNext(HRESULT result) { answer.store(result); }
  long Count() {
    ScopedLock hold(lock.Native());
    return count;
  }
  // The count decides, not the event. The event may still be set from an earlier delivery that
  // Count had already shown; such a wake-up just goes round the loop again. The deadline is fixed
  // once, so these extra rounds do not lengthen the wait.
  bool WaitFor(long wanted, DWORD timeoutMs) {
    const ULONGLONG deadline = GetTickCount64() + timeoutMs;
    while (Count() < wanted) {
      const ULONGLONG now = GetTickCount64();
      if (now >= deadline) return false;
      WaitForSingleObject(arrived.Get(), static_cast<DWORD>(deadline - now));
    }
    return true;
  }
  Delivery Last() {
    ScopedLock hold(lock.Native());
    return last;
  }

 private:
  CriticalSection lock;
  Delivery last;   // guarded by lock
  long count = 0;  // guarded by lock
  std::atomic<HRESULT> answer{S_OK};
  UniqueHandle arrived;  // auto reset
};

// A media type as the test built it: the three GUIDs and the format block.
struct TypeModel {
  // The block is held by value, so the model can still be compared after the test's own type
  // structure has gone.
  GUID major = GUID_NULL;
  GUID sub = GUID_NULL;
  GUID format = GUID_NULL;
  std::vector<BYTE> block;
};

// Frees a type block handed out by an enumerator.
void FreeTypeBlock(AM_MEDIA_TYPE* type) {
  // Null is allowed because CheckOfferedType passes on whatever the enumerator left, which is
  // nothing when no further type exists.
  if (type == nullptr) return;
  if (type->cbFormat != 0) CoTaskMemFree(type->pbFormat);
  if (type->pUnk != nullptr) type->pUnk->Release();
  CoTaskMemFree(type);
}

// Returns an empty string when the types match. The sizes are compared before the bytes, so memcmp
// never reads past the shorter block. Sample size and flags are not compared.
std::string DescribeDifference(const TypeModel& expected, const AM_MEDIA_TYPE& got) {
  if (!IsEqualGUID(expected.major, got.majortype)) return "major type differs";
  if (!IsEqualGUID(expected.sub, got.subtype)) return "subtype differs";
  if (!IsEqualGUID(expected.format, got.formattype)) return "format type differs";
  if (expected.block.size() != got.cbFormat) {
    return "format size " + std::to_string(got.cbFormat) + " instead of " +
           std::to_string(expected.block.size());
  }
  if (!expected.block.empty() &&
      std::memcmp(expected.block.data(), got.pbFormat, expected.block.size()) != 0) {
    return "format bytes differ";
  }
  return {};
}

// Unsigned arithmetic, as the platform's 64-bit stream times wrap.
REFERENCE_TIME Wrapped(REFERENCE_TIME start, REFERENCE_TIME from, REFERENCE_TIME to) {
  // Adds the length of one interval to a start: start 1000 with an interval from 200 to 500 gives
  // 1300, and with an interval from 500 to 200 it gives 700. Signed arithmetic could overflow
  // here, which the language leaves undefined.
  return static_cast<REFERENCE_TIME>(static_cast<unsigned long long>(start) +
                                     static_cast<unsigned long long>(to) -
                                     static_cast<unsigned long long>(from));
}

// One fuzz run: the filter, its downstream double, the model and the random source.
class FuzzRun {
 public:
  // The model's slot begins as zeros. That matters before the first push, because switching the
  // output sends the slot out even when no frame was ever stored.
  FuzzRun(unsigned seed, Watchdog* watchdog) : random(seed), dog(watchdog), modelSlot(kSlot, 0) {}

  // Creates and connects everything; false (with a failure) when that did not work.
  bool SetUp() {
    HRESULT created = E_UNEXPECTED;
    inner = CreateDvPushSourceFilter(nullptr, &created);
    if (inner == nullptr || FAILED(created)) {
      ADD_FAILURE() << "creation failed: " << std::hex << created;
      return false;
    }
    object = static_cast<DvPushSourceFilter*>(inner);
    EXPECT_EQ(S_OK, inner->InnerQueryInterface(IID_IBaseFilter, filter.PutVoid()));
    EXPECT_EQ(S_OK, filter->QueryInterface(IID_IDvPushSourceControl, control.PutVoid()));
    // EXPECT only records a failure and goes on, so the pointers have to be tested before they are
    // used.
    if (!filter || !control) return false;
    ComPtr<IEnumPins> pins;
    ULONG fetched = 0;
    EXPECT_EQ(S_OK, filter->EnumPins(pins.Put()));
    if (!pins || pins->Next(1, output.Put(), &fetched) != S_OK) return false;
    EXPECT_EQ(S_OK, control->GetPushCallback(&entry, &context));

    AM_MEDIA_TYPE dv{};
    FillDvVideoType(&dv);
    EXPECT_EQ(S_OK, control->SetOutputMediaType(&dv));
    offered.major = dv.majortype;
    offered.sub = dv.subtype;
    offered.format = dv.formattype;
    // The model takes its own copy before the block is freed. Later checks of the offered type
    // then also show that the filter did not keep the caller's pointer.
    offered.block.assign(dv.pbFormat, dv.pbFormat + dv.cbFormat);
    CoTaskMemFree(dv.pbFormat);

    downstream = FakeInputPin::Create();
    downstream->SetOtherTypesResult(S_OK);  // any type the pin offers connects
    downstream->SetReceiveHandler([this](IMediaSample* sample) { return mailbox.Receive(sample); });
    // The filter is still stopped and unconnected here, so this makes the first connection.
    return Reconnect();
  }

  // Runs the operations; false after the first mismatch.
  bool Run(long iterations) {
    for (iteration = 0; iteration < iterations; ++iteration) {
      // The limits below are cumulative percentages: 45 of 100 picks push a sample, 12 offer a
      // type, 5 set the standard, and so on. A pick of 60 is past 57 and below 62, so it sets the
      // video standard.
      const int pick = Between(0, 99);
      bool ok = true;
      if (pick < 45) {
        ok = Push();
      } else if (pick < 57) {
        ok = OfferType();
      } else if (pick < 62) {
        ok = VideoStandard();
      } else if (pick < 70) {
        ok = OutputSwitch();
      } else if (pick < 73) {
        ok = PushCallback();
      } else if (pick < 88) {
        ok = StateChange();
      } else if (pick < 93) {
        ok = Reconnect();
      } else if (pick < 94) {
        ok = DownstreamRefusesNext();
      } else {
        ok = QueryState();
      }
      // After a mismatch the model no longer matches the filter, so anything that followed would
      // only report the same error again.
      if (!ok) return false;
    }
    return true;
  }

  // Stops, disconnects and lets go of everything; checks that nothing stays alive and that no
  // delivery came that the model did not expect.
  void TearDown(LONG liveAtStart) {
    // The pointers are tested because SetUp may have given up halfway, and TearDown is called even
    // then.
    if (filter) {
      dog->Beat("final stop", iteration);
      // Stopping comes before disconnecting, as the pin refuses Disconnect while the filter is not
      // stopped.
      EXPECT_EQ(S_OK, filter->Stop());
    }
    // Leaves a surplus delivery a moment to arrive, so that the comparison below can catch it.
    Sleep(30);
    EXPECT_EQ(expectedDeliveries, mailbox.Count())
        << Where() << "deliveries the model did not expect";
    if (output) output->Disconnect();
    if (downstream) downstream->Disconnect();
    EXPECT_EQ(0, sample.References()) << "the filter kept a reference on a pushed sample";
    output.Reset();
    control.Reset();
    // The last reference held here goes with this line. From then on inner and object point to
    // nothing and must not be used.
    filter.Reset();
    EXPECT_EQ(liveAtStart, liveObjectCount);
  }

  long Deliveries() const { return expectedDeliveries; }
  long Pushes() const { return pushes; }

 private:
  // The language standard fixes the engine's numbers but not how the distribution maps them to a
  // range, so a seed repeats a run only with the same standard library.
  int Between(int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); }
  LONG AnyLong() { return static_cast<LONG>(random()); }
  // A quarter of the times use all 64 bits, negative ones included, a quarter lie close to zero,
  // and the rest are ordinary non-negative times.
  REFERENCE_TIME AnyTime() {
    switch (Between(0, 3)) {
      case 0:
        return static_cast<REFERENCE_TIME>((static_cast<unsigned long long>(random()) << 32) |
                                           random());
      case 1:
        return Between(-1000, 1000);
      default:
        return static_cast<REFERENCE_TIME>(Between(0, 1 << 30)) * 10;
    }
  }
  HRESULT AnyFailure() {
    const HRESULT failures[] = {E_FAIL, E_OUTOFMEMORY, VFW_E_SAMPLE_TIME_NOT_SET, E_UNEXPECTED,
                                static_cast<HRESULT>(0x80000000u | (random() & 0x7FFFFFFF))};
    return failures[Between(0, 4)];
  }
  std::string Where() const {
    std::ostringstream text;
    text << "iteration " << iteration << ": ";
    return text.str();
  }
  // A paused filter delivers as well as a running one. After a refused delivery nothing more comes
  // until the filter has been stopped and started again.
  bool Streaming() const { return connected && state != State_Stopped && !loopEnded; }

  // After anything that raised the new-frame flag: a streaming filter delivers it, exactly once.
  bool SettleDelivery() {
    // While the filter is not streaming the frame just stays pending. A frame pushed to a stopped
    // filter is waited for later, when StateChange starts the streaming and calls this method.
    if (!pending || !Streaming()) return true;
    dog->Beat("wait for a delivery", iteration);
    ++expectedDeliveries;
    if (!mailbox.WaitFor(expectedDeliveries, kDeliveryWaitMs)) {
      ADD_FAILURE() << Where() << "the pending frame was not delivered";
      return false;
    }
    pending = false;
    // The refusal was used up by the delivery just awaited. That sample did reach the downstream
    // pin, so it is counted and checked like the others.
    if (downstreamRefuses) {
      downstreamRefuses = false;
      loopEnded = true;  // the loop ends quietly after a refused delivery
    }
    return CheckDelivery(mailbox.Last());
  }

  bool CheckDelivery(const Delivery& got) {
    // The wait ended at the expected count or above it, so a higher number means that a frame was
    // sent more than once.
    if (mailbox.Count() != expectedDeliveries) {
      ADD_FAILURE() << Where() << mailbox.Count() << " deliveries, the model expected "
                    << expectedDeliveries;
      return false;
    }
    // The output has a running clock of its own and takes only the length of the interval from the
    // input. With the clock at 0, input times 100 to 400100 go out as 0 to 400000, and the next
    // sample starts at 400000. Stopping does not reset the clock, and a resent frame moves it on
    // by the same length again.
    const REFERENCE_TIME start = runningTime;
    const REFERENCE_TIME stop = Wrapped(start, inputStart, inputStop);
    runningTime = stop;
    bool ok = true;
    EXPECT_EQ(S_OK, got.timeResult) << Where();
    EXPECT_EQ(start, got.start) << Where() << "start time";
    EXPECT_EQ(stop, got.stop) << Where() << "stop time";
    EXPECT_EQ(S_OK, got.syncPoint) << Where() << "not a sync point";
    // The reported length is that of the last frame, while the bytes are compared over the whole
    // slot: a 1000 byte frame must report 1000 even though the buffer holds more.
    const size_t written = got.bytes.size();
    const LONG carried =
        frameLength < static_cast<LONG>(written) ? frameLength : static_cast<LONG>(written);
    EXPECT_EQ(carried, got.length) << Where() << "actual data length";
    if (got.size < FrameSlotSize || written != kSlot) {
      ADD_FAILURE() << Where() << "sample of " << got.size << " bytes";
      return false;
    }
    for (size_t index = 0; index < written; ++index) {
      // With the output switched off, zeros are expected but the model's slot keeps its bytes,
      // because switching on again must bring them back.
      const BYTE want = outputEnabled != 0 ? modelSlot[index] : 0;
      if (got.bytes[index] != want) {
        ADD_FAILURE() << Where() << "delivered byte " << index << " is " << int(got.bytes[index])
                      << ", not " << int(want)
                      << (outputEnabled != 0 ? " (frame bytes)" : " (zeros)");
        ok = false;
        break;
      }
    }
    return ok && !testing::Test::HasFailure();
  }

  bool Push() {
    dog->Beat("push", iteration);
    ++pushes;
    const int kind = Between(0, 99);
    // Null arguments are refused before anything else happens, so the model is left unchanged in
    // both cases.
    if (kind < 2) {
      const LONG result = entry(nullptr, context);
      EXPECT_EQ(E_POINTER, result) << Where() << "null sample";
      return result == E_POINTER;
    }
    if (kind < 4) {
      const LONG result = entry(&sample, nullptr);
      EXPECT_EQ(E_POINTER, result) << Where() << "null context";
      return result == E_POINTER;
    }

    LONG length = 0;
    // Half of the lengths are ordinary. The others are the edges: negative, zero, exactly the
    // slot's size, one byte more, and anything larger.
    switch (Between(0, 9)) {
      case 0:
        length = Between(INT_MIN, -1);
        break;
      case 1:
        length = 0;
        break;
      case 2:
        length = FrameSlotSize;
        break;
      case 3:
        length = FrameSlotSize + 1;
        break;
      case 4:
        length = Between(FrameSlotSize + 1, INT_MAX);
        break;
      default:
        length = Between(1, FrameSlotSize);
        break;
    }
    const BYTE seed = static_cast<BYTE>(Between(0, 255));
    const REFERENCE_TIME start = AnyTime();
    const REFERENCE_TIME stop = Between(0, 3) == 0 ? AnyTime() : start + Between(0, 400000);
    // Fresh bytes even for a sample that should be refused, so that a copy would show.
    sample.SetFrame(length > 0 ? (length < FrameSlotSize ? length : FrameSlotSize) : 0, seed, start,
                    stop);
    // The reported length is set apart from the real data. An oversized sample only claims its
    // length, and no buffer of that size is built.
    sample.SetReportedLength(length);
    const bool nullBuffer = Between(0, 9) == 0;
    sample.SetPointerResult(nullBuffer ? AnyFailure() : S_OK);
    HRESULT timeResult = S_OK;
    const int timing = Between(0, 9);
    if (timing < 2) {
      timeResult = AnyFailure();
    } else if (timing < 3) {
      // These are success codes other than S_OK. The model takes such frames, so a filter that
      // compared the time result with S_OK would be caught.
      const HRESULT successes[] = {S_FALSE, VFW_S_NO_STOP_TIME, 0x00040270};
      timeResult = successes[Between(0, 2)];
    }
    sample.SetTimeResult(timeResult);

    // What the slot must do with it.
    LONG expected = 1;
    bool taken = false;
    // The order of these cases is part of the rule. While a frame is pending every sample is
    // dropped with the answer 1, so a length of -5 gives 1 then and 0 otherwise. Pending can be
    // true here only when the filter is not streaming, as SettleDelivery has waited for the
    // others.
    if (pending) {
      expected = 1;  // dropped, the pending frame stays
    } else if (length > FrameSlotSize || length < 0) {
      expected = 0;
    } else if (length == 0 || nullBuffer) {
      // An empty or unreadable sample blanks the slot but raises no new frame and leaves the frame
      // length and times alone. The zeros are seen when the output switch sends the slot again.
      std::memset(modelSlot.data(), 0, kSlot);
    } else {
      inputStart = start;  // the sample writes its times into the slot, even when it fails
      inputStop = stop;
      if (SUCCEEDED(timeResult)) {
        taken = true;
        // Only length bytes are replaced. After a frame of 10 bytes, one of 4 bytes leaves the old
        // bytes 4 to 9 in the slot, and they are expected in the delivery.
        std::memcpy(modelSlot.data(), sample.Data(), static_cast<size_t>(length));
        frameLength = length;
        pending = true;
      } else {
        expected = 0;
      }
    }

    const LONG result = entry(&sample, context);
    if (result != expected) {
      ADD_FAILURE() << Where() << "push of length " << length
                    << (nullBuffer ? " (null buffer)" : "") << ", GetTime 0x" << std::hex
                    << timeResult << ": answered " << std::dec << result << ", not " << expected;
      return false;
    }
    // The same sample object is used for the next push, so the filter must have copied what it
    // needs before the entry returns.
    if (sample.References() != 0) {
      ADD_FAILURE() << Where() << "the filter kept a reference on the pushed sample";
      return false;
    }
    return taken ? SettleDelivery() : true;
  }

  bool OfferType() {
    dog->Beat("SetOutputMediaType", iteration);
    if (Between(0, 19) == 0) {
      const HRESULT result = control->SetOutputMediaType(nullptr);
      EXPECT_EQ(E_POINTER, result) << Where();
      return result == E_POINTER && CheckOfferedType();
    }
    // The three arrays run in parallel: the same index in each gives an accepted triple, for
    // example index 1 for interleaved, dvsd and DV info.
    static const GUID* const majors[] = {&MEDIATYPE_Video, &MEDIATYPE_Interleaved,
                                         &MEDIATYPE_Audio};
    static const GUID* const subs[] = {&MEDIASUBTYPE_dvsd, &MEDIASUBTYPE_dvsd, &MEDIASUBTYPE_PCM};
    static const GUID* const formats[] = {&FORMAT_VideoInfo, &FORMAT_DvInfo, &FORMAT_WaveFormatEx};
    TypeModel type;
    const int triple = Between(0, 2);
    type.major = *majors[triple];
    type.sub = *subs[triple];
    type.format = *formats[triple];
    bool accepted = true;
    // Half of the picks keep the triple intact. A shifted index always gives a wrong mixture,
    // because the three majors and the three formats all differ: triple 0 in the first case is
    // video with FORMAT_DvInfo.
    switch (Between(0, 5)) {
      case 0:  // one GUID taken from another accepted triple
        type.format = *formats[(triple + 1) % 3];
        accepted = false;
        break;
      case 1:
        type.major = *majors[(triple + 2) % 3];
        accepted = false;
        break;
      case 2: {  // random GUIDs
        BYTE* parts[] = {reinterpret_cast<BYTE*>(&type.major), reinterpret_cast<BYTE*>(&type.sub),
                         reinterpret_cast<BYTE*>(&type.format)};
        for (BYTE* part : parts) {
          for (size_t index = 0; index < sizeof(GUID); ++index)
            part[index] = static_cast<BYTE>(random());
        }
        accepted = false;
        break;
      }
      default:
        break;
    }
    AM_MEDIA_TYPE offer{};
    offer.majortype = type.major;
    offer.subtype = type.sub;
    offer.formattype = type.format;
    offer.bFixedSizeSamples = Between(0, 1);
    offer.lSampleSize = static_cast<ULONG>(random());
    const int blockKind = Between(0, 9);
    BYTE junk = 0;
    if (blockKind < 2) {
      // No block, with a pointer that must never be followed.
      offer.cbFormat = 0;
      offer.pbFormat = blockKind == 0 ? nullptr : &junk + 1;
    } else {
      // The size and contents have nothing to do with the format type, because the filter is
      // expected to store the block without judging it.
      const size_t size = blockKind < 5 ? static_cast<size_t>(Between(1, 16))
                                        : static_cast<size_t>(Between(1, 65536));
      type.block.resize(size);
      for (BYTE& value : type.block) value = static_cast<BYTE>(random());
      offer.cbFormat = static_cast<ULONG>(size);
      // The block belongs to the local type and is gone after this method, so later comparisons
      // succeed only if the filter made a copy.
      offer.pbFormat = type.block.data();
    }

    const HRESULT result = control->SetOutputMediaType(&offer);
    const HRESULT expected = accepted ? S_OK : E_FAIL;
    if (result != expected) {
      ADD_FAILURE() << Where() << "SetOutputMediaType answered 0x" << std::hex << result
                    << ", not 0x" << expected;
      return false;
    }
    // After a refusal the model keeps the previous type, so the check that follows also proves
    // that the refused one left no trace.
    if (accepted) offered = type;
    return CheckOfferedType();
  }

  // The pin offers exactly the last accepted type.
  bool CheckOfferedType() {
    ComPtr<IEnumMediaTypes> types;
    EXPECT_EQ(S_OK, output->EnumMediaTypes(types.Put())) << Where();
    if (!types) return false;
    AM_MEDIA_TYPE* got = nullptr;
    ULONG fetched = 0;
    EXPECT_EQ(S_OK, types->Next(1, &got, &fetched)) << Where();
    if (got == nullptr) return false;
    const std::string difference = DescribeDifference(offered, *got);
    FreeTypeBlock(got);
    if (!difference.empty()) {
      ADD_FAILURE() << Where() << "offered type: " << difference;
      return false;
    }
    AM_MEDIA_TYPE* extra = nullptr;
    // The pointer stays null when nothing is fetched. If a second type did come, it would be
    // reported and still freed.
    EXPECT_EQ(S_FALSE, types->Next(1, &extra, &fetched)) << Where() << "more than one type offered";
    FreeTypeBlock(extra);
    return !testing::Test::HasFailure();
  }

  bool VideoStandard() {
    dog->Beat("SetVideoStandard", iteration);
    const LONG values[] = {0, 1, 2, -1, AnyLong()};
    const LONG standard = values[Between(0, 4)];
    // Worked out from the value, not from the index, because the random number could itself be 0
    // or 1. A refused value leaves the model's duration as it was.
    const HRESULT expected = standard == 0 || standard == 1 ? S_OK : E_INVALIDARG;
    if (standard == 0) frameDuration = 333333;
    if (standard == 1) frameDuration = 400000;
    const HRESULT result = control->SetVideoStandard(standard);
    EXPECT_EQ(expected, result) << Where() << "SetVideoStandard(" << standard << ")";
    EXPECT_EQ(frameDuration, object->OutputPin()->FrameDuration()) << Where();
    return !testing::Test::HasFailure();
  }

  bool OutputSwitch() {
    dog->Beat("SetOutputEnabled", iteration);
    // The current value is in the list so that the answer for no change comes up often.
    const LONG values[] = {0, 1, 2, -1, outputEnabled, AnyLong()};
    const LONG value = values[Between(0, 5)];
    const HRESULT expected = value == outputEnabled ? S_FALSE : S_OK;
    const HRESULT result = control->SetOutputEnabled(value);
    if (result != expected) {
      ADD_FAILURE() << Where() << "SetOutputEnabled(" << value << ") answered " << result;
      return false;
    }
    if (expected == S_OK) {
      outputEnabled = value;
      // Changing the value raises the new-frame flag without a push, so a streaming filter sends
      // the slot once more. This holds for a change from 1 to 2 as well, though both mean on.
      pending = true;  // the slot goes out again
    }
    EXPECT_EQ(outputEnabled, control->GetOutputEnabled()) << Where();
    return !testing::Test::HasFailure() && SettleDelivery();
  }

  bool PushCallback() {
    dog->Beat("GetPushCallback", iteration);
    PushSampleCallback callback = nullptr;
    // A marker value that no real context has, so that a successful call must be seen to write it.
    void* got = reinterpret_cast<void*>(1);
    switch (Between(0, 2)) {
      case 0:
        EXPECT_EQ(E_POINTER, control->GetPushCallback(nullptr, &got)) << Where();
        EXPECT_EQ(E_POINTER, control->GetPushCallback(nullptr, nullptr)) << Where();
        break;
      case 1:
        EXPECT_EQ(S_FALSE, control->GetPushCallback(&callback, nullptr)) << Where();
        EXPECT_EQ(entry, callback) << Where();
        break;
      default:
        EXPECT_EQ(S_OK, control->GetPushCallback(&callback, &got)) << Where();
        EXPECT_EQ(entry, callback) << Where();
        EXPECT_EQ(context, got) << Where();
        break;
    }
    return !testing::Test::HasFailure();
  }

  bool StateChange() {
    const int pick = Between(0, 2);
    const FILTER_STATE before = state;
    HRESULT result = E_UNEXPECTED;
    if (pick == 0) {
      dog->Beat("Stop", iteration);
      result = filter->Stop();
      state = State_Stopped;
    } else if (pick == 1) {
      dog->Beat("Pause", iteration);
      result = filter->Pause();
      state = State_Paused;
    } else {
      dog->Beat("Run", iteration);
      result = filter->Run(AnyTime());
      state = State_Running;
    }
    if (result != S_OK) {
      ADD_FAILURE() << Where() << "state change " << pick << " answered 0x" << std::hex << result;
      return false;
    }
    // Leaving the stopped state starts a new streaming loop.
    if (before == State_Stopped && state != State_Stopped) loopEnded = false;
    return SettleDelivery();
  }

  bool QueryState() {
    dog->Beat("GetState", iteration);
    FILTER_STATE got = State_Stopped;
    const HRESULT result = filter->GetState(0, &got);
    // A live source may say that it cannot cue while paused.
    const bool answerFits = result == S_OK || (state == State_Paused && result == VFW_S_CANT_CUE);
    EXPECT_TRUE(answerFits) << Where() << "GetState answered 0x" << std::hex << result;
    EXPECT_EQ(state, got) << Where();
    EXPECT_EQ(E_POINTER, filter->GetState(0, nullptr)) << Where();
    return !testing::Test::HasFailure();
  }

  // Connecting and disconnecting are for a stopped filter only; then the offered type connects.
  bool Reconnect() {
    dog->Beat("reconnect", iteration);
    if (state != State_Stopped) {
      // Tried on purpose while the filter is active. The refusal must leave the connection in
      // place, so the model's connected flag is not touched.
      const HRESULT refused = output->Disconnect();
      EXPECT_EQ(VFW_E_NOT_STOPPED, refused) << Where() << "Disconnect while not stopped";
      return refused == VFW_E_NOT_STOPPED;
    }
    if (connected) {
      EXPECT_EQ(S_OK, output->Disconnect()) << Where();
      // The pin under test only clears its own end, so the double has to be disconnected as well
      // before it can be connected again.
      downstream->Disconnect();
      connected = false;
      // One time in four the pin stays unconnected, so pushes and state changes are also tried
      // with nothing downstream. Frames then wait until a later connection and start.
      if (Between(0, 3) == 0) return !testing::Test::HasFailure();  // stays unconnected a while
    }
    // With no type requested the pin proposes its own, so a type accepted during an earlier
    // connection comes into use here.
    const HRESULT result = output->Connect(downstream->AsPin(), nullptr);
    if (result != S_OK) {
      ADD_FAILURE() << Where() << "Connect answered 0x" << std::hex << result;
      return false;
    }
    connected = true;
    AM_MEDIA_TYPE connection{};
    EXPECT_EQ(S_OK, output->ConnectionMediaType(&connection)) << Where();
    const std::string difference = DescribeDifference(offered, connection);
    if (connection.cbFormat != 0) CoTaskMemFree(connection.pbFormat);
    if (connection.pUnk != nullptr) connection.pUnk->Release();
    EXPECT_EQ("", difference) << Where() << "connection type";
    return !testing::Test::HasFailure();
  }

  bool DownstreamRefusesNext() {
    dog->Beat("downstream refuses", iteration);
    // The mailbox holds a single answer, so a second refusal would only overwrite the first. The
    // flag stays set until a delivery uses it up, however many operations later.
    if (downstreamRefuses) return true;
    downstreamRefuses = true;
    // S_FALSE is a success code, yet the loop is expected to end on it just as on a failure.
    mailbox.AnswerNext(Between(0, 1) == 0 ? S_FALSE : AnyFailure());
    return true;
  }

  std::mt19937 random;
  Watchdog* const dog;
  long iteration = 0;

  // This pointer and object hold no reference. The interfaces below keep the filter alive.
  InnerUnknown* inner = nullptr;
  DvPushSourceFilter* object = nullptr;
  ComPtr<IBaseFilter> filter;
  ComPtr<IDvPushSourceControl> control;
  ComPtr<IPin> output;
  PushSampleCallback entry = nullptr;
  void* context = nullptr;
  ComPtr<FakeInputPin> downstream;
  DeliveryMailbox mailbox;
  PushedSample sample;  // reused for every push

  // The model of the filter.
  std::vector<BYTE> modelSlot;
  // Zero until a frame is taken: an output switch before that must send a sample with a data
  // length of 0 and a slot full of zeros.
  LONG frameLength = 0;
  REFERENCE_TIME inputStart = 0;
  REFERENCE_TIME inputStop = 0;
  REFERENCE_TIME runningTime = 0;
  // Checked only against what the pin reports. The expected delivery times do not depend on it.
  REFERENCE_TIME frameDuration = 333333;
  LONG outputEnabled = 1;
  // True from the moment a frame is taken or the output switch changes until the delivery has been
  // seen.
  bool pending = false;
  TypeModel offered;
  FILTER_STATE state = State_Stopped;
  bool connected = false;
  bool loopEnded = false;
  bool downstreamRefuses = false;  // the next delivery is answered with a refusal
  long expectedDeliveries = 0;
  long pushes = 0;
};

TEST(DvPushSourceFilter, SurvivesRandomPushesTypesControlCallsAndStateChanges) {
  const unsigned seed =
      static_cast<unsigned>(EnvironmentNumber("MARROWTINE_FUZZ_SEED", kDefaultSeed));
  const long iterations = EnvironmentNumber("MARROWTINE_FUZZ_ITERATIONS", kDefaultIterations);
  // Read before the filter is created, so that TearDown can expect the count to come back to it.
  const LONG liveAtStart = liveObjectCount;
  const ULONGLONG began = GetTickCount64();
  long deliveries = 0;
  long pushes = 0;
  {
    // Declared before the run, and so destroyed after it, because the run keeps a pointer to the
    // watchdog.
    Watchdog dog(kWatchdogMs);
    FuzzRun run(seed, &dog);
    if (run.SetUp()) {
      EXPECT_TRUE(run.Run(iterations)) << "seed 0x" << std::hex << seed;
    }
    run.TearDown(liveAtStart);
    deliveries = run.Deliveries();
    pushes = run.Pushes();
  }
  // Printed whether the run passed or not. The seed and the number of iterations are what is
  // needed to repeat it.
  std::printf("fuzz: seed 0x%08X, %ld iterations, %ld pushes, %ld deliveries, %.1f s\n", seed,
              iterations, pushes, deliveries,
              static_cast<double>(GetTickCount64() - began) / 1000.0);
}

}  // namespace
