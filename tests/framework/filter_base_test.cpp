#include "framework/filter_base.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <string>
#include <vector>

#include "framework/com_ptr.h"
#include "framework/counted_object.h"
#include "framework/unique_resource.h"
#include "tests/support/counting_reference_clock.h"
#include "tests/support/recording_event_sink.h"
#include "tests/support/scripted_filter.h"
#include "tests/support/scripted_pin.h"

namespace {

using CallLog = std::vector<std::string>;

// A filter under test plus a second filter whose one pin serves as the peer that the test's
// pins connect to. The filter is stopped before it is let go, so connected pins disconnect
// and give the peer filter back its references.
struct FilterRig {
  CallRecorder log;
  ScriptedFilter* filter = new ScriptedFilter(&log);
  ComPtr<IBaseFilter> owner{filter->AsBaseFilter()};
  ScriptedFilter* peerFilter = new ScriptedFilter();
  ComPtr<IBaseFilter> peerOwner{peerFilter->AsBaseFilter()};
  IPin* peerPin = (new ScriptedPin(peerFilter, "peer", nullptr))->AsPin();

  ~FilterRig() {
    if (owner) owner->Stop();
  }

  ScriptedPin* AddPin(const char* label, bool connected) {
    ScriptedPin* pin = new ScriptedPin(filter, label, &log);
    EXPECT_EQ(pin->AttachResult(), S_OK);
    if (connected) {
      EXPECT_EQ(pin->ConnectTo(peerPin), S_OK);
    }
    return pin;
  }

  FILTER_STATE State() {
    FILTER_STATE state = static_cast<FILTER_STATE>(-1);
    EXPECT_EQ(owner->GetState(0, &state), S_OK);
    return state;
  }

  // The calls recorded since the last look.
  std::vector<std::string> TakeLog() {
    std::vector<std::string> taken = log.Calls();
    log.Clear();
    return taken;
  }
};

// Runs body on a thread of its own; the test waits for it with a time-out.
class TestThread {
 public:
  explicit TestThread(std::function<void()> body) : body(std::move(body)) {
    handle.Reset(CreateThread(nullptr, 0, &TestThread::Main, this, 0, nullptr));
  }
  bool Join(DWORD timeoutMilliseconds) {
    return handle && WaitForSingleObject(handle.Get(), timeoutMilliseconds) == WAIT_OBJECT_0;
  }

 private:
  static DWORD WINAPI Main(void* self) {
    static_cast<TestThread*>(self)->body();
    return 0;
  }
  std::function<void()> body;
  UniqueHandle handle;
};

std::wstring NameOf(IBaseFilter* filter) {
  FILTER_INFO info{};
  EXPECT_EQ(filter->QueryFilterInfo(&info), S_OK);
  if (info.pGraph != nullptr) info.pGraph->Release();
  return info.achName;
}

std::wstring MakeName(size_t length) {
  std::wstring name;
  for (size_t index = 0; index < length; ++index) name += static_cast<WCHAR>(L'a' + index % 26);
  return name;
}

}  // namespace

// --- Construction and interfaces -------------------------------------------------------------

TEST(FilterBase, NewFilterIsStoppedWithoutClockGraphOrName) {
  FilterRig rig;
  EXPECT_EQ(rig.State(), State_Stopped);
  EXPECT_TRUE(rig.filter->IsInStoppedState());
  EXPECT_FALSE(rig.filter->IsRunningOrPaused());

  IReferenceClock* clock = reinterpret_cast<IReferenceClock*>(1);
  EXPECT_EQ(rig.owner->GetSyncSource(&clock), S_OK);
  EXPECT_EQ(clock, nullptr);

  FILTER_INFO info;
  info.achName[0] = L'x';
  info.pGraph = reinterpret_cast<IFilterGraph*>(1);
  EXPECT_EQ(rig.owner->QueryFilterInfo(&info), S_OK);
  EXPECT_EQ(info.achName[0], L'\0');
  EXPECT_EQ(info.pGraph, nullptr);

  CLSID classId = GUID_NULL;
  EXPECT_EQ(rig.owner->GetClassID(&classId), S_OK);
  EXPECT_TRUE(IsEqualGUID(classId, kScriptedFilterClassId));
  EXPECT_EQ(rig.filter->PinCount(), 0);
}

