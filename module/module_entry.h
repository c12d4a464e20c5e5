#pragma once

#include "module/factory_template.h"

// The module's instance handle, stored by DllMain at process attach (null in a program that
// links the module code statically). Written once, before any other code of the module runs.
extern HINSTANCE moduleHandle;

// Server locks taken through IClassFactory::LockServer: changed only by interlocked operations,
// read plainly by DllCanUnloadNow; no floor at zero.
extern volatile LONG serverLockCount;

// Calls the init hook of each entry that has one, in table order, with the CLSID of the entry.
// Runs on the loader's thread inside DllMain.
void RunInitHooks(BOOL loading);
void RunInitHooks(const FactoryTemplate* templates, int count, BOOL loading);

// DllGetClassObject over any class table: the IID is tested before the CLSID, and the
// out-parameter is written only once both are known.
HRESULT GetClassObjectFrom(const FactoryTemplate* templates, int count, REFCLSID classId,
                           REFIID iid, void** out);

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved);
STDAPI DllGetClassObject(REFCLSID classId, REFIID iid, LPVOID* out);
STDAPI DllCanUnloadNow();
