// Allocation failures in the framework's objects. Each heap allocation (new (std::nothrow)) is
// failed through AllocationFault, each task-memory allocation through TaskMemoryWatch; every
// one must give its documented result and leave the object usable or cleanly released, with
// no module object left alive and no task-memory block left behind.
#include <gtest/gtest.h>

#include <new>
#include <string>
#include <thread>

#include "framework/com_ptr.h"
#include "framework/counted_object.h"
#include "framework/filter_base.h"
#include "framework/media_type_record.h"
#include "framework/output_pin_base.h"
#include "tests/support/allocation_fault.h"
#include "tests/support/fake_allocator.h"
#include "tests/support/fake_input_pin.h"
#include "tests/support/scripted_filter.h"
#include "tests/support/scripted_pin.h"
#include "tests/support/task_memory_watch.h"
#include "tests/support/test_filter.h"
#include "tests/support/test_media_types.h"
#include "tests/support/test_pin.h"

namespace {

IEnumPins* const kUntouchedPins = reinterpret_cast<IEnumPins*>(0x10);
IEnumMediaTypes* const kUntouchedTypes = reinterpret_cast<IEnumMediaTypes*>(0x10);
AM_MEDIA_TYPE* const kUntouchedBlock = reinterpret_cast<AM_MEDIA_TYPE*>(0x10);

// Keeps the allocation out of the optimiser's reach, so the test sees the operator's answer.
[[gnu::noinline]] void* NothrowInt() { return new (std::nothrow) int(7); }
[[gnu::noinline]] void* NothrowArray(size_t count) { return new (std::nothrow) char[count]; }
void FreeInt(void* block) { delete static_cast<int*>(block); }
void FreeArray(void* block) { delete[] static_cast<char*>(block); }

// A test filter with two test pins, "A" and "B", offering two types each, both with format
// blocks. Checks at the end that nothing of the module is left alive.
struct TwoPinFilter {
  const LONG liveAtStart = liveObjectCount;
  MediaTypeRecord audio;
  MediaTypeRecord interleaved;
  ComPtr<TestFilter> filter = TestFilter::Create();
  TestPin* first = new TestPin(filter.Get(), L"A");
  TestPin* second = new TestPin(filter.Get(), L"B");

