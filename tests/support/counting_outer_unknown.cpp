/*
 * Resolves a query in a fixed order, itself first, then the scripted answers, then the inner
 * object, and only counts references, so reaching zero has no effect.
 */
#include "tests/support/counting_outer_unknown.h"

HRESULT STDMETHODCALLTYPE CountingOuterUnknown::QueryInterface(REFIID iid, void** out) {
  {
    // The scope ends before any delegation, so the inner object's QueryInterface runs without this
    // lock held.
    auto guard = queriedLock.Lock();
    queried.push_back(iid);
  }
  if (out == nullptr) return E_POINTER;
  if (IsEqualIID(iid, IID_IUnknown)) {
    *out = static_cast<IUnknown*>(this);
    AddRef();
    return S_OK;
  }
  for (const Answered& answer : answers) {
    if (IsEqualIID(iid, answer.iid)) {
      *out = answer.pointer;
      AddRef();
      return S_OK;
    }
  }
  if (IUnknown* inner = innerUnknown) return inner->QueryInterface(iid, out);
  *out = nullptr;
  return E_NOINTERFACE;
}

ULONG STDMETHODCALLTYPE CountingOuterUnknown::AddRef() {
  ++addRefCalls;
  return static_cast<ULONG>(++references);
}

ULONG STDMETHODCALLTYPE CountingOuterUnknown::Release() {
  ++releaseCalls;
  return static_cast<ULONG>(--references);
}

void CountingOuterUnknown::Answer(REFIID iid, void* pointer) {
  answers.push_back(Answered{iid, pointer});
}

std::vector<IID> CountingOuterUnknown::QueriedIids() const {
  auto guard = queriedLock.Lock();
  return queried;
}
