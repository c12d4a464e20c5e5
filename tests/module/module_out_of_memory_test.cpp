// Allocation failures behind the module's entry points: the class factory that
// DllGetClassObject hands out, and the filter its CreateInstance makes, each allocation failing
// in turn. Every one gives E_OUTOFMEMORY, hands out nothing and leaves nothing alive.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>

#include "dv_source/dv_push_source_control.h"
#include "framework/com_ptr.h"
#include "framework/counted_object.h"
#include "module/module_entry.h"
#include "tests/support/allocation_fault.h"

namespace {

void* const kUntouched = reinterpret_cast<void*>(static_cast<uintptr_t>(0x5A5A5A5A));

// What one run of "get the class object, create the filter" ended with.
struct Creation {
  HRESULT gotFactory = E_UNEXPECTED;
  void* factoryOut = kUntouched;
  HRESULT created = E_UNEXPECTED;
  void* filterOut = kUntouched;
  LONG liveAfterCreation = -1;
  ComPtr<IClassFactory> factory;
  ComPtr<IBaseFilter> filter;
};

}  // namespace

TEST(DllGetClassObject, WithoutMemoryForTheFactoryGivesOutOfMemoryAndNull) {
  const LONG liveAtStart = liveObjectCount;
  void* out = kUntouched;
  {
    AllocationFault fault(FailAll{});
    EXPECT_EQ(E_OUTOFMEMORY, DllGetClassObject(CLSID_DvPushSourceFilter, IID_IClassFactory, &out));
    EXPECT_EQ(1, fault.Failures());
  }
  EXPECT_EQ(nullptr, out);
  EXPECT_EQ(liveAtStart, liveObjectCount);
}

TEST(ClassFactory, CreatingTheFilterSurvivesEachAllocationFailingInTurn) {
  const LONG liveAtStart = liveObjectCount;
  const int failingRuns = SweepAllocationFailures(
      [] {
        auto run = std::make_unique<Creation>();
        run->gotFactory =
            DllGetClassObject(CLSID_DvPushSourceFilter, IID_IClassFactory, &run->factoryOut);
        if (FAILED(run->gotFactory)) return run;
        run->factory = ComPtr<IClassFactory>::Attach(static_cast<IClassFactory*>(run->factoryOut));
        run->created = run->factory->CreateInstance(nullptr, IID_IBaseFilter, &run->filterOut);
        run->liveAfterCreation = liveObjectCount;
        if (SUCCEEDED(run->created)) {
          run->filter = ComPtr<IBaseFilter>::Attach(static_cast<IBaseFilter*>(run->filterOut));
        }
        return run;
      },
      [liveAtStart](int k, bool failed, std::unique_ptr<Creation>& run) {
        SCOPED_TRACE("allocation " + std::to_string(k));
        if (FAILED(run->gotFactory)) {
          EXPECT_EQ(E_OUTOFMEMORY, run->gotFactory);
          EXPECT_EQ(nullptr, run->factoryOut);
          EXPECT_EQ(liveAtStart, liveObjectCount);
          return;
        }
        if (FAILED(run->created)) {
          EXPECT_TRUE(failed);
          EXPECT_EQ(E_OUTOFMEMORY, run->created);
          EXPECT_TRUE(run->filterOut == kUntouched || run->filterOut == nullptr);
          // The factory destroyed what it had made: only the factory itself is alive.
          EXPECT_EQ(liveAtStart + 1, run->liveAfterCreation);
        } else {
          // A filter made in spite of a failure (its pin's name could not be copied) works.
          ComPtr<IEnumPins> pins;
          ASSERT_EQ(S_OK, run->filter->EnumPins(pins.Put()));
          ComPtr<IPin> pin;
          EXPECT_EQ(S_OK, pins->Next(1, pin.Put(), nullptr));
          EXPECT_NE(nullptr, pin.Get());
          ComPtr<IDvPushSourceControl> control;
          EXPECT_EQ(S_OK, run->filter->QueryInterface(IID_IDvPushSourceControl, control.PutVoid()));
        }
        run.reset();
        EXPECT_EQ(liveAtStart, liveObjectCount);
      });
  // The factory, then the filter, its pin, the pin's name, the pin list and the frame slot.
  EXPECT_EQ(6, failingRuns);
}