  TwoPinFilter() {
    FillPcmAudioType(&audio);
    FillInterleavedDvType(&interleaved);
    for (TestPin* pin : {first, second}) {
      pin->OfferedTypes().Add(audio);
      pin->OfferedTypes().Add(interleaved);
    }
  }
  ~TwoPinFilter() {
    filter.Reset();
    EXPECT_EQ(liveAtStart, liveObjectCount);
  }
  const AM_MEDIA_TYPE& Offered(ULONG position) const { return position == 0 ? audio : interleaved; }
};

std::wstring NameOf(IPin* pin) {
  PIN_INFO info{};
  EXPECT_EQ(S_OK, pin->QueryPinInfo(&info));
  if (info.pFilter != nullptr) info.pFilter->Release();
  return info.achName;
}

// Walks everything a graph walks before it connects: the filter's pins with a clone of the
// enumerator, and each pin's types with a clone of that enumerator. Under an armed fault each
// step either works or fails as documented; a failed step ends that branch of the walk.
// Everything it obtains is released before it returns.
void EnumerateEverything(const TwoPinFilter& rig) {
  IEnumPins* rawPins = kUntouchedPins;
  const HRESULT listed = rig.filter->EnumPins(&rawPins);
  if (listed != S_OK) {
    EXPECT_EQ(E_OUTOFMEMORY, listed);
    EXPECT_EQ(nullptr, rawPins);
    return;
  }
  auto pins = ComPtr<IEnumPins>::Attach(rawPins);

  // A pin that cannot be recorded is handed out all the same.
  IPin* got[3] = {nullptr, nullptr, nullptr};
  ULONG fetched = 0;
  EXPECT_EQ(S_OK, pins->Next(2, got, &fetched));
  ASSERT_EQ(2u, fetched);
  ComPtr<IPin> pinA = ComPtr<IPin>::Attach(got[0]);
  ComPtr<IPin> pinB = ComPtr<IPin>::Attach(got[1]);
  EXPECT_EQ(rig.first->AsPin(), pinA.Get());
  EXPECT_EQ(rig.second->AsPin(), pinB.Get());
  EXPECT_EQ(nullptr, got[2]);

  IEnumPins* rawClone = kUntouchedPins;
  const HRESULT cloned = pins->Clone(&rawClone);
  if (cloned == S_OK) {
    auto clone = ComPtr<IEnumPins>::Attach(rawClone);
    EXPECT_EQ(S_OK, clone->Reset());
    ComPtr<IPin> again;
    EXPECT_EQ(S_OK, clone->Next(1, again.Put(), nullptr));
    EXPECT_EQ(rig.first->AsPin(), again.Get());
  } else {
    EXPECT_EQ(E_OUTOFMEMORY, cloned);
    EXPECT_EQ(nullptr, rawClone);
  }

  for (IPin* pin : {pinA.Get(), pinB.Get()}) {
    IEnumMediaTypes* rawTypes = kUntouchedTypes;
    const HRESULT enumerated = pin->EnumMediaTypes(&rawTypes);
    if (enumerated != S_OK) {
      EXPECT_EQ(E_OUTOFMEMORY, enumerated);
      EXPECT_EQ(nullptr, rawTypes);
      continue;
    }
    auto types = ComPtr<IEnumMediaTypes>::Attach(rawTypes);

    // Next stops at a block it cannot allocate; the types before it are whole and in order.
    AM_MEDIA_TYPE* blocks[3] = {kUntouchedBlock, kUntouchedBlock, kUntouchedBlock};
    ULONG typesFetched = 9;
    const HRESULT next = types->Next(2, blocks, &typesFetched);
    EXPECT_TRUE(next == S_OK ? typesFetched == 2 : next == S_FALSE && typesFetched < 2)
        << std::hex << next << " with " << typesFetched;
    for (ULONG index = 0; index < typesFetched && index < 2; ++index) {
      EXPECT_TRUE(SameType(blocks[index], &rig.Offered(index)));
      DeleteTypeBlock(blocks[index]);
    }
    EXPECT_EQ(kUntouchedBlock, blocks[2]);

    IEnumMediaTypes* rawTypeClone = kUntouchedTypes;
    const HRESULT typesCloned = types->Clone(&rawTypeClone);
    if (typesCloned == S_OK) {
      rawTypeClone->Release();
    } else {
      EXPECT_EQ(E_OUTOFMEMORY, typesCloned);
      EXPECT_EQ(nullptr, rawTypeClone);
    }
  }
}

}  // namespace

// --- The seam itself --------------------------------------------------------------------------

TEST(AllocationFault, FailsTheNothrowFormsOnTheArmingThreadAsArmed) {
  {
    AllocationFault fault(FailAll{});
    EXPECT_EQ(nullptr, NothrowInt());
    EXPECT_EQ(nullptr, NothrowArray(24));
    EXPECT_EQ(2, fault.Attempts());
    EXPECT_EQ(2, fault.Failures());
    EXPECT_EQ(24u, fault.LastFailedSize());

    // Another thread of the process allocates as usual.
    void* elsewhere = nullptr;
    std::thread other([&elsewhere] { elsewhere = NothrowInt(); });
    other.join();
    EXPECT_NE(nullptr, elsewhere);
    FreeInt(elsewhere);
    EXPECT_EQ(2, fault.Attempts());
  }
  {
    AllocationFault fault(FailNth{2});
    void* first = NothrowInt();
    void* second = NothrowArray(5);
    void* third = NothrowArray(6);
    EXPECT_NE(nullptr, first);
    EXPECT_EQ(nullptr, second);
    EXPECT_NE(nullptr, third);
    EXPECT_EQ(3, fault.Attempts());
    EXPECT_EQ(1, fault.Failures());
    EXPECT_EQ(5u, fault.LastFailedSize());
    FreeInt(first);
    FreeArray(third);
  }
  void* disarmed = NothrowInt();
  EXPECT_NE(nullptr, disarmed);
  FreeInt(disarmed);
}

