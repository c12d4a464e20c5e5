#include "framework/com_object.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

#include "framework/com_ptr.h"

namespace {

// {3F6A1C2E-7B94-4D05-A1E8-5C2D9B60F417}
constexpr CLSID kProbeClass = {
    0x3F6A1C2E, 0x7B94, 0x4D05, {0xA1, 0xE8, 0x5C, 0x2D, 0x9B, 0x60, 0xF4, 0x17}};

void* const kUntouched = reinterpret_cast<void*>(static_cast<uintptr_t>(0x5A5A5A5A));

// Two interfaces on one object, so that the second one sits at another address than the
// identity. Counts its destructions, can refuse IMediaEventSink through the hook, and notes each
// IID the hook was asked about. With touchWhenDestroyed its destructor takes and drops a
// reference on itself, as an object whose members call back into it while they go.
template <template <class, class...> class Base>
class Probe final : public Base<Probe<Base>, IPersist, IMediaEventSink> {
 public:
  explicit Probe(int* destructions) : destructions(destructions) {}
  ~Probe() override {
    if (touchWhenDestroyed) {
      this->AddRef();
      this->Release();
    }
    ++*destructions;
  }

  HRESULT STDMETHODCALLTYPE GetClassID(CLSID* classId) override {
    *classId = kProbeClass;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Notify(LONG code, LONG_PTR, LONG_PTR) override {
    lastCode = code;
    return S_OK;
  }

  bool OffersInterface(REFIID iid) noexcept {
    asked.push_back(iid);
    return !(refuseEventSink && IsEqualIID(iid, IID_IMediaEventSink));
  }

  bool refuseEventSink = false;
  bool touchWhenDestroyed = false;
  LONG lastCode = 0;
  std::vector<IID> asked;

 private:
  int* const destructions;
};

using HeapProbe = Probe<ComObject>;
using OwnedProbe = Probe<OwnedComObject>;

IUnknown* IdentityOf(OwnedProbe& probe) { return static_cast<IPersist*>(&probe); }

}  // namespace

// --- QueryInterface

TEST(ComObject, EachListedInterfaceIsAnsweredWithItsOwnTableAndOneReference) {
  int destructions = 0;
  OwnedProbe probe(&destructions);
  {
    ComPtr<IUnknown> unknown;
    ComPtr<IPersist> persist;
    ComPtr<IMediaEventSink> sink;
    ASSERT_EQ(probe.QueryInterface(IID_IUnknown, unknown.PutVoid()), S_OK);
    EXPECT_EQ(probe.ReferenceCount(), 1);
    ASSERT_EQ(probe.QueryInterface(IID_IPersist, persist.PutVoid()), S_OK);
    EXPECT_EQ(probe.ReferenceCount(), 2);
    ASSERT_EQ(probe.QueryInterface(IID_IMediaEventSink, sink.PutVoid()), S_OK);
    EXPECT_EQ(probe.ReferenceCount(), 3);

    EXPECT_EQ(unknown.Get(), IdentityOf(probe));
    EXPECT_EQ(persist.Get(), static_cast<IPersist*>(&probe));
    EXPECT_EQ(sink.Get(), static_cast<IMediaEventSink*>(&probe));
    ASSERT_NE(static_cast<void*>(sink.Get()), static_cast<void*>(unknown.Get()));
    // Each pointer reaches its own interface's methods.
    CLSID classId = {};
    EXPECT_EQ(persist->GetClassID(&classId), S_OK);
    EXPECT_TRUE(IsEqualCLSID(classId, kProbeClass));
    EXPECT_EQ(sink->Notify(EC_COMPLETE, 0, 0), S_OK);
    EXPECT_EQ(probe.lastCode, EC_COMPLETE);

    // IUnknown asked through either interface is the one identity.
    for (IUnknown* from :
         {static_cast<IUnknown*>(persist.Get()), static_cast<IUnknown*>(sink.Get())}) {
      ComPtr<IUnknown> again;
      ASSERT_EQ(from->QueryInterface(IID_IUnknown, again.PutVoid()), S_OK);
      EXPECT_EQ(again.Get(), IdentityOf(probe));
    }
    // And a listed interface asked through the other one is that interface.
    ComPtr<IPersist> persistFromSink;
    ASSERT_EQ(sink->QueryInterface(IID_IPersist, persistFromSink.PutVoid()), S_OK);
    EXPECT_EQ(persistFromSink.Get(), persist.Get());
    EXPECT_EQ(probe.ReferenceCount(), 4);
  }
  EXPECT_EQ(probe.ReferenceCount(), 0);
  EXPECT_EQ(destructions, 0);
}

TEST(ComObject, UnlistedInterfaceFailsWithTheOutParameterNulled) {
  int destructions = 0;
  OwnedProbe probe(&destructions);
  // IBaseFilter derives from the listed IPersist, yet is not listed itself.
  for (const IID* iid : {&IID_IMediaSample, &IID_IBaseFilter, &IID_NULL}) {
    void* out = kUntouched;
    EXPECT_EQ(probe.QueryInterface(*iid, &out), E_NOINTERFACE);
    EXPECT_EQ(out, nullptr);
  }
  EXPECT_EQ(probe.ReferenceCount(), 0);
  EXPECT_TRUE(probe.asked.empty());  // the hook hears only of listed interfaces
}

TEST(ComObject, NullOutParameterFailsWithoutAReference) {
  int destructions = 0;
  OwnedProbe probe(&destructions);
  for (const IID* iid : {&IID_IUnknown, &IID_IPersist, &IID_IMediaEventSink, &IID_IMediaSample}) {
    EXPECT_EQ(probe.QueryInterface(*iid, nullptr), E_POINTER);
  }
  EXPECT_EQ(probe.ReferenceCount(), 0);
}

TEST(ComObject, HookRefusesAListedInterfaceButNeverIUnknown) {
  int destructions = 0;
  OwnedProbe probe(&destructions);
  probe.refuseEventSink = true;
  void* out = kUntouched;
  EXPECT_EQ(probe.QueryInterface(IID_IMediaEventSink, &out), E_NOINTERFACE);
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(probe.ReferenceCount(), 0);

  ComPtr<IPersist> persist;
  EXPECT_EQ(probe.QueryInterface(IID_IPersist, persist.PutVoid()), S_OK);
  ComPtr<IUnknown> unknown;
  EXPECT_EQ(probe.QueryInterface(IID_IUnknown, unknown.PutVoid()), S_OK);
  ASSERT_EQ(probe.asked.size(), 2u);
  EXPECT_TRUE(IsEqualIID(probe.asked[0], IID_IMediaEventSink));
  EXPECT_TRUE(IsEqualIID(probe.asked[1], IID_IPersist));
  EXPECT_EQ(probe.ReferenceCount(), 2);
}

// --- Lifetimes

TEST(ComObject, DeleteAtZeroStartsWithOneReferenceAndDeletesOnceAtZero) {
  for (bool touchWhenDestroyed : {false, true}) {
    SCOPED_TRACE(touchWhenDestroyed ? "destructor touches the count" : "plain destructor");
    int destructions = 0;
    HeapProbe* probe = new HeapProbe(&destructions);
    probe->touchWhenDestroyed = touchWhenDestroyed;
    EXPECT_EQ(probe->ReferenceCount(), 1);
    EXPECT_EQ(probe->AddRef(), 2u);
    EXPECT_EQ(probe->Release(), 1u);
    EXPECT_EQ(destructions, 0);
    EXPECT_EQ(probe->Release(), 0u);
    EXPECT_EQ(destructions, 1);
  }
}

TEST(ComObject, OwnedObjectStartsAtZeroAndOutlivesItsLastReference) {
  int destructions = 0;
  {
    OwnedProbe probe(&destructions);
    EXPECT_EQ(probe.ReferenceCount(), 0);
    EXPECT_EQ(probe.AddRef(), 1u);
    EXPECT_EQ(probe.Release(), 0u);
    EXPECT_EQ(destructions, 0);
    // Still whole after reaching zero.
    ComPtr<IMediaEventSink> sink;
    ASSERT_EQ(probe.QueryInterface(IID_IMediaEventSink, sink.PutVoid()), S_OK);
    EXPECT_EQ(sink->Notify(EC_USERABORT, 0, 0), S_OK);
    EXPECT_EQ(probe.lastCode, EC_USERABORT);
    sink.Reset();
    EXPECT_EQ(probe.ReferenceCount(), 0);
    // One Release too many shows as a negative count.
    probe.Release();
    EXPECT_EQ(probe.ReferenceCount(), -1);
    probe.AddRef();
    EXPECT_EQ(destructions, 0);
  }
  EXPECT_EQ(destructions, 1);  // by its owner, at the end of the scope
}

TEST(ComObject, CountStaysExactUnderConcurrentAddRefAndRelease) {
  constexpr int kThreads = 4;
  constexpr int kPairs = 100000;
  int destructions = 0;
  HeapProbe* probe = new HeapProbe(&destructions);
  std::atomic<int> zeroSeen{0};
  std::vector<std::thread> threads;
  for (int thread = 0; thread < kThreads; ++thread) {
    threads.emplace_back([probe, &zeroSeen] {
      for (int pair = 0; pair < kPairs; ++pair) {
        probe->AddRef();
        if (probe->Release() == 0) ++zeroSeen;
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(zeroSeen, 0);  // the creator's reference was held throughout
  EXPECT_EQ(probe->ReferenceCount(), 1);
  EXPECT_EQ(destructions, 0);
  EXPECT_EQ(probe->Release(), 0u);
  EXPECT_EQ(destructions, 1);
}
