/*
 * Redirects creation of the platform's memory allocator for as long as the object lives. The
 * constructor fetches the platform's factory and then registers this object in its place;
 * CreateInstance either returns the scripted failure or creates through that factory, passes the
 * allocator through the wrapper if one is set, and queries it for the caller's interface.
 */
#include "tests/support/memory_allocator_override.h"

MemoryAllocatorOverride::MemoryAllocatorOverride() {
  // Must come before the registration: a later lookup could find this object, and CreateInstance
  // would then call itself.
  registered = CoGetClassObject(CLSID_MemoryAllocator, CLSCTX_INPROC_SERVER, nullptr,
                                IID_IClassFactory, platformFactory.PutVoid());
  if (FAILED(registered)) return;
  registered = CoRegisterClassObject(CLSID_MemoryAllocator, static_cast<IClassFactory*>(this),
                                     CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &cookie);
}

MemoryAllocatorOverride::~MemoryAllocatorOverride() {
  if (SUCCEEDED(registered)) CoRevokeClassObject(cookie);
}

HRESULT STDMETHODCALLTYPE MemoryAllocatorOverride::CreateInstance(IUnknown* outer, REFIID iid,
                                                                  void** out) {
  if (out == nullptr) return E_POINTER;
  *out = nullptr;
  // Counted before the scripted failure is looked at, so refused creations count too; a call with
  // a null out does not.
  ++creations;
  const HRESULT scripted = creationResult.load();
  if (FAILED(scripted)) return scripted;
  ComPtr<IMemAllocator> created;
  const HRESULT result =
      platformFactory->CreateInstance(outer, IID_IMemAllocator, created.PutVoid());
  if (FAILED(result)) return result;
  ComPtr<IMemAllocator> handed = wrap ? wrap(created.Get()) : created;
  if (!handed) return E_FAIL;
  return handed->QueryInterface(iid, out);
}

HRESULT STDMETHODCALLTYPE MemoryAllocatorOverride::LockServer(BOOL) { return S_OK; }