TEST(AllocationFault, ReachesTheModulesOwnCode) {
  // The framework's objects come from the static library: their allocations must meet the
  // replacement too, not the runtime's own operator.
  auto filter = TestFilter::Create();
  AllocationFault fault(FailAll{});
  IEnumPins* pins = kUntouchedPins;
  EXPECT_EQ(E_OUTOFMEMORY, filter->EnumPins(&pins));
  EXPECT_EQ(1, fault.Attempts());
}

// --- FilterBase ---------------------------------------------------------------------------------

TEST(FilterBase, EnumPinsWithoutMemoryGivesNullAndOutOfMemory) {
  TwoPinFilter rig;
  {
    AllocationFault fault(FailAll{});
    IEnumPins* pins = kUntouchedPins;
    EXPECT_EQ(E_OUTOFMEMORY, rig.filter->EnumPins(&pins));
    EXPECT_EQ(nullptr, pins);
    EXPECT_EQ(1, fault.Failures());
  }
  EXPECT_EQ(1, rig.filter->References());
  ComPtr<IEnumPins> pins;
  EXPECT_EQ(S_OK, rig.filter->EnumPins(pins.Put()));
}

TEST(FilterBase, AttachPinWithoutMemoryLeavesThePinListAsItWas) {
  const LONG liveAtStart = liveObjectCount;
  {
    auto filter = TestFilter::Create();
    auto* pinA = new TestPin(filter.Get(), L"A");
    auto* pinB = new TestPin(filter.Get(), L"B");
    TestPin* refused = nullptr;
    {
      // The name copy comes first, the grown pin list second.
      AllocationFault fault(FailNth{2});
      refused = new TestPin(filter.Get(), L"C");
      EXPECT_EQ(1, fault.Failures());
      EXPECT_EQ(3 * sizeof(OutputPinBase*), fault.LastFailedSize());
    }
    EXPECT_EQ(E_OUTOFMEMORY, refused->AttachResult());
    EXPECT_EQ(2, filter->PinCount());
    EXPECT_EQ(pinA, filter->PinAt(0));
    EXPECT_EQ(pinB, filter->PinAt(1));
    EXPECT_EQ(nullptr, filter->PinAt(2));
    EXPECT_EQ(-1, filter->IndexOfPin(refused->AsPin()));
    ComPtr<IPin> found;
    EXPECT_EQ(VFW_E_NOT_FOUND, filter->FindPin(L"3", found.Put()));

    ComPtr<IEnumPins> pins;
    ASSERT_EQ(S_OK, filter->EnumPins(pins.Put()));
    IPin* listed[3] = {nullptr, nullptr, nullptr};
    ULONG fetched = 0;
    EXPECT_EQ(S_FALSE, pins->Next(3, listed, &fetched));
    ASSERT_EQ(2u, fetched);
    EXPECT_EQ(pinA->AsPin(), listed[0]);
    EXPECT_EQ(pinB->AsPin(), listed[1]);
    listed[0]->Release();
    listed[1]->Release();

    // The filter does not own the pin it could not list; the next pin attaches as usual.
    delete refused;
    EXPECT_EQ(2, filter->PinCount());
    auto* pinD = new TestPin(filter.Get(), L"D");
    EXPECT_EQ(S_OK, pinD->AttachResult());
    EXPECT_EQ(pinD, filter->PinAt(2));
  }
  EXPECT_EQ(liveAtStart, liveObjectCount);
}