TEST(FilterBase, NullOutParametersGiveEPointer) {
  FilterRig rig;
  rig.AddPin("A", false);
  const LONG references = rig.filter->References();
  EXPECT_EQ(rig.owner->GetClassID(nullptr), E_POINTER);
  EXPECT_EQ(rig.owner->GetState(0, nullptr), E_POINTER);
  EXPECT_EQ(rig.owner->GetSyncSource(nullptr), E_POINTER);
  EXPECT_EQ(rig.owner->EnumPins(nullptr), E_POINTER);
  EXPECT_EQ(rig.owner->FindPin(L"1", nullptr), E_POINTER);
  IPin* pin = nullptr;
  EXPECT_EQ(rig.owner->FindPin(nullptr, &pin), E_POINTER);
  EXPECT_EQ(rig.owner->QueryFilterInfo(nullptr), E_POINTER);
  REFERENCE_TIME* noTime = nullptr;
  EXPECT_EQ(rig.filter->CurrentStreamTime(noTime), E_POINTER);
  for (const IID* iid : {&IID_IBaseFilter, &IID_IMediaFilter, &IID_IPersist, &IID_IAMovieSetup,
                         &IID_IUnknown, &IID_IPin}) {
    EXPECT_EQ(rig.owner->QueryInterface(*iid, nullptr), E_POINTER);
  }
  EXPECT_EQ(rig.filter->References(), references);
}

TEST(FilterBase, QueryInterfaceAnswersFilterInterfaces) {
  FilterRig rig;
  const LONG references = rig.filter->References();
  ComPtr<IBaseFilter> baseFilter;
  ComPtr<IMediaFilter> mediaFilter;
  ComPtr<IPersist> persist;
  ComPtr<IAMovieSetup> movieSetup;
  ASSERT_EQ(rig.owner->QueryInterface(IID_IBaseFilter, baseFilter.PutVoid()), S_OK);
  ASSERT_EQ(rig.owner->QueryInterface(IID_IMediaFilter, mediaFilter.PutVoid()), S_OK);
  ASSERT_EQ(rig.owner->QueryInterface(IID_IPersist, persist.PutVoid()), S_OK);
  ASSERT_EQ(rig.owner->QueryInterface(IID_IAMovieSetup, movieSetup.PutVoid()), S_OK);
  EXPECT_EQ(static_cast<void*>(mediaFilter.Get()), static_cast<void*>(baseFilter.Get()));
  EXPECT_EQ(static_cast<void*>(persist.Get()), static_cast<void*>(baseFilter.Get()));
  EXPECT_NE(static_cast<void*>(movieSetup.Get()), static_cast<void*>(baseFilter.Get()));
  EXPECT_EQ(rig.filter->References(), references + 4);

  void* pin = reinterpret_cast<void*>(1);
  EXPECT_EQ(rig.owner->QueryInterface(IID_IPin, &pin), E_NOINTERFACE);
  EXPECT_EQ(pin, nullptr);
  EXPECT_EQ(rig.filter->References(), references + 4);
}

TEST(FilterBase, MovieSetupAndVendorInfoDoNothing) {
  FilterRig rig;
  ComPtr<IAMovieSetup> movieSetup;
  ASSERT_EQ(rig.owner->QueryInterface(IID_IAMovieSetup, movieSetup.PutVoid()), S_OK);
  EXPECT_EQ(movieSetup->Register(), S_FALSE);
  EXPECT_EQ(movieSetup->Unregister(), S_FALSE);
  EXPECT_EQ(rig.filter->SetupRecord(), nullptr);

  LPWSTR vendor = reinterpret_cast<LPWSTR>(1);
  EXPECT_EQ(rig.owner->QueryVendorInfo(&vendor), E_NOTIMPL);
  EXPECT_EQ(vendor, reinterpret_cast<LPWSTR>(1));
}

// --- State walks -----------------------------------------------------------------------------

TEST(FilterBase, PauseFromStoppedActivatesOnlyConnectedPins) {
  FilterRig rig;
  rig.AddPin("A", true);
  rig.AddPin("B", false);
  rig.AddPin("C", true);
  rig.TakeLog();

  EXPECT_EQ(rig.owner->Pause(), S_OK);
  EXPECT_EQ(rig.TakeLog(), (CallLog{"filter.Pause", "A.Activate", "C.Activate"}));
  EXPECT_EQ(rig.State(), State_Paused);
  EXPECT_TRUE(rig.filter->IsRunningOrPaused());
  EXPECT_FALSE(rig.filter->IsInStoppedState());
}

