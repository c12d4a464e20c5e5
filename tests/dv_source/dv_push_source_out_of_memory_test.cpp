// Allocation failures while the DV filter is created and connected: each heap allocation of the
// creation in turn (named below), and each allocation of a connection in turn. Every one must
// give its documented result and leave nothing of the module alive once the caller let go.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "dv_source/dv_push_source_filter.h"
#include "dv_source/dv_push_source_pin.h"
#include "framework/com_ptr.h"
#include "framework/counted_object.h"
#include "framework/media_type_record.h"
#include "tests/support/allocation_fault.h"
#include "tests/support/fake_allocator.h"
#include "tests/support/fake_input_pin.h"
#include "tests/support/task_memory_watch.h"
#include "tests/support/test_media_types.h"

namespace {

// One allocation of the creation, by its place in the order the create function makes them.
struct CreationCase {
  const char* name;
  int allocation;    // failed: the n-th nothrow allocation of the creation
  size_t bytes;      // what that allocation asks for; 0: none is left to fail
  HRESULT expected;  // the create function's result
  bool objectReturned;
  LONG liveAfter;  // module objects alive right after the call: filter and pin
};

// Failure messages name the case rather than dump its bytes.
void PrintTo(const CreationCase& c, std::ostream* os) { *os << c.name; }

const CreationCase kCreationCases[] = {
    {"FilterObject", 1, sizeof(DvPushSourceFilter), E_OUTOFMEMORY, false, 0},
    {"PinObject", 2, sizeof(DvPushSourcePin), E_OUTOFMEMORY, true, 1},
    {"PinNameCopy", 3, 7 * sizeof(WCHAR), S_OK, true, 2},
    {"PinList", 4, sizeof(void*), E_OUTOFMEMORY, true, 2},
    {"FrameSlot", 5, FrameSlotSize, E_OUTOFMEMORY, true, 2},
    {"NoneLeft", 6, 0, S_OK, true, 2},
};

class DvPushSourceCreation : public testing::TestWithParam<CreationCase> {};

// The DV video type for a connection, with its own format block.
struct DvType {
  MediaTypeRecord type;
  DvType() { FillDvVideoType(&type); }
};

std::wstring PinNameOf(IBaseFilter* filter) {
  ComPtr<IPin> pin;
  EXPECT_EQ(S_OK, filter->FindPin(L"1", pin.Put()));
  if (!pin) return L"?";
  PIN_INFO info{};
  EXPECT_EQ(S_OK, pin->QueryPinInfo(&info));
  if (info.pFilter != nullptr) info.pFilter->Release();
  return info.achName;
}

// A created filter with the DV type selected and a fake downstream pin, offering its own fake
// allocator, that takes that type. Disconnects both sides on the way out.
struct Connection {
  HRESULT created = E_UNEXPECTED;
  InnerUnknown* inner = CreateDvPushSourceFilter(nullptr, &created);
  ComPtr<IBaseFilter> filter;
  DvPushSourcePin* pin = nullptr;
  ComPtr<FakeAllocator> allocator = FakeAllocator::Create();
  ComPtr<FakeInputPin> peer = FakeInputPin::Create();

  explicit Connection(const AM_MEDIA_TYPE& type) {
    EXPECT_EQ(S_OK, created);
    EXPECT_EQ(S_OK, inner->InnerQueryInterface(IID_IBaseFilter, filter.PutVoid()));
    pin = static_cast<DvPushSourceFilter*>(inner)->OutputPin();
    ComPtr<IDvPushSourceControl> control;
    EXPECT_EQ(S_OK, filter->QueryInterface(IID_IDvPushSourceControl, control.PutVoid()));
    EXPECT_EQ(S_OK, control->SetOutputMediaType(&type));
    peer->AcceptType(type);
    peer->SetAllocator(allocator.Get());
  }
  ~Connection() {
    pin->Disconnect();
    peer->Disconnect();
  }
  HRESULT Connect() { return pin->Connect(peer->AsPin(), nullptr); }