TEST(FilterBase, JoinFilterGraphWithoutMemoryForTheNameDropsTheNameSilently) {
  auto filter = TestFilter::Create();
  ComPtr<IFilterGraph> graph;
  ASSERT_EQ(S_OK, CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER,
                                   IID_IFilterGraph, graph.PutVoid()));
  ASSERT_EQ(S_OK, filter->JoinFilterGraph(graph.Get(), L"Before"));
  {
    AllocationFault fault(FailAll{});
    EXPECT_EQ(S_OK, filter->JoinFilterGraph(graph.Get(), L"Renamed"));
    EXPECT_EQ(1, fault.Failures());
  }
  FILTER_INFO info{};
  ASSERT_EQ(S_OK, filter->QueryFilterInfo(&info));
  EXPECT_STREQ(L"", info.achName);  // neither the new name nor the old one
  EXPECT_EQ(graph.Get(), info.pGraph);
  if (info.pGraph != nullptr) info.pGraph->Release();

  ASSERT_EQ(S_OK, filter->JoinFilterGraph(graph.Get(), L"After"));
  ASSERT_EQ(S_OK, filter->QueryFilterInfo(&info));
  EXPECT_STREQ(L"After", info.achName);
  if (info.pGraph != nullptr) info.pGraph->Release();
  EXPECT_EQ(S_OK, filter->JoinFilterGraph(nullptr, nullptr));
}

// --- OutputPinBase ------------------------------------------------------------------------------

TEST(OutputPinBase, ANameThatCannotBeCopiedLeavesAWorkingPinWithoutName) {
  const LONG liveAtStart = liveObjectCount;
  {
    auto filter = TestFilter::Create();
    TestPin* pin = nullptr;
    {
      AllocationFault fault(FailNth{1});
      pin = new TestPin(filter.Get(), L"Output");
      EXPECT_EQ(7 * sizeof(WCHAR), fault.LastFailedSize());
    }
    EXPECT_EQ(S_OK, pin->AttachResult());
    EXPECT_EQ(L"", NameOf(pin->AsPin()));

    LPWSTR id = nullptr;
    ASSERT_EQ(S_OK, pin->QueryId(&id));
    EXPECT_STREQ(L"1", id);
    CoTaskMemFree(id);
    ComPtr<IPin> found;
    EXPECT_EQ(S_OK, filter->FindPin(L"1", found.Put()));
    EXPECT_EQ(pin->AsPin(), found.Get());
  }
  EXPECT_EQ(liveAtStart, liveObjectCount);  // the filter deletes the nameless pin too
}

TEST(OutputPinBase, EnumMediaTypesWithoutMemoryGivesNullAndOutOfMemory) {
  TwoPinFilter rig;
  {
    AllocationFault fault(FailAll{});
    IEnumMediaTypes* types = kUntouchedTypes;
    EXPECT_EQ(E_OUTOFMEMORY, rig.first->EnumMediaTypes(&types));
    EXPECT_EQ(nullptr, types);
    EXPECT_EQ(1, fault.Failures());
  }
  EXPECT_EQ(1, rig.filter->References());
  ComPtr<IEnumMediaTypes> types;
  EXPECT_EQ(S_OK, rig.first->EnumMediaTypes(types.Put()));
}

