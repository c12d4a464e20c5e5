#pragma once

#include <atomic>
#include <vector>

#include "framework/critical_section.h"

// A controlling object for aggregation tests, owned by the test (it never deletes itself). It
// counts AddRef and Release calls, records the IID of every QueryInterface call, and answers:
// IID_IUnknown with itself, the IIDs given to Answer with the given pointer (one reference
// counted on itself, as an aggregate's interfaces do), and every other IID by passing it to the
// inner object given to DelegateTo, as a real aggregator passes the inner object's interfaces.
// Safe to use from several threads.
class CountingOuterUnknown : public IUnknown {
 public:
  // A freshly made COM object is held once by its creator; the returned counts start there.
  explicit CountingOuterUnknown(LONG initialReferences = 1) : references(initialReferences) {}
  CountingOuterUnknown(const CountingOuterUnknown&) = delete;
  CountingOuterUnknown& operator=(const CountingOuterUnknown&) = delete;

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override;
  // Return the reference count after the change, as a COM object does.
  ULONG STDMETHODCALLTYPE AddRef() override;
  ULONG STDMETHODCALLTYPE Release() override;

  // QueryInterface for iid then stores pointer (no reference is held on it) and AddRefs this
  // object. Set up before the object is used from several threads.
  void Answer(REFIID iid, void* pointer);
  // The inner IUnknown that receives the IIDs this object does not answer itself (null: none,
  // such IIDs get E_NOINTERFACE). No reference is held on it.
  void DelegateTo(IUnknown* inner) { innerUnknown = inner; }

  LONG References() const { return references; }
  LONG AddRefCalls() const { return addRefCalls; }
  LONG ReleaseCalls() const { return releaseCalls; }
  // The IIDs of all QueryInterface calls so far, in call order.
  std::vector<IID> QueriedIids() const;

 private:
  struct Answered {
    IID iid;
    void* pointer;
  };

  std::atomic<LONG> references;
  std::atomic<LONG> addRefCalls{0};
  std::atomic<LONG> releaseCalls{0};
  std::atomic<IUnknown*> innerUnknown{nullptr};
  std::vector<Answered> answers;  // written only during set-up, before concurrent use
  mutable CriticalSection queriedLock;
  std::vector<IID> queried;  // guarded by queriedLock
};
