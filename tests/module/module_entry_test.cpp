/*
 * Drives the module's entry points inside the test process: class lookup, object creation, the
 * unload answer, the init hooks and DllMain. Lookup and hooks run over small tables made here,
 * whose functions append to a vector that the test then compares, while the DllGetClassObject and
 * DllCanUnloadNow tests ask for the DV push source filter. The tests share the module's global
 * live object count, lock count and handle, so a test has to release what it made and put back
 * what it changed. The unload test depends on this: it starts by asserting that both counts are
 * zero.
 */
#include "module/module_entry.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "dv_source/dv_push_source_control.h"
#include "framework/aggregatable_unknown.h"
#include "framework/com_ptr.h"
#include "framework/counted_object.h"

namespace {

// {7D0E2A64-3B19-4F5C-A8E2-91C4D7B6F023}
constexpr CLSID kFirstClass = {
    0x7D0E2A64, 0x3B19, 0x4F5C, {0xA8, 0xE2, 0x91, 0xC4, 0xD7, 0xB6, 0xF0, 0x23}};
// {7D0E2A64-3B19-4F5C-A8E2-91C4D7B6F024}
constexpr CLSID kSecondClass = {
    0x7D0E2A64, 0x3B19, 0x4F5C, {0xA8, 0xE2, 0x91, 0xC4, 0xD7, 0xB6, 0xF0, 0x24}};
// {7D0E2A64-3B19-4F5C-A8E2-91C4D7B6F025}
constexpr CLSID kUnservedClass = {
    0x7D0E2A64, 0x3B19, 0x4F5C, {0xA8, 0xE2, 0x91, 0xC4, 0xD7, 0xB6, 0xF0, 0x25}};

// Labels of the create functions that ran, in call order. It is a global because a create function
// gets no context argument; a test clears it before use.
std::vector<std::string> created;

class NamedObject : public AggregatableUnknown {
 public:
  NamedObject() : AggregatableUnknown(nullptr) {}
};

// Ignores the outer object and leaves the HRESULT alone, so the S_OK the test expects from
// CreateInstance is not set here.
InnerUnknown* CreateFirst(IUnknown*, HRESULT*) {
  created.push_back("first");
  return new NamedObject();
}
InnerUnknown* CreateSecond(IUnknown*, HRESULT*) {
  created.push_back("second");
  return new NamedObject();
}
InnerUnknown* CreateShadowed(IUnknown*, HRESULT*) {
  created.push_back("shadowed");
  return new NamedObject();
}

// Two served classes; the third entry repeats the second CLSID and must never be reached.
const FactoryTemplate kTable[] = {
    {L"First", &kFirstClass, CreateFirst, nullptr, nullptr},
    {L"Second", &kSecondClass, CreateSecond, nullptr, nullptr},
    {L"Shadowed", &kSecondClass, CreateShadowed, nullptr, nullptr},
};

// A value that is neither null nor a real object, so a test can tell an out parameter left alone
// from one set to null. It is only compared, never dereferenced.
void* const kUntouched = reinterpret_cast<void*>(static_cast<uintptr_t>(0x5A5A5A5A));

struct ClassObjectCase {
  const char* name;
  const CLSID* classId;
  const IID* iid;
  // Pass a null out pointer instead of the address of a local.
  bool nullOut;
  HRESULT expected;
  const char* creates;  // which entry's create function the factory uses, on success
};

// Failure messages name the case rather than dump its bytes.
void PrintTo(const ClassObjectCase& c, std::ostream* os) { *os << c.name; }

// Rows that break several rules at once pin the order of the checks. OtherIidWithNullOut has a
// wrong IID, an unserved class and a null pointer and still gets E_NOINTERFACE; with the IID
// right, the class decides; E_POINTER appears only when both are right.
const ClassObjectCase kClassObjectCases[] = {
    {"IUnknownOfFirst", &kFirstClass, &IID_IUnknown, false, S_OK, "first"},
    {"IClassFactoryOfSecond", &kSecondClass, &IID_IClassFactory, false, S_OK, "second"},
    {"OtherIidOfServedClass", &kFirstClass, &IID_IPersist, false, E_NOINTERFACE, nullptr},
    {"OtherIidOfUnservedClass", &kUnservedClass, &IID_IPersist, false, E_NOINTERFACE, nullptr},
    {"OtherIidWithNullOut", &kUnservedClass, &IID_IBaseFilter, true, E_NOINTERFACE, nullptr},
    {"UnservedClass", &kUnservedClass, &IID_IClassFactory, false, CLASS_E_CLASSNOTAVAILABLE,
     nullptr},
    {"UnservedClassWithNullOut", &kUnservedClass, &IID_IUnknown, true, CLASS_E_CLASSNOTAVAILABLE,
     nullptr},
    {"ServedClassWithNullOut", &kFirstClass, &IID_IClassFactory, true, E_POINTER, nullptr},
};

class GetClassObject : public testing::TestWithParam<ClassObjectCase> {};

TEST_P(GetClassObject, TestsIidThenClassThenOutParameter) {
  const ClassObjectCase& c = GetParam();
  created.clear();
  // The count is global, so the test compares against its value at the start rather than against
  // zero.
  const LONG liveBefore = liveObjectCount;
  void* out = kUntouched;
  const HRESULT result =
      GetClassObjectFrom(kTable, 3, *c.classId, *c.iid, c.nullOut ? nullptr : &out);
  EXPECT_EQ(c.expected, result);
  if (FAILED(result)) {
    EXPECT_EQ(kUntouched, out);
    EXPECT_EQ(liveBefore, liveObjectCount);
    return;
  }
  // The one new object is the factory itself: no create function has run yet.
  EXPECT_EQ(liveBefore + 1, liveObjectCount);
  // Held as a raw pointer because the value returned by the last Release is itself checked below.
  auto* factory = static_cast<IClassFactory*>(out);
  ComPtr<IUnknown> object;
  EXPECT_EQ(S_OK, factory->CreateInstance(nullptr, IID_IUnknown, object.PutVoid()));
  // Comparing the whole vector shows that exactly one create function ran. For the second class it
  // also shows that the earlier of its two rows won.
  EXPECT_EQ(std::vector<std::string>{c.creates}, created);
  object.Reset();
  EXPECT_EQ(0UL, factory->Release());  // handed out with a count of exactly 1
  EXPECT_EQ(liveBefore, liveObjectCount);
}

INSTANTIATE_TEST_SUITE_P(Cases, GetClassObject, testing::ValuesIn(kClassObjectCases),
                         [](const testing::TestParamInfo<ClassObjectCase>& info) {
                           // Test names may hold only letters, digits and underscores, so the case
                           // names must keep to these.
                           return std::string(info.param.name);
                         });

TEST(DllGetClassObject, ServesTheDvPushSourceFilter) {
  ComPtr<IClassFactory> factory;
  ASSERT_EQ(S_OK,
            DllGetClassObject(CLSID_DvPushSourceFilter, IID_IClassFactory, factory.PutVoid()));
  ComPtr<IBaseFilter> filter;
  ASSERT_EQ(S_OK, factory->CreateInstance(nullptr, IID_IBaseFilter, filter.PutVoid()));
  // Starts as GUID_NULL so that a call that answers S_OK without writing fails the comparison
  // below.
  CLSID classId = GUID_NULL;
  EXPECT_EQ(S_OK, filter->GetClassID(&classId));
  EXPECT_TRUE(IsEqualCLSID(CLSID_DvPushSourceFilter, classId));
  ComPtr<IDvPushSourceControl> control;
  EXPECT_EQ(S_OK, filter->QueryInterface(IID_IDvPushSourceControl, control.PutVoid()));

  // The first class is served only by the table of this test file, so the module's own table must
  // refuse it. One sentinel serves both failing calls, as neither may write to it.
  void* out = kUntouched;
  EXPECT_EQ(CLASS_E_CLASSNOTAVAILABLE, DllGetClassObject(kFirstClass, IID_IClassFactory, &out));
  EXPECT_EQ(E_NOINTERFACE, DllGetClassObject(CLSID_DvPushSourceFilter, IID_IBaseFilter, &out));
  EXPECT_EQ(kUntouched, out);
}

TEST(DllGetClassObject, AggregatedFilterOnlyForIUnknown) {
  ComPtr<IClassFactory> factory;
  ASSERT_EQ(S_OK, DllGetClassObject(CLSID_DvPushSourceFilter, IID_IUnknown, factory.PutVoid()));
  // Taken while the factory is alive, so an unchanged count means the refused creation left no
  // filter behind.
  const LONG liveBefore = liveObjectCount;
  // The factory itself serves as the controlling object: CreateInstance never calls it.
  IUnknown* controller = factory.Get();
  void* out = kUntouched;
  // COM lets an outer object ask only for IUnknown at creation, since that is the one interface of
  // the inner object that does not forward to the outer.
  EXPECT_EQ(E_NOINTERFACE, factory->CreateInstance(controller, IID_IBaseFilter, &out));
  EXPECT_EQ(kUntouched, out);
  EXPECT_EQ(liveBefore, liveObjectCount);

  ComPtr<IUnknown> inner;
  ASSERT_EQ(S_OK, factory->CreateInstance(controller, IID_IUnknown, inner.PutVoid()));
  // The inner IUnknown answers for the filter itself, while its interfaces forward to the
  // controller, which here answers IUnknown and IClassFactory only.
  ComPtr<IBaseFilter> filter;
  // Being declared after inner and factory, filter is released before them. That order matters:
  // its reference is counted on the controller, which is the factory.
  ASSERT_EQ(S_OK, inner.As(&filter));
  ComPtr<IBaseFilter> throughController;
  EXPECT_EQ(E_NOINTERFACE, filter->QueryInterface(IID_IBaseFilter, throughController.PutVoid()));
}

// One step of a module's life and what DllCanUnloadNow answers after it.
struct LifeStep {
  const char* what;
  // Works on the test's own factory and filter by reference, so each step starts from what the
  // steps before it left.
  std::function<void()> act;
  HRESULT canUnload;
};

TEST(DllCanUnloadNow, FollowsFactoriesFiltersAndLocks) {
  ASSERT_EQ(0, liveObjectCount) << "an earlier test left objects alive";
  ASSERT_EQ(0, serverLockCount) << "an earlier test left the server locked";
  ComPtr<IClassFactory> factory;
  ComPtr<IBaseFilter> filter;
  const LifeStep steps[] = {
      {"loaded", [] {}, S_OK},
      {"factory handed out",
       [&] { DllGetClassObject(CLSID_DvPushSourceFilter, IID_IClassFactory, factory.PutVoid()); },
       S_FALSE},
      {"filter created",
       [&] { factory->CreateInstance(nullptr, IID_IBaseFilter, filter.PutVoid()); }, S_FALSE},
      {"server locked", [&] { factory->LockServer(TRUE); }, S_FALSE},
      {"factory released", [&] { factory.Reset(); }, S_FALSE},
      {"filter released", [&] { filter.Reset(); }, S_FALSE},  // still locked
      {"server unlocked",
       [&] {
         // The factory that took the lock is gone, so a new one drops it: the lock belongs to the
         // server, not to one factory.
         DllGetClassObject(CLSID_DvPushSourceFilter, IID_IClassFactory, factory.PutVoid());
         factory->LockServer(FALSE);
         factory.Reset();
       },
       S_OK},
      {"unlocked once too often",
       [&] {
         DllGetClassObject(CLSID_DvPushSourceFilter, IID_IClassFactory, factory.PutVoid());
         // Takes the lock count from 0 to -1.
         factory->LockServer(FALSE);
         factory.Reset();
       },
       S_OK},  // a negative lock count does not keep the module
      {"filter alive with negative lock count",
       [&] {
         // With the lock count at -1, adding the two counts could cancel out to zero. S_FALSE
         // shows that a live object keeps the module whatever the lock count is.
         DllGetClassObject(CLSID_DvPushSourceFilter, IID_IClassFactory, factory.PutVoid());
         factory->CreateInstance(nullptr, IID_IBaseFilter, filter.PutVoid());
         factory.Reset();
       },
       S_FALSE},
      {"all gone",
       [&] {
         filter.Reset();
         DllGetClassObject(CLSID_DvPushSourceFilter, IID_IClassFactory, factory.PutVoid());
         factory->LockServer(TRUE);  // back to zero
         factory.Reset();
       },
       S_OK},
  };
  for (const LifeStep& step : steps) {
    step.act();
    EXPECT_EQ(step.canUnload, DllCanUnloadNow()) << "after: " << step.what;
  }
  EXPECT_EQ(0, serverLockCount);
  EXPECT_EQ(0, liveObjectCount);
}

std::vector<std::string> hookCalls;

// A GUID in braces is 38 characters and the terminator makes 39. All are ASCII, so narrowing them
// one by one loses nothing.
std::string GuidText(const CLSID& guid) {
  WCHAR wide[39];
  StringFromGUID2(guid, wide, 39);
  return std::string(wide, wide + 38);
}

// Records hook, flag and class in one string, such as "A 1 {...}" for loading and "A 0 {...}" for
// unloading.
void HookA(BOOL loading, const CLSID* classId) {
  hookCalls.push_back("A " + std::to_string(loading) + " " + GuidText(*classId));
}
void HookB(BOOL loading, const CLSID* classId) {
  hookCalls.push_back("B " + std::to_string(loading) + " " + GuidText(*classId));
}

// The middle entry has no hook and must be passed over without a call.
TEST(RunInitHooks, CallsEachHookInTableOrderWithItsClass) {
  const FactoryTemplate table[] = {
      {L"A", &kFirstClass, CreateFirst, HookA, nullptr},
      {L"none", &kUnservedClass, CreateFirst, nullptr, nullptr},
      {L"B", &kSecondClass, CreateSecond, HookB, nullptr},
  };
  hookCalls.clear();
  RunInitHooks(table, 3, TRUE);
  RunInitHooks(table, 3, FALSE);
  // The unloading pass also runs from A to B; it does not reverse the table.
  const std::vector<std::string> expected = {
      "A 1 " + GuidText(kFirstClass), "B 1 " + GuidText(kSecondClass),
      "A 0 " + GuidText(kFirstClass), "B 0 " + GuidText(kSecondClass)};
  EXPECT_EQ(expected, hookCalls);
}

TEST(DllMain, KeepsTheHandleAtAttachAndAnswersTrueForEveryReason) {
  HINSTANCE const self = GetModuleHandleW(nullptr);
  // The handle is a global that the rest of the process reads, so it is put back at the end.
  HINSTANCE const saved = moduleHandle;
  EXPECT_TRUE(DllMain(self, DLL_PROCESS_ATTACH, nullptr));
  EXPECT_EQ(self, moduleHandle);
  // The defined reasons are 0 to 3, so 7 stands for an unknown one. Detaching must not clear the
  // handle either.
  for (DWORD reason :
       {DWORD{DLL_THREAD_ATTACH}, DWORD{DLL_THREAD_DETACH}, DWORD{DLL_PROCESS_DETACH}, DWORD{7}}) {
    EXPECT_TRUE(DllMain(self, reason, nullptr)) << reason;
    EXPECT_EQ(self, moduleHandle) << reason;
  }
  moduleHandle = saved;
}

}  // namespace