// Every allocation of a connection fails in turn, on the heap and in task memory. A failed
// attempt leaves both pins unconnected with nothing held and a later attempt connects; a
// successful one has the complete type on both sides.
TEST(OutputPinBase, ConnectSurvivesEachAllocationFailingInTurn) {
  MediaTypeRecord video;
  MediaTypeRecord audio;
  FillDvVideoType(&video);
  FillPcmAudioType(&audio);
  const LONG liveAtStart = liveObjectCount;

  // One connection attempt in a fresh rig; the pin offers audio (refused) before video.
  struct Connection {
    ComPtr<TestFilter> filter = TestFilter::Create();
    TestPin* pin = new TestPin(filter.Get(), L"Output");
    ComPtr<FakeAllocator> allocator = FakeAllocator::Create();
    ComPtr<FakeInputPin> peer = FakeInputPin::Create();
    Connection(const AM_MEDIA_TYPE& video, const AM_MEDIA_TYPE& audio) {
      pin->OfferedTypes().Add(audio);
      pin->OfferedTypes().Add(video);
      pin->AcceptedTypes().Add(video);
      pin->SetBufferRequest(1, 0x40000);
      peer->AcceptType(video);
      peer->SetAllocator(allocator.Get());
    }
    ~Connection() {
      pin->Disconnect();
      peer->Disconnect();
    }
    void Check(HRESULT result, bool failed, const AM_MEDIA_TYPE& video, const char* seam, int k) {
      SCOPED_TRACE(std::string(seam) + " allocation " + std::to_string(k));
      if (SUCCEEDED(result) || !failed) {
        EXPECT_EQ(S_OK, result);
        MediaTypeRecord connected;
        ASSERT_EQ(S_OK, pin->ConnectionMediaType(&connected));
        EXPECT_TRUE(SameType(&connected, &video));
        EXPECT_EQ(pin->AsPin(), peer->Connector());
        return;
      }
      // Without memory for its own enumerator or a type block, the pin has nothing left to
      // offer and reports that.
      EXPECT_TRUE(result == E_OUTOFMEMORY || result == VFW_E_NO_ACCEPTABLE_TYPES)
          << std::hex << result;
      EXPECT_FALSE(pin->IsConnected());
      EXPECT_EQ(nullptr, pin->PeerInput());
      EXPECT_EQ(nullptr, pin->Allocator());
      EXPECT_EQ(nullptr, peer->Connector());
      EXPECT_EQ(nullptr, peer->NotifiedAllocator());
      EXPECT_EQ(1, filter->References());
      EXPECT_EQ(1, peer->References());
      EXPECT_EQ(2, allocator->References());  // ours and the peer's
      EXPECT_EQ(S_OK, pin->Connect(peer->AsPin(), nullptr));
    }
  };

  int heapFailures = 0;
  for (int k = 1; k < 100; ++k) {
    Connection connection(video, audio);
    bool failed = false;
    HRESULT result = E_UNEXPECTED;
    {
      AllocationFault fault(FailNth{k});
      result = connection.pin->Connect(connection.peer->AsPin(), nullptr);
      failed = fault.Fired();
    }
    connection.Check(result, failed, video, "heap", k);
    if (!failed) break;
    ++heapFailures;
  }
  EXPECT_LE(1, heapFailures);  // the pin's own type enumerator

  TaskMemoryWatch watch;
  ASSERT_TRUE(watch.Registered());
  int taskFailures = 0;
  for (int k = 1; k < 100; ++k) {
    {
      Connection connection(video, audio);
      watch.FailNthOnThisThread(k);
      const HRESULT result = connection.pin->Connect(connection.peer->AsPin(), nullptr);
      const bool failed = watch.NthFailed();
      watch.FailNthOnThisThread(0);  // from here on only watched
      connection.Check(result, failed, video, "task memory", k);
      if (!failed) break;
    }
    ++taskFailures;
    EXPECT_EQ(0, watch.OutstandingCount()) << "task memory left behind, allocation " << k;
  }
  // Two types offered (format and type block each) and the connection type's format.
  EXPECT_LE(5, taskFailures);
  EXPECT_EQ(0, watch.OutstandingCount());
  EXPECT_EQ(liveAtStart, liveObjectCount);
}

// --- PinEnumerator ------------------------------------------------------------------------------

TEST(PinEnumerator, CloneWithoutMemoryGivesNullAndOutOfMemory) {
  TwoPinFilter rig;
  ComPtr<IEnumPins> pins;
  ASSERT_EQ(S_OK, rig.filter->EnumPins(pins.Put()));
  ComPtr<IPin> first;
  ASSERT_EQ(S_OK, pins->Next(1, first.Put(), nullptr));
  const LONG references = rig.filter->References();
  {
    AllocationFault fault(FailAll{});
    IEnumPins* clone = kUntouchedPins;
    EXPECT_EQ(E_OUTOFMEMORY, pins->Clone(&clone));
    EXPECT_EQ(nullptr, clone);
  }
  EXPECT_EQ(references, rig.filter->References());
  // The original goes on where it was.
  ComPtr<IPin> second;
  EXPECT_EQ(S_OK, pins->Next(1, second.Put(), nullptr));
  EXPECT_EQ(rig.second->AsPin(), second.Get());
}

