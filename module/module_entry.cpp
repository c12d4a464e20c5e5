/*
 * Connects the loader and COM to the class table. A class request passes from DllGetClassObject to
 * GetClassObjectFrom, which wraps the matching entry in a new ClassFactory. That factory counts in
 * liveObjectCount and its LockServer changes serverLockCount, the two counts DllCanUnloadNow
 * consults.
 */
#include "module/module_entry.h"

#include <new>

#include "framework/counted_object.h"
#include "module/class_factory.h"

HINSTANCE moduleHandle = nullptr;
volatile LONG serverLockCount = 0;

void RunInitHooks(const FactoryTemplate* templates, int count, BOOL loading) {
  for (int index = 0; index < count; ++index) {
    const FactoryTemplate& entry = templates[index];
    if (entry.initHook != nullptr) entry.initHook(loading, entry.classId);
  }
}

void RunInitHooks(BOOL loading) { RunInitHooks(factoryTemplates, templateCount, loading); }

HRESULT GetClassObjectFrom(const FactoryTemplate* templates, int count, REFCLSID classId,
                           REFIID iid, void** out) {
  if (!IsEqualIID(iid, IID_IUnknown) && !IsEqualIID(iid, IID_IClassFactory)) {
    return E_NOINTERFACE;
  }
  const FactoryTemplate* found = nullptr;
  // Stops at the first match, so of two entries with the same CLSID the earlier wins.
  for (int index = 0; index < count && found == nullptr; ++index) {
    if (IsEqualCLSID(*templates[index].classId, classId)) found = &templates[index];
  }
  if (found == nullptr) return CLASS_E_CLASSNOTAVAILABLE;
  if (out == nullptr) return E_POINTER;

  ClassFactory* const factory = new (std::nothrow) ClassFactory(found);
  // IClassFactory derives from IUnknown alone, so one pointer serves both IIDs.
  *out = static_cast<IClassFactory*>(factory);
  if (factory == nullptr) return E_OUTOFMEMORY;
  // The factory starts at count 0; this reference belongs to the caller, whose final Release
  // deletes it.
  factory->AddRef();
  return S_OK;
}

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID /*reserved*/) {
  switch (reason) {
    case DLL_PROCESS_ATTACH:
      DisableThreadLibraryCalls(instance);
      // Stored before the hooks run, so they can already read it.
      moduleHandle = instance;
      RunInitHooks(TRUE);
      break;
    case DLL_PROCESS_DETACH:
      RunInitHooks(FALSE);
      break;
    default:
      break;
  }
  return TRUE;
}

STDAPI DllGetClassObject(REFCLSID classId, REFIID iid, LPVOID* out) {
  return GetClassObjectFrom(factoryTemplates, templateCount, classId, iid, out);
}

// One live factory is enough for S_FALSE; a lock count of 0 or below does not prevent unloading.
STDAPI DllCanUnloadNow() {
  // A snapshot of two counts read without a lock; the COM runtime asks again later.
  return (serverLockCount > 0 || liveObjectCount != 0) ? S_FALSE : S_OK;
}