TEST(FilterBase, PauseWithoutConnectedPinsCallsNoPin) {
  FilterRig rig;
  rig.AddPin("A", false);
  rig.AddPin("B", false);
  rig.TakeLog();

  EXPECT_EQ(rig.owner->Pause(), S_OK);
  EXPECT_EQ(rig.TakeLog(), (CallLog{"filter.Pause"}));
  EXPECT_EQ(rig.State(), State_Paused);
}

TEST(FilterBase, PauseFailureLeavesFilterStoppedAndUndoesNothing) {
  FilterRig rig;
  rig.AddPin("A", true);
  ScriptedPin* second = rig.AddPin("B", true);
  rig.AddPin("C", true);
  second->activateResult = E_UNEXPECTED;
  rig.TakeLog();

  EXPECT_EQ(rig.owner->Pause(), E_UNEXPECTED);
  EXPECT_EQ(rig.TakeLog(), (CallLog{"filter.Pause", "A.Activate", "B.Activate"}));
  EXPECT_EQ(rig.State(), State_Stopped);
  EXPECT_FALSE(rig.filter->IsRunningOrPaused());
}

TEST(FilterBase, PauseWhilePausedOrRunningCallsNoPin) {
  FilterRig rig;
  rig.AddPin("A", true);
  ASSERT_EQ(rig.owner->Pause(), S_OK);
  rig.TakeLog();

  EXPECT_EQ(rig.owner->Pause(), S_OK);
  EXPECT_EQ(rig.TakeLog(), (CallLog{"filter.Pause"}));
  EXPECT_EQ(rig.State(), State_Paused);

  ASSERT_EQ(rig.owner->Run(10), S_OK);
  rig.TakeLog();
  EXPECT_EQ(rig.owner->Pause(), S_OK);
  EXPECT_EQ(rig.TakeLog(), (CallLog{"filter.Pause"}));
  EXPECT_EQ(rig.State(), State_Paused);
}

TEST(FilterBase, RunFromStoppedPausesThroughTableThenCallsOnRun) {
  FilterRig rig;
  rig.AddPin("A", true);
  rig.AddPin("B", false);
  rig.AddPin("C", true);
  rig.TakeLog();

  EXPECT_EQ(rig.owner->Run(500), S_OK);
  EXPECT_EQ(rig.TakeLog(),
            (CallLog{"filter.Pause", "A.Activate", "C.Activate", "A.OnRun(500)", "C.OnRun(500)"}));
  EXPECT_EQ(rig.State(), State_Running);
  EXPECT_TRUE(rig.filter->IsRunningOrPaused());
}

TEST(FilterBase, RunFromPausedCallsOnlyOnRun) {
  FilterRig rig;
  rig.AddPin("A", true);
  ASSERT_EQ(rig.owner->Pause(), S_OK);
  rig.TakeLog();

  EXPECT_EQ(rig.owner->Run(250), S_OK);
  EXPECT_EQ(rig.TakeLog(), (CallLog{"A.OnRun(250)"}));
  EXPECT_EQ(rig.State(), State_Running);
}

TEST(FilterBase, RunWhileRunningOnlyReplacesStartTime) {
  CountingReferenceClock clock;
  FilterRig rig;
  rig.AddPin("A", true);
  clock.SetTime(1000);
  ASSERT_EQ(rig.owner->SetSyncSource(&clock), S_OK);
  ASSERT_EQ(rig.owner->Run(100), S_OK);
  rig.TakeLog();

  EXPECT_EQ(rig.owner->Run(900), S_OK);
  EXPECT_TRUE(rig.TakeLog().empty());
  EXPECT_EQ(rig.State(), State_Running);
  REFERENCE_TIME streamTime = 0;
  ASSERT_EQ(rig.filter->CurrentStreamTime(&streamTime), S_OK);
  EXPECT_EQ(streamTime, 100);

  ASSERT_EQ(rig.owner->SetSyncSource(nullptr), S_OK);
}