TEST(PinEnumerator, APinThatCannotBeRecordedIsHandedOutAndMayComeAgainAfterARefresh) {
  const LONG liveAtStart = liveObjectCount;
  {
    auto* filter = new ScriptedFilter();
    ComPtr<IBaseFilter> owner(filter->AsBaseFilter());
    IPin* pinA = (new ScriptedPin(filter, "A", nullptr))->AsPin();
    IPin* pinB = (new ScriptedPin(filter, "B", nullptr))->AsPin();
    ComPtr<IEnumPins> pins;
    ASSERT_EQ(S_OK, owner->EnumPins(pins.Put()));
    const LONG references = filter->References();

    ComPtr<IPin> got;
    {
      AllocationFault fault(FailAll{});
      ULONG fetched = 0;
      EXPECT_EQ(S_OK, pins->Next(1, got.Put(), &fetched));
      EXPECT_EQ(1u, fetched);
      EXPECT_EQ(1, fault.Failures());
    }
    EXPECT_EQ(pinA, got.Get());
    EXPECT_EQ(references + 1, filter->References());     // the caller's reference, exactly one
    ASSERT_EQ(S_OK, pins->Next(1, got.Put(), nullptr));  // B is recorded
    EXPECT_EQ(pinB, got.Get());
    EXPECT_EQ(S_FALSE, pins->Next(1, got.Put(), nullptr));

    // A changed pin set restarts the walk: the recorded pin is passed over, the other is not.
    filter->SetPinListVersion(2);
    IPin* again[2] = {nullptr, nullptr};
    ULONG fetched = 0;
    EXPECT_EQ(S_FALSE, pins->Next(2, again, &fetched));
    ASSERT_EQ(1u, fetched);
    EXPECT_EQ(pinA, again[0]);
    again[0]->Release();
  }
  EXPECT_EQ(liveAtStart, liveObjectCount);
}

TEST(PinEnumerator, APinThatCouldNotBeRecordedIsNotTakenBackWhenTheSetShrinks) {
  const LONG liveAtStart = liveObjectCount;
  {
    auto* filter = new ScriptedFilter();
    ComPtr<IBaseFilter> owner(filter->AsBaseFilter());
    IPin* pinA = (new ScriptedPin(filter, "A", nullptr))->AsPin();
    IPin* pinB = (new ScriptedPin(filter, "B", nullptr))->AsPin();
    IPin* pinC = (new ScriptedPin(filter, "C", nullptr))->AsPin();
    ComPtr<IEnumPins> pins;
    ASSERT_EQ(S_OK, owner->EnumPins(pins.Put()));
    ComPtr<IPin> got;
    ASSERT_EQ(S_OK, pins->Next(1, got.Put(), nullptr));  // recorded
    EXPECT_EQ(pinA, got.Get());
    got.Reset();
    const LONG references = filter->References();

    // B goes out unrecorded, then C's place yields nothing: the call takes back only what it
    // recorded itself, which is nothing, and leaves A's record alone.
    filter->HidePinAt(2);
    IPin* taken[2] = {nullptr, nullptr};
    ULONG fetched = 9;
    {
      AllocationFault fault(FailAll{});
      EXPECT_EQ(VFW_E_ENUM_OUT_OF_SYNC, pins->Next(2, taken, &fetched));
      EXPECT_EQ(1, fault.Failures());
    }
    EXPECT_EQ(0u, fetched);
    EXPECT_EQ(nullptr, taken[0]);
    EXPECT_EQ(references, filter->References());

    filter->HidePinAt(-1);
    filter->SetPinListVersion(2);
    IPin* walk[3] = {nullptr, nullptr, nullptr};
    EXPECT_EQ(S_FALSE, pins->Next(3, walk, &fetched));
    ASSERT_EQ(2u, fetched);
    EXPECT_EQ(pinB, walk[0]);
    EXPECT_EQ(pinC, walk[1]);
    walk[0]->Release();
    walk[1]->Release();
  }
  EXPECT_EQ(liveAtStart, liveObjectCount);
}

// --- MediaTypeEnumerator ------------------------------------------------------------------------

