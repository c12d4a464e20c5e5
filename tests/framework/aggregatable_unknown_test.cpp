#include "framework/aggregatable_unknown.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <vector>

#include "framework/hand_out_interface.h"
#include "tests/support/counting_outer_unknown.h"

namespace {

// {6F1D3A52-8C47-4E0B-9B2D-5A7E1C0F4D31}
constexpr IID kIidProbe = {
    0x6F1D3A52, 0x8C47, 0x4E0B, {0x9B, 0x2D, 0x5A, 0x7E, 0x1C, 0x0F, 0x4D, 0x31}};
// An IID that nothing here answers. {0B7E4C11-2D9A-4F63-A815-3C6E9D2B7F04}
constexpr IID kIidUnanswered = {
    0x0B7E4C11, 0x2D9A, 0x4F63, {0xA8, 0x15, 0x3C, 0x6E, 0x9D, 0x2B, 0x7F, 0x04}};

struct IProbe : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE Ping() = 0;
};

// What a ProbeObject saw of its own destruction.
struct DestructionLog {
  int destructorRuns = 0;
  LONG countInDestructor = -1;
  ULONG innerAddRefInDestructor = 0;
  ULONG innerReleaseInDestructor = 0;
};

// The smallest aggregatable object: one public interface whose IUnknown methods forward to the
// controlling object. Optionally makes AddRef/Release pairs during its own destruction, as an
// object does that releases members pointing back at itself.
class ProbeObject : public AggregatableUnknown, public IProbe {
 public:
  ProbeObject(IUnknown* outer, DestructionLog* log, bool pairInDestructor = false)
      : AggregatableUnknown(outer), log(log), pairInDestructor(pairInDestructor) {}

  ~ProbeObject() override {
    ++log->destructorRuns;
    log->countInDestructor = ReferenceCount();
    // Only in the first run: a second destruction is the fault under test, and must not recurse.
    if (pairInDestructor && log->destructorRuns == 1) {
      log->innerAddRefInDestructor = InnerAddRef();
      log->innerReleaseInDestructor = InnerRelease();
      // The same through the public interface, which reaches InnerAddRef/InnerRelease when the
      // object is not aggregated.
      IProbe* self = this;
      self->AddRef();
      self->Release();
    }
  }

  MARROWTINE_FORWARDING_UNKNOWN

  HRESULT STDMETHODCALLTYPE InnerQueryInterface(REFIID iid, void** out) override {
    if (IsEqualIID(iid, kIidProbe)) return HandOutInterface(static_cast<IProbe*>(this), out);
    return AggregatableUnknown::InnerQueryInterface(iid, out);
  }

  HRESULT STDMETHODCALLTYPE Ping() override { return S_OK; }

  IProbe* Probe() { return this; }
  LONG Count() const { return ReferenceCount(); }

 private:
  DestructionLog* const log;
  const bool pairInDestructor;
};

bool SameIids(const std::vector<IID>& seen, std::initializer_list<IID> expected) {
  if (seen.size() != expected.size()) return false;
  auto next = expected.begin();
  for (const IID& iid : seen) {
    if (!IsEqualIID(iid, *next++)) return false;
  }
  return true;
}

}  // namespace

// --- Reference counting of the inner IUnknown

TEST(AggregatableUnknown, InnerAddRefAndReleaseReturnTheCount) {
  DestructionLog log;
  auto* object = new ProbeObject(nullptr, &log);
  EXPECT_EQ(object->Count(), 0);
  EXPECT_EQ(object->InnerAddRef(), 1u);
  EXPECT_EQ(object->InnerAddRef(), 2u);
  EXPECT_EQ(object->InnerAddRef(), 3u);
  EXPECT_EQ(object->InnerRelease(), 2u);
  EXPECT_EQ(object->InnerRelease(), 1u);
  EXPECT_EQ(log.destructorRuns, 0);
  EXPECT_EQ(object->InnerRelease(), 0u);
  EXPECT_EQ(log.destructorRuns, 1);
}

TEST(AggregatableUnknown, InnerUnknownIsAUsableIUnknown) {
  // The class factory drives a new object through this pointer only.
  DestructionLog log;
  auto* object = new ProbeObject(nullptr, &log);
  IUnknown* unknown = object->InnerIUnknown();
  EXPECT_EQ(unknown->AddRef(), 1u);
  IProbe* probe = nullptr;
  ASSERT_EQ(unknown->QueryInterface(kIidProbe, reinterpret_cast<void**>(&probe)), S_OK);
  EXPECT_EQ(probe, object->Probe());
  EXPECT_EQ(object->Count(), 2);
  EXPECT_EQ(probe->Release(), 1u);
  EXPECT_EQ(unknown->Release(), 0u);
  EXPECT_EQ(log.destructorRuns, 1);
}