TEST(FilterBase, RunWhosePauseFailsStaysStoppedButKeepsStartTime) {
  CountingReferenceClock clock;
  FilterRig rig;
  rig.AddPin("A", true)->activateResult = VFW_E_NO_ALLOCATOR;
  clock.SetTime(1000);
  ASSERT_EQ(rig.owner->SetSyncSource(&clock), S_OK);
  rig.TakeLog();

  EXPECT_EQ(rig.owner->Run(700), VFW_E_NO_ALLOCATOR);
  EXPECT_EQ(rig.TakeLog(), (CallLog{"filter.Pause", "A.Activate"}));
  EXPECT_EQ(rig.State(), State_Stopped);
  REFERENCE_TIME streamTime = 0;
  ASSERT_EQ(rig.filter->CurrentStreamTime(&streamTime), S_OK);
  EXPECT_EQ(streamTime, 300);

  ASSERT_EQ(rig.owner->SetSyncSource(nullptr), S_OK);
}

TEST(FilterBase, RunWhoseOnRunFailsStaysPaused) {
  FilterRig rig;
  rig.AddPin("A", true)->onRunResult = E_ABORT;
  rig.AddPin("B", true);
  rig.TakeLog();

  EXPECT_EQ(rig.owner->Run(42), E_ABORT);
  EXPECT_EQ(rig.TakeLog(), (CallLog{"filter.Pause", "A.Activate", "B.Activate", "A.OnRun(42)"}));
  EXPECT_EQ(rig.State(), State_Paused);
}

TEST(FilterBase, StopCallsEveryConnectedPinAndFirstFailureWins) {
  struct Case {
    HRESULT first;
    HRESULT second;
    HRESULT expected;
  };
  const Case cases[] = {
      {S_OK, S_OK, S_OK},
      {S_OK, E_ABORT, E_ABORT},
      {E_UNEXPECTED, E_ABORT, E_UNEXPECTED},
      {E_UNEXPECTED, S_OK, E_UNEXPECTED},
      {S_FALSE, E_ABORT, E_ABORT},  // a success code is not a failure to keep
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.first << " " << c.second);
    FilterRig rig;
    rig.AddPin("A", true)->deactivateResult = c.first;
    rig.AddPin("B", false);
    rig.AddPin("C", true)->deactivateResult = c.second;
    ASSERT_EQ(rig.owner->Run(0), S_OK);
    rig.TakeLog();

    EXPECT_EQ(rig.owner->Stop(), c.expected);
    EXPECT_EQ(rig.TakeLog(), (CallLog{"A.Deactivate", "C.Deactivate"}));
    EXPECT_EQ(rig.State(), State_Stopped);
    EXPECT_TRUE(rig.filter->IsInStoppedState());
  }
}

TEST(FilterBase, StopWhenStoppedCallsNoPin) {
  FilterRig rig;
  rig.AddPin("A", true)->deactivateResult = E_FAIL;
  rig.TakeLog();

  EXPECT_EQ(rig.owner->Stop(), S_OK);
  EXPECT_TRUE(rig.TakeLog().empty());
  EXPECT_EQ(rig.State(), State_Stopped);
}

TEST(FilterBase, WalksReachPinsOnlyThroughPinAt) {
  FilterRig rig;
  rig.AddPin("A", true);
  rig.AddPin("B", true);
  rig.filter->HidePinAt(0);
  rig.TakeLog();

  EXPECT_EQ(rig.owner->Run(7), S_OK);
  EXPECT_EQ(rig.TakeLog(), (CallLog{"filter.Pause", "B.Activate", "B.OnRun(7)"}));
  EXPECT_EQ(rig.owner->Stop(), S_OK);
  EXPECT_EQ(rig.TakeLog(), (CallLog{"B.Deactivate"}));
  rig.filter->HidePinAt(-1);
}

// --- Pins ------------------------------------------------------------------------------------

TEST(FilterBase, FindPinTakesOneBasedDecimalIds) {
  struct Case {
    const WCHAR* id;
    int index;  // -1: no pin
  };
  const Case cases[] = {
      {L"1", 0},  {L"2", 1}, {L"3", 2},  {L" 2", 1}, {L"+3", 2},  {L"2x", 1},
      {L"0", -1}, {L"", -1}, {L"x", -1}, {L"4", -1}, {L"-1", -1}, {L"99999999999", -1},
  };
  FilterRig rig;
  IPin* pins[] = {rig.AddPin("A", false)->AsPin(), rig.AddPin("B", false)->AsPin(),
                  rig.AddPin("C", false)->AsPin()};
  const LONG references = rig.filter->References();
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "index " << c.index << ", id of "
                                    << std::wstring(c.id).size() << " characters");
    IPin* found = reinterpret_cast<IPin*>(1);
    if (c.index < 0) {
      EXPECT_EQ(rig.owner->FindPin(c.id, &found), VFW_E_NOT_FOUND);
      EXPECT_EQ(found, nullptr);
      EXPECT_EQ(rig.filter->References(), references);
    } else {
      ASSERT_EQ(rig.owner->FindPin(c.id, &found), S_OK);
      EXPECT_EQ(found, pins[c.index]);
      EXPECT_EQ(rig.filter->References(), references + 1);  // the pin's reference is the filter's
      found->Release();
      EXPECT_EQ(rig.filter->References(), references);
    }
  }
}