TEST(MediaTypeEnumerator, CloneWithoutMemoryGivesNullAndOutOfMemory) {
  TwoPinFilter rig;
  ComPtr<IEnumMediaTypes> types;
  ASSERT_EQ(S_OK, rig.first->EnumMediaTypes(types.Put()));
  ASSERT_EQ(S_OK, types->Skip(1));
  const LONG references = rig.filter->References();
  {
    AllocationFault fault(FailAll{});
    IEnumMediaTypes* clone = kUntouchedTypes;
    EXPECT_EQ(E_OUTOFMEMORY, types->Clone(&clone));
    EXPECT_EQ(nullptr, clone);
  }
  EXPECT_EQ(references, rig.filter->References());
  AM_MEDIA_TYPE* block = nullptr;
  ASSERT_EQ(S_OK, types->Next(1, &block, nullptr));
  EXPECT_TRUE(SameType(block, &rig.interleaved));
  DeleteTypeBlock(block);
}

TEST(MediaTypeEnumerator, NextStopsAtALaterBlockThatCannotBeAllocatedUntilReset) {
  TwoPinFilter rig;
  MediaTypeRecord video;
  FillDvVideoType(&video);
  rig.first->OfferedTypes().Add(video);  // audio, interleaved, video
  ComPtr<IEnumMediaTypes> types;
  ASSERT_EQ(S_OK, rig.first->EnumMediaTypes(types.Put()));

  TaskMemoryWatch watch;
  ASSERT_TRUE(watch.Registered());
  AM_MEDIA_TYPE* blocks[4] = {kUntouchedBlock, kUntouchedBlock, kUntouchedBlock, kUntouchedBlock};
  ULONG fetched = 9;
  // Each type costs its format copy, then its block: the fourth allocation is the second block.
  watch.FailNthOnThisThread(4);
  EXPECT_EQ(S_FALSE, types->Next(3, blocks, &fetched));
  EXPECT_TRUE(watch.NthFailed());
  EXPECT_EQ(1u, fetched);
  EXPECT_TRUE(SameType(blocks[0], &rig.audio));
  EXPECT_EQ(nullptr, blocks[1]);
  EXPECT_EQ(kUntouchedBlock, blocks[2]);
  DeleteTypeBlock(blocks[0]);
  // The format copy of the type that was not handed out went with it.
  EXPECT_EQ(0, watch.OutstandingCount());

  // The type at the failed position is passed over.
  ASSERT_EQ(S_OK, types->Next(1, blocks, nullptr));
  EXPECT_TRUE(SameType(blocks[0], &video));
  DeleteTypeBlock(blocks[0]);

  // Until Reset, which lists all three again.
  ASSERT_EQ(S_OK, types->Reset());
  ASSERT_EQ(S_OK, types->Next(3, blocks, &fetched));
  EXPECT_TRUE(SameType(blocks[0], &rig.audio));
  EXPECT_TRUE(SameType(blocks[1], &rig.interleaved));
  EXPECT_TRUE(SameType(blocks[2], &video));
  for (int index = 0; index < 3; ++index) DeleteTypeBlock(blocks[index]);
  EXPECT_EQ(0, watch.OutstandingCount());
}

// --- Enumerating, every allocation in turn -----------------------------------------------------

TEST(PinEnumerator, EnumeratingPinsAndTypesSurvivesEachAllocationFailingInTurn) {
  // The walk gives back all it takes, so one filter serves every run.
  TwoPinFilter rig;
  const int heapFailures = SweepAllocationFailures(
      [&rig] {
        EnumerateEverything(rig);
        return 0;
      },
      [&rig](int k, bool, int) {
        EXPECT_EQ(1, rig.filter->References()) << "heap allocation " << k;
      });
  // At least the pin enumerator and its clone, and per pin a type enumerator and its clone.
  EXPECT_LE(6, heapFailures);

  TaskMemoryWatch watch;
  ASSERT_TRUE(watch.Registered());
  int taskFailures = 0;
  for (int k = 1; k < 100; ++k) {
    watch.FailNthOnThisThread(k);
    EnumerateEverything(rig);
    const bool failed = watch.NthFailed();
    watch.FailNthOnThisThread(0);
    EXPECT_EQ(1, rig.filter->References()) << "task allocation " << k;
    EXPECT_EQ(0, watch.OutstandingCount()) << "task allocation " << k;
    if (!failed) break;
    ++taskFailures;
  }
  EXPECT_EQ(8, taskFailures);  // two types per pin, a format copy and a block each
}
