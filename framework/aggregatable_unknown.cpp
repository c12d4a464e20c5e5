#include "framework/aggregatable_unknown.h"

#include "framework/hand_out_interface.h"

AggregatableUnknown::AggregatableUnknown(IUnknown* controllingObject) noexcept
    : outerUnknown(controllingObject != nullptr ? controllingObject : AsUnknown()),
      referenceCount(0) {}

HRESULT STDMETHODCALLTYPE AggregatableUnknown::InnerQueryInterface(REFIID iid, void** out) {
  if (out == nullptr) return E_POINTER;
  if (IsEqualIID(iid, IID_IUnknown)) {
    *out = AsUnknown();
    InnerAddRef();  // through the table, so a pin's override counts on its filter
    return S_OK;
  }
  *out = nullptr;
  return E_NOINTERFACE;
}

ULONG STDMETHODCALLTYPE AggregatableUnknown::InnerAddRef() {
  InterlockedIncrement(&referenceCount);
  const LONG count = referenceCount;
  return count < 1 ? 1 : static_cast<ULONG>(count);
}

ULONG STDMETHODCALLTYPE AggregatableUnknown::InnerRelease() {
  if (InterlockedDecrement(&referenceCount) == 0) {
    // Reads 1 while the destructor runs, so an AddRef/Release pair made during destruction
    // cannot start a second one.
    referenceCount = 1;
    delete this;
    return 0;
  }
  const LONG count = referenceCount;
  return count < 1 ? 1 : static_cast<ULONG>(count);
}
