#pragma once

#include "framework/com_ptr.h"
#include "framework/filter_setup_record.h"

// Self-registration: the COM class keys under HKEY_CLASSES_ROOT, written from factoryTemplates,
// and each entry's setup record in the platform's filter mapper. Runs on the caller's thread;
// no lock of the module is taken.

// Obtains the filter mapper: on success exactly one of the two holds a mapper. The module uses
// CreateFilterMapper; a test passes its own.
using CreateMapperFunction = HRESULT (*)(ComPtr<IFilterMapper2>* mapper2,
                                         ComPtr<IFilterMapper>* mapper1);

// CLSID_FilterMapper2, or CLSID_FilterMapper where the newer mapper cannot be created; the
// failure of the latter when neither can.
HRESULT CreateFilterMapper(ComPtr<IFilterMapper2>* mapper2, ComPtr<IFilterMapper>* mapper1);

// The full path of a loaded module. A path that does not fit in MAX_PATH characters with its
// terminator is refused with HRESULT_FROM_WIN32(ERROR_FILENAME_EXCED_RANGE): registering a cut
// path would point COM at a file that does not exist.
HRESULT ModuleFilePath(HMODULE module, WCHAR (&path)[MAX_PATH]);

// The whole procedure for this module's own file.
HRESULT UpdateRegistration(bool registering);
// The procedure after the module path is known: class keys first and mapper entries second
// when registering, the reverse when unregistering. Nothing written is rolled back.
HRESULT UpdateRegistrationAt(const WCHAR* modulePath, bool registering,
                             CreateMapperFunction createMapper);

HRESULT WriteClassKeys(const WCHAR* modulePath);
HRESULT RemoveClassKeys();
// Removes parent\name with everything below it; S_OK also when it does not exist, E_FAIL for
// an empty name.
HRESULT DeleteKeyTree(HKEY parent, const WCHAR* name);

HRESULT RegisterWithMapper2(const FilterSetupRecord* record, IFilterMapper2* mapper,
                            bool registering);
HRESULT RegisterWithMapper1(const FilterSetupRecord* record, IFilterMapper* mapper,
                            bool registering);

STDAPI DllRegisterServer();
STDAPI DllUnregisterServer();