TEST(FilterBase, PinReferencesCountOnFilter) {
  FilterRig rig;
  ScriptedPin* pin = rig.AddPin("A", false);
  const LONG references = rig.filter->References();

  EXPECT_EQ(pin->AsPin()->AddRef(), static_cast<ULONG>(references + 1));
  EXPECT_EQ(rig.filter->References(), references + 1);
  ComPtr<IPin> queried;
  ASSERT_EQ(pin->AsPin()->QueryInterface(IID_IPin, queried.PutVoid()), S_OK);
  EXPECT_EQ(rig.filter->References(), references + 2);
  queried.Reset();
  EXPECT_EQ(pin->AsPin()->Release(), static_cast<ULONG>(references));
  EXPECT_EQ(rig.filter->References(), references);
}

TEST(FilterBase, PinAtAnswersOnlyInsideTheList) {
  FilterRig rig;
  ScriptedPin* first = rig.AddPin("A", false);
  ScriptedPin* second = rig.AddPin("B", false);
  EXPECT_EQ(rig.filter->PinCount(), 2);
  EXPECT_EQ(rig.filter->PinAt(0), first);
  EXPECT_EQ(rig.filter->PinAt(1), second);
  EXPECT_EQ(rig.filter->PinAt(-1), nullptr);
  EXPECT_EQ(rig.filter->PinAt(2), nullptr);
}

TEST(FilterBase, DetachPinKeepsOrderAndFreesLastEntry) {
  FilterRig rig;
  ScriptedPin* a = rig.AddPin("A", false);
  ScriptedPin* b = rig.AddPin("B", false);
  ScriptedPin* c = rig.AddPin("C", false);

  EXPECT_EQ(rig.filter->DetachPin(a), S_OK);
  EXPECT_EQ(rig.filter->PinCount(), 2);
  EXPECT_EQ(rig.filter->PinAt(0), b);
  EXPECT_EQ(rig.filter->PinAt(1), c);
  EXPECT_EQ(rig.filter->DetachPin(a), S_FALSE);
  EXPECT_EQ(rig.filter->PinCount(), 2);

  EXPECT_EQ(rig.filter->DetachPin(c), S_OK);
  EXPECT_EQ(rig.filter->DetachPin(b), S_OK);
  EXPECT_EQ(rig.filter->PinCount(), 0);
  EXPECT_EQ(rig.filter->PinAt(0), nullptr);
  EXPECT_EQ(rig.filter->DetachPin(b), S_FALSE);

  // The array grows again after it was freed.
  EXPECT_EQ(rig.filter->AttachPin(c), S_OK);
  EXPECT_EQ(rig.filter->PinAt(0), c);
  EXPECT_EQ(rig.filter->DetachPin(c), S_OK);
  delete a;
  delete b;
  delete c;
}

TEST(FilterBase, IndexOfPinFindsPositionsOfIPins) {
  FilterRig rig;
  ScriptedPin* a = rig.AddPin("A", false);
  ScriptedPin* b = rig.AddPin("B", false);
  EXPECT_EQ(rig.filter->IndexOfPin(a->AsPin()), 0);
  EXPECT_EQ(rig.filter->IndexOfPin(b->AsPin()), 1);
  EXPECT_EQ(rig.filter->IndexOfPin(rig.peerPin), -1);
  EXPECT_EQ(rig.filter->IndexOfPin(nullptr), -1);
}