TEST(AggregatableUnknown, ReleaseToZeroDuringDestructionDoesNotDestroyTwice) {
  DestructionLog log;
  auto* object = new ProbeObject(nullptr, &log, /*pairInDestructor=*/true);
  object->InnerAddRef();
  EXPECT_EQ(object->InnerRelease(), 0u);
  EXPECT_EQ(log.destructorRuns, 1);
  EXPECT_EQ(log.countInDestructor, 1);
  EXPECT_EQ(log.innerAddRefInDestructor, 2u);
  EXPECT_EQ(log.innerReleaseInDestructor, 1u);
}

TEST(AggregatableUnknown, FailedConstructionIsDestroyedDirectlyAtCountZero) {
  const LONG before = liveObjectCount;
  DestructionLog log;
  auto* object = new ProbeObject(nullptr, &log);
  EXPECT_EQ(liveObjectCount, before + 1);
  delete object;
  EXPECT_EQ(log.destructorRuns, 1);
  EXPECT_EQ(log.countInDestructor, 0);
  EXPECT_EQ(liveObjectCount, before);
}

TEST(AggregatableUnknown, LiveObjectCountReturnsToItsStartValue) {
  const LONG before = liveObjectCount;
  DestructionLog log;
  CountingOuterUnknown outer;
  auto* plain = new ProbeObject(nullptr, &log);
  auto* aggregated = new ProbeObject(&outer, &log);
  EXPECT_EQ(liveObjectCount, before + 2);
  plain->InnerAddRef();
  aggregated->InnerAddRef();
  plain->Probe()->AddRef();
  plain->Probe()->Release();
  plain->InnerRelease();
  EXPECT_EQ(liveObjectCount, before + 1);
  aggregated->InnerRelease();
  EXPECT_EQ(liveObjectCount, before);
  EXPECT_EQ(log.destructorRuns, 2);
}

// --- InnerQueryInterface

TEST(AggregatableUnknown, InnerQueryInterfaceWithNullOutIsEPointerForAnyIid) {
  DestructionLog log;
  CountingOuterUnknown outer;
  auto* object = new ProbeObject(&outer, &log);
  object->InnerAddRef();
  for (const IID& iid : {IID_IUnknown, kIidProbe, kIidUnanswered}) {
    EXPECT_EQ(object->InnerQueryInterface(iid, nullptr), E_POINTER);
  }
  EXPECT_EQ(object->Count(), 1);
  EXPECT_EQ(outer.AddRefCalls(), 0);
  object->InnerRelease();
}

TEST(AggregatableUnknown, InnerQueryInterfaceForIUnknownGivesTheInnerUnknownEvenWhenAggregated) {
  DestructionLog log;
  CountingOuterUnknown outer;
  auto* object = new ProbeObject(&outer, &log);
  object->InnerAddRef();
  void* out = nullptr;
  ASSERT_EQ(object->InnerQueryInterface(IID_IUnknown, &out), S_OK);
  EXPECT_EQ(out, object->InnerIUnknown());
  EXPECT_NE(out, static_cast<void*>(&outer));
  // The reference went to the inner count, not to the controlling object.
  EXPECT_EQ(object->Count(), 2);
  EXPECT_EQ(outer.AddRefCalls(), 0);
  static_cast<IUnknown*>(out)->Release();
  object->InnerRelease();
  EXPECT_EQ(log.destructorRuns, 1);
}

TEST(AggregatableUnknown, InnerQueryInterfaceForAnUnknownIidGivesNullAndENoInterface) {
  DestructionLog log;
  auto* object = new ProbeObject(nullptr, &log);
  object->InnerAddRef();
  void* out = object;  // anything but null
  EXPECT_EQ(object->InnerQueryInterface(kIidUnanswered, &out), E_NOINTERFACE);
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(object->Count(), 1);
  object->InnerRelease();
}

// --- Forwarding of the public interfaces

TEST(AggregatableUnknown, WithoutOuterObjectPublicInterfacesCountOnTheInnerUnknown) {
  DestructionLog log;
  auto* object = new ProbeObject(nullptr, &log);
  EXPECT_EQ(object->OuterUnknown(), object->InnerIUnknown());
  object->InnerAddRef();
  IProbe* probe = object->Probe();
  EXPECT_EQ(probe->AddRef(), 2u);
  void* out = nullptr;
  ASSERT_EQ(probe->QueryInterface(IID_IUnknown, &out), S_OK);
  EXPECT_EQ(out, object->InnerIUnknown());
  EXPECT_EQ(object->Count(), 3);
  EXPECT_EQ(static_cast<IUnknown*>(out)->Release(), 2u);
  EXPECT_EQ(probe->Release(), 1u);
  EXPECT_EQ(probe->Release(), 0u);
  EXPECT_EQ(log.destructorRuns, 1);
}

