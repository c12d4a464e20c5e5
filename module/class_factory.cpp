#include "module/class_factory.h"

#include "framework/aggregatable_unknown.h"
#include "module/module_entry.h"

ClassFactory::ClassFactory(const FactoryTemplate* factoryTemplate) noexcept
    : factoryTemplate(factoryTemplate), referenceCount(0) {}

HRESULT STDMETHODCALLTYPE ClassFactory::QueryInterface(REFIID iid, void** out) {
  if (out == nullptr) return E_POINTER;
  *out = nullptr;
  if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IClassFactory)) {
    *out = static_cast<IClassFactory*>(this);
    AddRef();
    return S_OK;
  }
  return E_NOINTERFACE;
}

ULONG STDMETHODCALLTYPE ClassFactory::AddRef() {
  return static_cast<ULONG>(InterlockedIncrement(&referenceCount));
}

ULONG STDMETHODCALLTYPE ClassFactory::Release() {
  const LONG remaining = InterlockedDecrement(&referenceCount);
  if (remaining == 0) {
    delete this;
    return 0;
  }
  return static_cast<ULONG>(remaining);
}

HRESULT STDMETHODCALLTYPE ClassFactory::CreateInstance(IUnknown* controllingObject, REFIID iid,
                                                       void** out) {
  if (out == nullptr) return E_POINTER;
  // An aggregating object must hold the new object by its inner IUnknown, so that is all it
  // may ask for.
  if (controllingObject != nullptr && !IsEqualIID(iid, IID_IUnknown)) return E_NOINTERFACE;

  HRESULT result = S_OK;
  InnerUnknown* const object = factoryTemplate->createFunction(controllingObject, &result);
  if (object == nullptr) return FAILED(result) ? result : E_OUTOFMEMORY;
  if (FAILED(result)) {
    // Nobody holds a reference yet (the count is 0), so the destructor is the way out.
    delete static_cast<AggregatableUnknown*>(object);
    return result;
  }

  // The extra reference keeps the object alive across the query; when the query fails, the
  // release brings the count back to 0 and destroys it.
  object->InnerAddRef();
  const HRESULT queried = object->InnerQueryInterface(iid, out);
  object->InnerRelease();
  return queried;
}

HRESULT STDMETHODCALLTYPE ClassFactory::LockServer(BOOL lock) {
  // No floor at zero: an unmatched unlock is the caller's fault and is not corrected here.
  if (lock) {
    InterlockedIncrement(&serverLockCount);
  } else {
    InterlockedDecrement(&serverLockCount);
  }
  return S_OK;
}