TEST(FilterBase, DestructionDeletesPinsLastFirst) {
  const LONG before = liveObjectCount;
  CallRecorder log;
  {
    ScriptedFilter* filter = new ScriptedFilter(&log);
    ComPtr<IBaseFilter> owner(filter->AsBaseFilter());
    new ScriptedPin(filter, "A", &log);
    new ScriptedPin(filter, "B", &log);
    new ScriptedPin(filter, "C", &log);
    EXPECT_EQ(liveObjectCount, before + 4);
  }
  EXPECT_EQ(log.Calls(), (CallLog{"~C left 2", "~B left 1", "~A left 0"}));
  EXPECT_EQ(liveObjectCount, before);
}

// --- Clock -----------------------------------------------------------------------------------

TEST(FilterBase, SetSyncSourceHoldsExactlyOneReference) {
  CountingReferenceClock first;
  CountingReferenceClock second;
  {
    FilterRig rig;
    EXPECT_EQ(rig.owner->SetSyncSource(&first), S_OK);
    EXPECT_EQ(first.References(), 1);
    EXPECT_EQ(rig.owner->SetSyncSource(&first), S_OK);
    EXPECT_EQ(first.References(), 1);

    IReferenceClock* got = nullptr;
    ASSERT_EQ(rig.owner->GetSyncSource(&got), S_OK);
    EXPECT_EQ(got, &first);
    EXPECT_EQ(first.References(), 2);
    got->Release();

    EXPECT_EQ(rig.owner->SetSyncSource(&second), S_OK);
    EXPECT_EQ(first.References(), 0);
    EXPECT_EQ(second.References(), 1);
    EXPECT_EQ(rig.owner->SetSyncSource(nullptr), S_OK);
    EXPECT_EQ(second.References(), 0);
    ASSERT_EQ(rig.owner->GetSyncSource(&got), S_OK);
    EXPECT_EQ(got, nullptr);

    EXPECT_EQ(rig.owner->SetSyncSource(&first), S_OK);
  }
  EXPECT_EQ(first.References(), 0);  // the filter's destruction gave it back
}

TEST(FilterBase, CurrentStreamTimeIsClockTimeMinusStartTime) {
  CountingReferenceClock clock;
  FilterRig rig;
  REFERENCE_TIME streamTime = 12345;
  EXPECT_EQ(rig.filter->CurrentStreamTime(&streamTime), VFW_E_NO_CLOCK);

  clock.SetTime(5000000);
  ASSERT_EQ(rig.owner->SetSyncSource(&clock), S_OK);
  EXPECT_EQ(rig.filter->CurrentStreamTime(&streamTime), S_OK);
  EXPECT_EQ(streamTime, 5000000);  // no Run yet: start time 0
  ASSERT_EQ(rig.owner->Run(6000000), S_OK);
  EXPECT_EQ(rig.filter->CurrentStreamTime(&streamTime), S_OK);
  EXPECT_EQ(streamTime, -1000000);
  // The clock is used on a reference of the caller's own, not only the filter's.
  EXPECT_EQ(clock.ReferencesSeenByLastGetTime(), 2);
  EXPECT_EQ(clock.References(), 1);

  clock.SetTimeResult(E_UNEXPECTED);
  EXPECT_EQ(rig.filter->CurrentStreamTime(&streamTime), E_UNEXPECTED);
  EXPECT_EQ(clock.References(), 1);
  ASSERT_EQ(rig.owner->SetSyncSource(nullptr), S_OK);
}

TEST(FilterBase, CurrentStreamTimeNeverUsesAReleasedClock) {
  CountingReferenceClock clocks[2];
  FilterRig rig;
  clocks[0].SetTime(100);
  clocks[1].SetTime(200);
  ASSERT_EQ(rig.owner->SetSyncSource(&clocks[0]), S_OK);
  constexpr int kSwaps = 20000;
  std::atomic<bool> done{false};
  TestThread swapper([&] {
    for (int swap = 0; swap < kSwaps && !done; ++swap) rig.owner->SetSyncSource(&clocks[swap % 2]);
    done = true;
  });
  int unexpected = 0;
  const ULONGLONG deadline = GetTickCount64() + 30000;
  while (!done && GetTickCount64() < deadline) {
    REFERENCE_TIME streamTime = 0;
    if (rig.filter->CurrentStreamTime(&streamTime) != S_OK ||
        (streamTime != 100 && streamTime != 200)) {
      ++unexpected;
    }
  }
  ASSERT_TRUE(swapper.Join(30000));
  EXPECT_EQ(unexpected, 0);
  EXPECT_EQ(clocks[0].CallsWhileUnreferenced() + clocks[1].CallsWhileUnreferenced(), 0);
  ASSERT_EQ(rig.owner->SetSyncSource(nullptr), S_OK);
  EXPECT_EQ(clocks[0].References() + clocks[1].References(), 0);
}