TEST(AggregatableUnknown, AggregatedPublicInterfacesForwardEverythingToTheOuterObject) {
  DestructionLog log;
  CountingOuterUnknown outer(/*initialReferences=*/5);
  auto* object = new ProbeObject(&outer, &log);
  EXPECT_EQ(object->OuterUnknown(), static_cast<IUnknown*>(&outer));
  object->InnerAddRef();  // the outer object's hold on its inner object
  IProbe* probe = object->Probe();

  // AddRef and Release land on the outer object and return its answer unchanged.
  EXPECT_EQ(probe->AddRef(), 6u);
  EXPECT_EQ(probe->Release(), 5u);
  EXPECT_EQ(outer.AddRefCalls(), 1);
  EXPECT_EQ(outer.ReleaseCalls(), 1);
  EXPECT_EQ(object->Count(), 1);

  // QueryInterface, IID_IUnknown included, is what the outer object answers.
  void* out = nullptr;
  ASSERT_EQ(probe->QueryInterface(IID_IUnknown, &out), S_OK);
  EXPECT_EQ(out, static_cast<void*>(&outer));
  static_cast<IUnknown*>(out)->Release();
  out = object;
  EXPECT_EQ(probe->QueryInterface(kIidUnanswered, &out), E_NOINTERFACE);
  EXPECT_EQ(out, nullptr);
  // Even a null out-parameter goes to the outer object unchecked.
  EXPECT_EQ(probe->QueryInterface(kIidProbe, nullptr), E_POINTER);
  EXPECT_TRUE(SameIids(outer.QueriedIids(), {IID_IUnknown, kIidUnanswered, kIidProbe}));

  EXPECT_EQ(object->Count(), 1);
  EXPECT_EQ(outer.References(), 5);
  object->InnerRelease();
  EXPECT_EQ(log.destructorRuns, 1);
}

TEST(AggregatableUnknown, AggregatedInterfaceHandedOutByTheInnerObjectCountsOnTheOuterObject) {
  // The whole road of a real aggregation: the client asks the outer object, which passes the
  // IID to the inner object it holds; the reference taken on the way is the outer object's.
  DestructionLog log;
  CountingOuterUnknown outer;
  auto* object = new ProbeObject(&outer, &log);
  object->InnerAddRef();
  outer.DelegateTo(object->InnerIUnknown());

  IProbe* probe = nullptr;
  ASSERT_EQ(outer.QueryInterface(kIidProbe, reinterpret_cast<void**>(&probe)), S_OK);
  EXPECT_EQ(probe, object->Probe());
  EXPECT_EQ(outer.References(), 2);
  EXPECT_EQ(object->Count(), 1);

  // Asked back through the handed-out interface, the outer object answers for itself.
  void* identity = nullptr;
  ASSERT_EQ(probe->QueryInterface(IID_IUnknown, &identity), S_OK);
  EXPECT_EQ(identity, static_cast<void*>(&outer));
  static_cast<IUnknown*>(identity)->Release();

  probe->Release();
  EXPECT_EQ(outer.References(), 1);
  EXPECT_EQ(outer.AddRefCalls(), outer.ReleaseCalls());
  EXPECT_EQ(object->Count(), 1);
  outer.DelegateTo(nullptr);
  object->InnerRelease();
  EXPECT_EQ(log.destructorRuns, 1);
}

// --- HandOutInterface

TEST(HandOutInterface, StoresThePointerAndAddsOneReferenceThroughItsOwnTable) {
  DestructionLog log;
  CountingOuterUnknown outer;
  auto* object = new ProbeObject(&outer, &log);
  object->InnerAddRef();
  void* out = nullptr;
  EXPECT_EQ(HandOutInterface(object->Probe(), &out), S_OK);
  EXPECT_EQ(out, static_cast<void*>(object->Probe()));
  EXPECT_EQ(outer.AddRefCalls(), 1);
  EXPECT_EQ(object->Count(), 1);
  object->Probe()->Release();
  object->InnerRelease();
}

TEST(HandOutInterface, NullOutIsEPointerAndTakesNoReference) {
  CountingOuterUnknown outer;
  EXPECT_EQ(HandOutInterface(static_cast<IUnknown*>(&outer), nullptr), E_POINTER);
  EXPECT_EQ(outer.AddRefCalls(), 0);
  EXPECT_EQ(outer.References(), 1);
}