  void Check(HRESULT result, bool failed, const AM_MEDIA_TYPE& type, const std::string& run) {
    SCOPED_TRACE(run);
    if (SUCCEEDED(result) || !failed) {
      // Connected, then with the whole type on both sides, never with a part of it.
      EXPECT_EQ(S_OK, result);
      MediaTypeRecord connected;
      ASSERT_EQ(S_OK, pin->ConnectionMediaType(&connected));
      EXPECT_TRUE(SameType(&connected, &type));
      EXPECT_EQ(1, peer->ReceiveConnectionTypes().Count());
      EXPECT_EQ(pin->AsPin(), peer->Connector());
      EXPECT_EQ(allocator.Get(), peer->NotifiedAllocator());
      return;
    }
    EXPECT_TRUE(result == E_OUTOFMEMORY || result == VFW_E_NO_ACCEPTABLE_TYPES)
        << std::hex << result;
    ComPtr<IPin> connectedTo;
    EXPECT_EQ(VFW_E_NOT_CONNECTED, pin->ConnectedTo(connectedTo.Put()));
    EXPECT_EQ(nullptr, peer->Connector());
    EXPECT_EQ(nullptr, peer->NotifiedAllocator());
    EXPECT_EQ(1, peer->References());
    EXPECT_EQ(2, allocator->References());  // ours and the peer's
    // A later attempt, with memory, connects.
    EXPECT_EQ(S_OK, Connect());
    EXPECT_EQ(pin->AsPin(), peer->Connector());
  }
};

}  // namespace

TEST_P(DvPushSourceCreation, WithoutMemoryGivesTheDocumentedResultAndLeavesNothingAlive) {
  const CreationCase& c = GetParam();
  const LONG liveAtStart = liveObjectCount;

  HRESULT result = E_UNEXPECTED;
  InnerUnknown* object = nullptr;
  {
    AllocationFault fault(FailNth{c.allocation});
    object = CreateDvPushSourceFilter(nullptr, &result);
    EXPECT_EQ(c.bytes != 0, fault.Fired()) << "the cases no longer name every allocation";
    EXPECT_EQ(c.bytes, fault.LastFailedSize());
  }
  EXPECT_EQ(c.expected, result);
  ASSERT_EQ(c.objectReturned, object != nullptr);
  EXPECT_EQ(liveAtStart + c.liveAfter, liveObjectCount);
  if (object == nullptr) return;

  if (FAILED(result)) {
    // As the class factory does: nobody holds a reference yet, so the destructor is the way out.
    delete static_cast<AggregatableUnknown*>(object);
    EXPECT_EQ(liveAtStart, liveObjectCount);
    return;
  }

  // Created: a working filter, nameless pin or not, released by its last reference.
  {
    ComPtr<IBaseFilter> filter;
    ASSERT_EQ(S_OK, object->InnerQueryInterface(IID_IBaseFilter, filter.PutVoid()));
    EXPECT_EQ(c.allocation == 3 ? std::wstring() : std::wstring(dvPushSourcePinName),
              PinNameOf(filter.Get()));
    DvType dv;
    ComPtr<IDvPushSourceControl> control;
    ASSERT_EQ(S_OK, filter->QueryInterface(IID_IDvPushSourceControl, control.PutVoid()));
    EXPECT_EQ(S_OK, control->SetOutputMediaType(&dv.type));
    EXPECT_EQ(S_OK, filter->Pause());
    EXPECT_EQ(S_OK, filter->Stop());
  }
  EXPECT_EQ(liveAtStart, liveObjectCount);
}

INSTANTIATE_TEST_SUITE_P(Allocations, DvPushSourceCreation, testing::ValuesIn(kCreationCases),
                         [](const testing::TestParamInfo<CreationCase>& info) {
                           return std::string(info.param.name);
                         });