// --- Graph, name and events ------------------------------------------------------------------

TEST(FilterBase, JoinFilterGraphTakesNoReferenceOnGraphOrSink) {
  RecordingEventSink graph;
  FilterRig rig;
  EXPECT_EQ(rig.owner->JoinFilterGraph(graph.AsGraph(), L"Source"), S_OK);
  EXPECT_EQ(graph.References(), 0);

  FILTER_INFO info{};
  ASSERT_EQ(rig.owner->QueryFilterInfo(&info), S_OK);
  EXPECT_EQ(std::wstring(info.achName), L"Source");
  EXPECT_EQ(info.pGraph, graph.AsGraph());
  EXPECT_EQ(graph.References(), 1);
  info.pGraph->Release();

  // Leaving the graph clears graph, sink and name.
  EXPECT_EQ(rig.owner->JoinFilterGraph(nullptr, nullptr), S_OK);
  ASSERT_EQ(rig.owner->QueryFilterInfo(&info), S_OK);
  EXPECT_EQ(info.achName[0], L'\0');
  EXPECT_EQ(info.pGraph, nullptr);
  EXPECT_EQ(rig.filter->PostGraphEvent(EC_ERRORABORT, E_FAIL, 0), E_NOTIMPL);
  EXPECT_EQ(graph.References(), 0);
}

TEST(FilterBase, JoinFilterGraphWithoutNameKeepsGraph) {
  RecordingEventSink graph;
  FilterRig rig;
  ASSERT_EQ(rig.owner->JoinFilterGraph(graph.AsGraph(), L"Old"), S_OK);
  ASSERT_EQ(rig.owner->JoinFilterGraph(graph.AsGraph(), nullptr), S_OK);
  FILTER_INFO info{};
  ASSERT_EQ(rig.owner->QueryFilterInfo(&info), S_OK);
  EXPECT_EQ(info.achName[0], L'\0');
  EXPECT_EQ(info.pGraph, graph.AsGraph());
  info.pGraph->Release();
  EXPECT_EQ(graph.References(), 0);
}

TEST(FilterBase, QueryFilterInfoCutsNameTo127Characters) {
  const size_t lengths[] = {0, 1, 126, 127, 128, 200};
  FilterRig rig;
  for (size_t length : lengths) {
    SCOPED_TRACE(length);
    const std::wstring name = MakeName(length);
    ASSERT_EQ(rig.owner->JoinFilterGraph(nullptr, name.c_str()), S_OK);
    EXPECT_EQ(NameOf(rig.owner.Get()), name.substr(0, 127));
  }
}

TEST(FilterBase, QueryFilterInfoNeverSeesAFreedName) {
  RecordingEventSink graph;
  FilterRig rig;
  const std::wstring names[2] = {std::wstring(120, L'x'), std::wstring(90, L'y')};
  ASSERT_EQ(rig.owner->JoinFilterGraph(graph.AsGraph(), names[1].c_str()), S_OK);
  constexpr int kJoins = 20000;
  std::atomic<bool> done{false};
  TestThread joiner([&] {
    for (int join = 0; join < kJoins && !done; ++join) {
      rig.owner->JoinFilterGraph(graph.AsGraph(), names[join % 2].c_str());
    }
    done = true;
  });
  int unexpected = 0;
  const ULONGLONG deadline = GetTickCount64() + 30000;
  while (!done && GetTickCount64() < deadline) {
    FILTER_INFO info{};
    if (rig.owner->QueryFilterInfo(&info) != S_OK || info.pGraph != graph.AsGraph()) ++unexpected;
    if (info.pGraph != nullptr) info.pGraph->Release();
    const std::wstring seen = info.achName;
    if (seen != names[0] && seen != names[1]) ++unexpected;
  }
  ASSERT_TRUE(joiner.Join(30000));
  EXPECT_EQ(unexpected, 0);
  EXPECT_EQ(graph.References(), 0);
}

