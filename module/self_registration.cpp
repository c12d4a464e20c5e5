#include "module/self_registration.h"

#include <cwchar>

#include "framework/result_macros.h"
#include "framework/unique_resource.h"
#include "module/factory_template.h"
#include "module/module_entry.h"

namespace {

// The mapper reports an entry it does not know as a missing file; for registration that is
// the desired state, not a failure.
constexpr HRESULT kMapperEntryNotFound = HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);

HRESULT FileNotFoundIsSuccess(HRESULT result) {
  return result == kMapperEntryNotFound ? S_OK : result;
}

HRESULT FromRegistryError(LONG error) {
  return error == ERROR_SUCCESS ? S_OK : HRESULT_FROM_WIN32(static_cast<DWORD>(error));
}

// "CLSID\{xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx}" with the platform's upper-case GUID form.
constexpr size_t kClassKeyPathLength = 6 + 39;
void ClassKeyPath(REFCLSID classId, WCHAR (&path)[kClassKeyPathLength]) {
  wcscpy(path, L"CLSID\\");
  StringFromGUID2(classId, path + 6, 39);
}

HRESULT CreateKey(HKEY parent, const WCHAR* name, RegistryKey* key) {
  // Opens the key when it exists, so a second registration overwrites the values in place.
  return FromRegistryError(RegCreateKeyExW(parent, name, 0, nullptr, REG_OPTION_NON_VOLATILE,
                                           MAXIMUM_ALLOWED, nullptr, key->Put(), nullptr));
}

HRESULT SetString(HKEY key, const WCHAR* valueName, const WCHAR* text) {
  const DWORD bytes = static_cast<DWORD>((wcslen(text) + 1) * sizeof(WCHAR));  // with the NUL
  return FromRegistryError(
      RegSetValueExW(key, valueName, 0, REG_SZ, reinterpret_cast<const BYTE*>(text), bytes));
}

HRESULT WriteClassKey(const FactoryTemplate& entry, const WCHAR* modulePath) {
  WCHAR path[kClassKeyPathLength];
  ClassKeyPath(*entry.classId, path);
  RegistryKey classKey;
  RETURN_IF_FAILED(CreateKey(HKEY_CLASSES_ROOT, path, &classKey));
  RETURN_IF_FAILED(SetString(classKey.Get(), nullptr, entry.displayName));
  RegistryKey serverKey;
  RETURN_IF_FAILED(CreateKey(classKey.Get(), L"InprocServer32", &serverKey));
  RETURN_IF_FAILED(SetString(serverKey.Get(), nullptr, modulePath));
  return SetString(serverKey.Get(), L"ThreadingModel", L"Both");
}

// Removes parent\name and its whole subtree; true when the key is gone afterwards because
// this call deleted it.
bool RemoveKeyTree(HKEY parent, const WCHAR* name) {
  {
    RegistryKey key;
    if (RegOpenKeyExW(parent, name, 0, MAXIMUM_ALLOWED, key.Put()) != ERROR_SUCCESS) return false;
    // Each removal moves the next sub-key to index 0. Stop at the first sub-key that cannot be
    // removed, or the loop would find it again for ever.
    for (;;) {
      WCHAR child[MAX_PATH];
      DWORD length = MAX_PATH;
      if (RegEnumKeyExW(key.Get(), 0, child, &length, nullptr, nullptr, nullptr, nullptr) !=
          ERROR_SUCCESS) {
        break;
      }
      if (!RemoveKeyTree(key.Get(), child)) break;
    }
  }
  return RegDeleteKeyW(parent, name) == ERROR_SUCCESS;
}

}  // namespace

HRESULT CreateFilterMapper(ComPtr<IFilterMapper2>* mapper2, ComPtr<IFilterMapper>* mapper1) {
  if (SUCCEEDED(CoCreateInstance(CLSID_FilterMapper2, nullptr, CLSCTX_INPROC_SERVER,
                                 IID_IFilterMapper2, mapper2->PutVoid()))) {
    return S_OK;
  }
  return CoCreateInstance(CLSID_FilterMapper, nullptr, CLSCTX_INPROC_SERVER, IID_IFilterMapper,
                          mapper1->PutVoid());
}

HRESULT ModuleFilePath(HMODULE module, WCHAR (&path)[MAX_PATH]) {
  SetLastError(ERROR_SUCCESS);
  const DWORD length = GetModuleFileNameW(module, path, MAX_PATH);
  if (length == 0) {
    const DWORD error = GetLastError();
    return error != ERROR_SUCCESS ? HRESULT_FROM_WIN32(error) : E_FAIL;
  }
  // A full buffer means the path was cut to fit.
  if (length >= MAX_PATH) return HRESULT_FROM_WIN32(ERROR_FILENAME_EXCED_RANGE);
  return S_OK;
}