TEST(DvPushSourceFilter, NoMemoryAtAllGivesNullAndOutOfMemory) {
  const LONG liveAtStart = liveObjectCount;
  HRESULT result = S_OK;
  {
    AllocationFault fault(FailAll{});
    EXPECT_EQ(nullptr, CreateDvPushSourceFilter(nullptr, &result));
  }
  EXPECT_EQ(E_OUTOFMEMORY, result);
  EXPECT_EQ(liveAtStart, liveObjectCount);
}

// Every allocation of a connection fails in turn, on the heap and in task memory (where the
// pin copies its type for the enumerator, for its own acceptance check and for the connection).
TEST(DvPushSourcePin, ConnectSurvivesEachAllocationFailingInTurn) {
  const LONG liveAtStart = liveObjectCount;
  DvType dv;

  int heapFailures = 0;
  for (int k = 1; k < 100; ++k) {
    Connection connection(dv.type);
    bool failed = false;
    HRESULT result = E_UNEXPECTED;
    {
      AllocationFault fault(FailNth{k});
      result = connection.Connect();
      failed = fault.Fired();
    }
    connection.Check(result, failed, dv.type, "heap allocation " + std::to_string(k));
    if (!failed) break;
    ++heapFailures;
  }
  EXPECT_LE(1, heapFailures);  // the pin's type enumerator
  EXPECT_EQ(liveAtStart, liveObjectCount);

  TaskMemoryWatch watch;
  ASSERT_TRUE(watch.Registered());
  int taskFailures = 0;
  for (int k = 1; k < 100; ++k) {
    {
      Connection connection(dv.type);
      watch.FailNthOnThisThread(k);
      const HRESULT result = connection.Connect();
      const bool failed = watch.NthFailed();
      watch.FailNthOnThisThread(0);  // from here on only watched
      connection.Check(result, failed, dv.type, "task allocation " + std::to_string(k));
      if (!failed) break;
    }
    ++taskFailures;
    EXPECT_EQ(0, watch.OutstandingCount()) << "task memory left behind, allocation " << k;
  }
  // The offered type's format and block, the acceptance check's copy, the connection's copy.
  EXPECT_LE(4, taskFailures);
  EXPECT_EQ(0, watch.OutstandingCount());
  EXPECT_EQ(liveAtStart, liveObjectCount);
}

TEST(DvPushSourcePin, ATypeWhoseFormatCannotBeCopiedIsRefusedAndTheOfferedTypeStays) {
  const LONG liveAtStart = liveObjectCount;
  {
    // Every block of the test comes and goes while the watch is in place.
    TaskMemoryWatch watch;
    ASSERT_TRUE(watch.Registered());
    DvType dv;
    Connection rig(dv.type);  // the DV video type is offered now
    MediaTypeRecord pcm;
    FillPcmAudioType(&pcm);
    watch.FailNthOnThisThread(1);  // the new type's format block
    EXPECT_EQ(E_OUTOFMEMORY, rig.pin->SelectOfferedType(&pcm));
    EXPECT_TRUE(watch.NthFailed());
    watch.FailNthOnThisThread(0);
    // Still the whole DV type, format block included, and it connects with it.
    MediaTypeRecord offered;
    EXPECT_EQ(S_OK, rig.pin->TypeAt(0, &offered));
    EXPECT_TRUE(SameType(&offered, &dv.type));
    EXPECT_EQ(dv.type.cbFormat, offered.cbFormat);
    EXPECT_EQ(S_OK, rig.Connect());
    MediaTypeRecord connected;
    ASSERT_EQ(S_OK, rig.pin->ConnectionMediaType(&connected));
    EXPECT_TRUE(SameType(&connected, &dv.type));
    // With memory, the new type replaces it.
    EXPECT_EQ(S_OK, rig.pin->SelectOfferedType(&pcm));
    EXPECT_EQ(S_OK, rig.pin->TypeAt(0, &offered));
    EXPECT_TRUE(SameType(&offered, &pcm));
  }
  EXPECT_EQ(liveAtStart, liveObjectCount);
}
