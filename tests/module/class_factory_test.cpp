/*
 * Tests how ClassFactory creates objects, answers queries and counts itself and its server locks.
 * A table of cases drives CreateInstance with creation functions that succeed, return nothing or
 * return an object together with a failure. TestObject reports its construction, destruction and
 * controlling object through globals, which the tests compare with each case. The remaining tests
 * use the same object or the factory alone, and check the module-wide counters against their
 * values at the start.
 */
#include "module/class_factory.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>

#include "framework/aggregatable_unknown.h"
#include "framework/com_ptr.h"
#include "framework/hand_out_interface.h"
#include "module/module_entry.h"

namespace {

// {5B2C6F1E-8A0D-4C1B-9E37-2D4F6A8B0C11}
constexpr CLSID kTestClass = {
    0x5B2C6F1E, 0x8A0D, 0x4C1B, {0x9E, 0x37, 0x2D, 0x4F, 0x6A, 0x8B, 0x0C, 0x11}};

// Shared by all tests in the process, so a test that reads these counters sets them to zero first.
int constructed = 0;
int destroyed = 0;
// Only ever compared, never called through: it holds no reference and outlives the object that set
// it.
IUnknown* lastController = nullptr;

// The smallest aggregatable object: answers IPersist besides IUnknown.
class TestObject : public AggregatableUnknown, public IPersist {
 public:
  explicit TestObject(IUnknown* controllingObject) : AggregatableUnknown(controllingObject) {
    ++constructed;
    // OuterUnknown is recorded rather than the argument, because the test also expects a non-null
    // controller when the argument is null.
    lastController = OuterUnknown();
  }
  ~TestObject() override { ++destroyed; }

  HRESULT STDMETHODCALLTYPE InnerQueryInterface(REFIID iid, void** out) override {
    if (out == nullptr) return E_POINTER;
    // The cast picks the IPersist base: with two bases, the object's own address need not be the
    // interface's.
    if (IsEqualIID(iid, IID_IPersist)) return HandOutInterface(static_cast<IPersist*>(this), out);
    return AggregatableUnknown::InnerQueryInterface(iid, out);
  }
  MARROWTINE_FORWARDING_UNKNOWN
  HRESULT STDMETHODCALLTYPE GetClassID(CLSID* classId) override {
    *classId = kTestClass;
    return S_OK;
  }
};

// Leaves the result parameter alone, so success is judged by the returned object.
InnerUnknown* CreateTestObject(IUnknown* controllingObject, HRESULT*) {
  return new TestObject(controllingObject);
}
// Null with no reason given: the factory has to supply E_OUTOFMEMORY itself.
InnerUnknown* CreateNothing(IUnknown*, HRESULT*) { return nullptr; }
InnerUnknown* CreateNothingDenied(IUnknown*, HRESULT* result) {
  *result = E_ACCESSDENIED;
  return nullptr;
}
// Returns an object and a failure at once: the factory must report the failure and destroy the
// object, or it would leak.
InnerUnknown* CreateBrokenObject(IUnknown* controllingObject, HRESULT* result) {
  *result = E_UNEXPECTED;
  return new TestObject(controllingObject);
}

// An aggregating object that only counts: the factory must neither call nor hold it.
struct CountingController : IUnknown {
  // Counts all three methods upward, Release included, so a balanced AddRef and Release still
  // shows as 2 instead of cancelling out.
  int calls = 0;
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void** out) override {
    ++calls;
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(++calls); }
  ULONG STDMETHODCALLTYPE Release() override { return static_cast<ULONG>(++calls); }
};

// Neither null nor a real object, so a test can tell an out parameter left alone from one set to
// null.
void* const kUntouched = reinterpret_cast<void*>(static_cast<uintptr_t>(0x5A5A5A5A));

struct CreateCase {
  const char* name;
  CreateFunction create;
  bool aggregated;
  const IID* iid;
  bool nullOut;
  HRESULT expected;
  int expectConstructed;
  int expectDestroyed;  // during the call
  bool expectOutNull;   // else: untouched, or the object on success
};

// Failure messages name the case rather than dump its bytes.
void PrintTo(const CreateCase& c, std::ostream* os) { *os << c.name; }