HRESULT UpdateRegistration(bool registering) {
  WCHAR path[MAX_PATH];
  RETURN_IF_FAILED(ModuleFilePath(moduleHandle, path));
  return UpdateRegistrationAt(path, registering, CreateFilterMapper);
}

HRESULT UpdateRegistrationAt(const WCHAR* modulePath, bool registering,
                             CreateMapperFunction createMapper) {
  if (registering) RETURN_IF_FAILED(WriteClassKeys(modulePath));

  // The caller's apartment, if it has one, is kept; only our own initialisation is undone.
  const HRESULT initialized = CoInitialize(nullptr);
  HRESULT result = S_OK;
  {
    ComPtr<IFilterMapper2> mapper2;
    ComPtr<IFilterMapper> mapper1;
    result = createMapper(&mapper2, &mapper1);
    if (SUCCEEDED(result) && !mapper2 && !mapper1) result = E_UNEXPECTED;
    for (int index = 0; SUCCEEDED(result) && index < templateCount; ++index) {
      const FilterSetupRecord* const record = factoryTemplates[index].setupRecord;
      if (record == nullptr) continue;
      result = mapper2 ? RegisterWithMapper2(record, mapper2.Get(), registering)
                       : RegisterWithMapper1(record, mapper1.Get(), registering);
    }
  }  // the mapper goes before COM does
  CoFreeUnusedLibraries();
  if (SUCCEEDED(initialized)) CoUninitialize();

  // A failed unregistration keeps the class keys, so the module can still be found to retry.
  if (FAILED(result) || registering) return result;
  return RemoveClassKeys();
}

HRESULT WriteClassKeys(const WCHAR* modulePath) {
  HRESULT result = S_OK;
  for (int index = 0; index < templateCount; ++index) {
    result = WriteClassKey(factoryTemplates[index], modulePath);
    if (FAILED(result)) return result;
  }
  return result;
}

HRESULT RemoveClassKeys() {
  for (int index = 0; index < templateCount; ++index) {
    WCHAR path[kClassKeyPathLength];
    ClassKeyPath(*factoryTemplates[index].classId, path);
    DeleteKeyTree(HKEY_CLASSES_ROOT, path);
  }
  return S_OK;
}

HRESULT DeleteKeyTree(HKEY parent, const WCHAR* name) {
  if (name == nullptr || name[0] == L'\0') return E_FAIL;  // would name the parent itself
  RemoveKeyTree(parent, name);
  return S_OK;
}

HRESULT RegisterWithMapper2(const FilterSetupRecord* record, IFilterMapper2* mapper,
                            bool registering) {
  // Unregistering first makes a repeated registration replace the earlier entry.
  HRESULT result = mapper->UnregisterFilter(nullptr, nullptr, *record->classId);
  if (registering) {
    REGFILTER2 filter = {};
    filter.dwVersion = 1;
    filter.dwMerit = record->merit;
    filter.cPins = record->pinRecordCount;
    filter.rgPins = record->pinRecords;
    result = mapper->RegisterFilter(*record->classId, record->displayName, nullptr, nullptr,
                                    nullptr, &filter);
  }
  return FileNotFoundIsSuccess(result);
}

HRESULT RegisterWithMapper1(const FilterSetupRecord* record, IFilterMapper* mapper,
                            bool registering) {
  const CLSID& classId = *record->classId;
  HRESULT result = mapper->UnregisterFilter(classId);
  if (!registering) return FileNotFoundIsSuccess(result);

  result = mapper->RegisterFilter(classId, record->displayName, record->merit);
  for (UINT pinIndex = 0; SUCCEEDED(result) && pinIndex < record->pinRecordCount; ++pinIndex) {
    const REGFILTERPINS& pin = record->pinRecords[pinIndex];
    // This mapper takes the GUIDs by value; a record without one means GUID_NULL.
    const CLSID connectsToFilter =
        pin.clsConnectsToFilter != nullptr ? *pin.clsConnectsToFilter : GUID_NULL;
    result = mapper->RegisterPin(classId, pin.strName, pin.bRendered, pin.bOutput, pin.bZero,
                                 pin.bMany, connectsToFilter, pin.strConnectsToPin);
    for (UINT typeIndex = 0; SUCCEEDED(result) && typeIndex < pin.nMediaTypes; ++typeIndex) {
      const REGPINTYPES& type = pin.lpMediaType[typeIndex];
      result = mapper->RegisterPinType(
          classId, pin.strName, type.clsMajorType != nullptr ? *type.clsMajorType : GUID_NULL,
          type.clsMinorType != nullptr ? *type.clsMinorType : GUID_NULL);
    }
  }
  return FileNotFoundIsSuccess(result);
}

STDAPI DllRegisterServer() { return UpdateRegistration(true); }

STDAPI DllUnregisterServer() { return UpdateRegistration(false); }