TEST(FilterBase, CopyWideStringWritesAtMostCapacity) {
  struct Case {
    const WCHAR* source;
    size_t capacity;
    const WCHAR* expected;  // null: nothing written
  };
  const Case cases[] = {
      {L"abcdef", 0, nullptr}, {L"abcdef", 1, L""},  {L"abcdef", 4, L"abc"},
      {L"abc", 4, L"abc"},     {L"abc", 10, L"abc"}, {L"", 5, L""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.capacity);
    WCHAR buffer[12];
    for (WCHAR& character : buffer) character = L'#';
    EXPECT_EQ(FilterBase::CopyWideString(buffer, c.source, c.capacity), buffer);
    if (c.expected == nullptr) {
      EXPECT_EQ(buffer[0], L'#');
      continue;
    }
    EXPECT_EQ(std::wstring(buffer), c.expected);
    const size_t written = wcslen(c.expected) + 1;
    for (size_t index = written; index < 12; ++index) EXPECT_EQ(buffer[index], L'#') << index;
  }
}

TEST(FilterBase, PostGraphEventPassesToSinkAndStampsEcComplete) {
  RecordingEventSink graph;
  FilterRig rig;
  EXPECT_EQ(rig.filter->PostGraphEvent(EC_COMPLETE, S_OK, 0), E_NOTIMPL);
  ASSERT_EQ(rig.owner->JoinFilterGraph(graph.AsGraph(), L"Source"), S_OK);

  EXPECT_EQ(rig.filter->PostGraphEvent(EC_COMPLETE, 5, 77), S_OK);
  EXPECT_EQ(rig.filter->PostGraphEvent(EC_ERRORABORT, E_OUTOFMEMORY, 0), S_OK);
  graph.SetNotifyResult(E_UNEXPECTED);
  EXPECT_EQ(rig.filter->PostGraphEvent(EC_ERRORABORT, E_FAIL, 3), E_UNEXPECTED);

  const std::vector<RecordedEvent> events = graph.Events();
  ASSERT_EQ(events.size(), 3u);
  EXPECT_EQ(events[0].code, EC_COMPLETE);
  EXPECT_EQ(events[0].first, 5);
  EXPECT_EQ(events[0].second, reinterpret_cast<LONG_PTR>(rig.filter->AsBaseFilter()));
  EXPECT_EQ(events[1].code, EC_ERRORABORT);
  EXPECT_EQ(events[1].first, static_cast<LONG_PTR>(E_OUTOFMEMORY));
  EXPECT_EQ(events[1].second, 0);
  EXPECT_EQ(events[2].second, 3);
  EXPECT_EQ(graph.References(), 0);
}

TEST(FilterBase, GraphWithoutEventSinkGivesNoEvents) {
  RecordingEventSink graph(/*answersEventSink=*/false);
  FilterRig rig;
  ASSERT_EQ(rig.owner->JoinFilterGraph(graph.AsGraph(), L"Source"), S_OK);
  EXPECT_EQ(rig.filter->PostGraphEvent(EC_COMPLETE, 0, 0), E_NOTIMPL);
  EXPECT_TRUE(graph.Events().empty());
  EXPECT_EQ(NameOf(rig.owner.Get()), L"Source");
  EXPECT_EQ(graph.References(), 0);
}

// --- Lifetime --------------------------------------------------------------------------------

TEST(FilterBase, LiveObjectCountReturnsAfterUse) {
  const LONG before = liveObjectCount;
  {
    CountingReferenceClock clock;
    RecordingEventSink graph;
    FilterRig rig;
    rig.AddPin("A", true);
    rig.AddPin("B", true);
    rig.AddPin("C", false);
    // Two filters and four pins.
    EXPECT_EQ(liveObjectCount, before + 6);
    ASSERT_EQ(rig.owner->JoinFilterGraph(graph.AsGraph(), L"Source"), S_OK);
    ASSERT_EQ(rig.owner->SetSyncSource(&clock), S_OK);
    ASSERT_EQ(rig.owner->Run(0), S_OK);
    ASSERT_EQ(rig.owner->Stop(), S_OK);
    ASSERT_EQ(rig.owner->SetSyncSource(nullptr), S_OK);
    ComPtr<IEnumPins> enumerator;
    ASSERT_EQ(rig.owner->EnumPins(enumerator.Put()), S_OK);
    EXPECT_EQ(liveObjectCount, before + 6);  // enumerators do not count themselves
  }
  EXPECT_EQ(liveObjectCount, before);
}