// Out becomes null only where an object was created and its own query refused the interface, as in
// PlainForUnansweredIid. The other failures leave it untouched.
// NullOutParameterBeatsAggregationRule breaks two rules at once, and E_POINTER must win over
// E_NOINTERFACE.
const CreateCase kCreateCases[] = {
    {"PlainForOwnInterface", CreateTestObject, false, &IID_IPersist, false, S_OK, 1, 0, false},
    {"PlainForIUnknown", CreateTestObject, false, &IID_IUnknown, false, S_OK, 1, 0, false},
    {"PlainForUnansweredIid", CreateTestObject, false, &IID_IBaseFilter, false, E_NOINTERFACE, 1, 1,
     true},
    {"AggregatedForIUnknown", CreateTestObject, true, &IID_IUnknown, false, S_OK, 1, 0, false},
    {"AggregatedForOtherIid", CreateTestObject, true, &IID_IPersist, false, E_NOINTERFACE, 0, 0,
     false},
    {"NullOutParameter", CreateTestObject, false, &IID_IPersist, true, E_POINTER, 0, 0, false},
    {"NullOutParameterBeatsAggregationRule", CreateTestObject, true, &IID_IPersist, true, E_POINTER,
     0, 0, false},
    {"NothingCreatedWithoutReason", CreateNothing, false, &IID_IPersist, false, E_OUTOFMEMORY, 0, 0,
     false},
    {"NothingCreatedWithReason", CreateNothingDenied, false, &IID_IPersist, false, E_ACCESSDENIED,
     0, 0, false},
    {"CreatedButFailed", CreateBrokenObject, false, &IID_IPersist, false, E_UNEXPECTED, 1, 1,
     false},
};

class ClassFactoryCreateInstance : public testing::TestWithParam<CreateCase> {};

TEST_P(ClassFactoryCreateInstance, FollowsTheCreationRules) {
  const CreateCase& c = GetParam();
  const FactoryTemplate entry = {L"Test class", &kTestClass, c.create, nullptr, nullptr};
  constructed = destroyed = 0;
  lastController = nullptr;
  const LONG liveBefore = liveObjectCount;
  CountingController controller;

  {
    // The inner block ends the factory's life before the live count is compared, since the factory
    // counts itself as a live object.
    ClassFactory factory(&entry);
    void* out = kUntouched;
    const HRESULT result = factory.CreateInstance(c.aggregated ? &controller : nullptr, *c.iid,
                                                  c.nullOut ? nullptr : &out);
    EXPECT_EQ(c.expected, result);
    EXPECT_EQ(c.expectConstructed, constructed);
    EXPECT_EQ(c.expectDestroyed, destroyed);
    if (SUCCEEDED(result)) {
      // These two are assertions that stop the test, because the pointer is called through below.
      ASSERT_NE(nullptr, out);
      ASSERT_NE(kUntouched, out);
      // The caller holds the only reference: releasing it destroys the object.
      auto* unknown = static_cast<IUnknown*>(out);
      // Aggregated, the object forwards to the controller, yet the caller got the inner
      // IUnknown, which counts on the object itself; otherwise it controls itself.
      EXPECT_EQ(c.aggregated, lastController == &controller);
      EXPECT_NE(nullptr, lastController);
      EXPECT_EQ(0UL, unknown->Release());
      EXPECT_EQ(1, destroyed);
    } else {
      // When the case passes a null out parameter, the local keeps kUntouched because its address
      // was never handed over.
      EXPECT_EQ(c.expectOutNull ? nullptr : kUntouched, out);
    }
  }
  EXPECT_EQ(0, controller.calls);  // an aggregated object holds no reference on its controller
  // Neither the factory nor an object it created, even one whose creation failed, may remain
  // counted.
  EXPECT_EQ(liveBefore, liveObjectCount);
}

INSTANTIATE_TEST_SUITE_P(Cases, ClassFactoryCreateInstance, testing::ValuesIn(kCreateCases),
                         [](const testing::TestParamInfo<CreateCase>& info) {
                           // The name becomes part of the test's name, so each must be unique and
                           // made of characters GoogleTest accepts.
                           return std::string(info.param.name);
                         });

const FactoryTemplate kTestEntry = {L"Test class", &kTestClass, CreateTestObject, nullptr, nullptr};

TEST(ClassFactory, AnswersOnlyIUnknownAndIClassFactory) {
  ClassFactory* factory = new ClassFactory(&kTestEntry);
  // A new factory starts with no references. Without this one, the Release after the first
  // successful query would reach 0 and destroy the factory in mid-loop.
  factory->AddRef();
  struct QueryCase {
    const IID* iid;
    HRESULT expected;
  } const cases[] = {{&IID_IUnknown, S_OK},
                     {&IID_IClassFactory, S_OK},
                     {&IID_IPersist, E_NOINTERFACE},
                     {&IID_IBaseFilter, E_NOINTERFACE}};
  for (const QueryCase& c : cases) {
    void* out = kUntouched;
    EXPECT_EQ(c.expected, factory->QueryInterface(*c.iid, &out));
    if (c.expected == S_OK) {
      // Both interfaces it answers must come back as the same pointer.
      EXPECT_EQ(static_cast<IClassFactory*>(factory), out);
      EXPECT_EQ(1UL, factory->Release());  // the query added one reference
    } else {
      EXPECT_EQ(nullptr, out);
    }
  }
  EXPECT_EQ(E_POINTER, factory->QueryInterface(IID_IClassFactory, nullptr));
  // Reaching 0 here also shows that the refused queries added no reference.
  EXPECT_EQ(0UL, factory->Release());
}

TEST(ClassFactory, CountsItselfWhileItLives) {
  const LONG before = liveObjectCount;
  ClassFactory* factory = new ClassFactory(&kTestEntry);
  // Counted from construction on, before anyone holds a reference; the calls to AddRef and Release
  // below must not change the count.
  EXPECT_EQ(before + 1, liveObjectCount);
  EXPECT_EQ(1UL, factory->AddRef());
  EXPECT_EQ(2UL, factory->AddRef());
  EXPECT_EQ(1UL, factory->Release());
  EXPECT_EQ(before + 1, liveObjectCount);
  EXPECT_EQ(0UL, factory->Release());
  // The factory is gone after the last Release, so only the global may be read here.
  EXPECT_EQ(before, liveObjectCount);
}

TEST(ClassFactory, LockServerCountsBothWaysWithoutFloor) {
  // On the stack this is fine because LockServer changes the global count, not the factory's
  // references, so nothing deletes it.
  ClassFactory factory(&kTestEntry);
  const LONG before = serverLockCount;
  EXPECT_EQ(S_OK, factory.LockServer(TRUE));
  EXPECT_EQ(S_OK, factory.LockServer(7));  // any non-zero value locks
  EXPECT_EQ(before + 2, serverLockCount);
  EXPECT_EQ(S_OK, factory.LockServer(FALSE));
  EXPECT_EQ(S_OK, factory.LockServer(FALSE));
  EXPECT_EQ(S_OK, factory.LockServer(FALSE));
  EXPECT_EQ(before - 1, serverLockCount);  // an unmatched unlock goes below zero
  // Two locks and three unlocks left the count one short; this lock restores it for the tests that
  // follow.
  EXPECT_EQ(S_OK, factory.LockServer(TRUE));
  EXPECT_EQ(before, serverLockCount);
}

TEST(ClassFactory, CreatesIndependentObjects) {
  ClassFactory factory(&kTestEntry);
  constructed = destroyed = 0;
  ComPtr<IPersist> first;
  ComPtr<IPersist> second;
  ASSERT_EQ(S_OK, factory.CreateInstance(nullptr, IID_IPersist, first.PutVoid()));
  ASSERT_EQ(S_OK, factory.CreateInstance(nullptr, IID_IPersist, second.PutVoid()));
  // Both objects are alive at this point, so different addresses prove they are separate.
  EXPECT_NE(first.Get(), second.Get());
  CLSID classId = GUID_NULL;
  EXPECT_EQ(S_OK, first->GetClassID(&classId));
  EXPECT_TRUE(IsEqualCLSID(kTestClass, classId));
  // Each Reset drops an object's only reference: the count goes to 1, then 2, so releasing the
  // first leaves the second alive.
  first.Reset();
  EXPECT_EQ(1, destroyed);
  second.Reset();
  EXPECT_EQ(2, destroyed);
}

}  // namespace
