/*
 * Obtains the DV push source filter in one of two ways, chosen by whether a module path is given.
 * Without a path COM finds the class through its registration; with one, the module is loaded and
 * its class factory is asked directly, which needs no registration. The module handle outlives the
 * call, because the filter's code runs from it, and the destructor gives it up only if the module
 * agrees.
 */
#include "tools/dvcapture/filter_loader.h"

#include "tools/dvcapture/capture_platform.h"

namespace {
using GetClassObjectEntry = HRESULT(STDAPICALLTYPE*)(REFCLSID, REFIID, void**);
using CanUnloadNowEntry = HRESULT(STDAPICALLTYPE*)();

// Null when the module lacks the export, so callers test the result before calling it. The step
// through void* allows the cast to an unrelated function type without a compiler warning.
template <class Entry>
Entry Export(HMODULE module, const char* name) {
  return reinterpret_cast<Entry>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}
}  // namespace

FilterLoader::~FilterLoader() {
  if (module == nullptr) return;
  const auto canUnloadNow = Export<CanUnloadNowEntry>(module, "DllCanUnloadNow");
  // A module without this export cannot say whether its objects are gone, so it is treated like
  // one that refuses and stays loaded.
  if (canUnloadNow != nullptr && canUnloadNow() == S_OK) FreeLibrary(module);
  // Otherwise something still lives in the module: leave it loaded until the process ends.
}

CaptureStatus FilterLoader::CreateFilter(const std::wstring& modulePath,
                                         ComPtr<IBaseFilter>* filter) {
  if (!modulePath.empty()) return CreateFromModule(modulePath, filter);
  const HRESULT result = CoCreateInstance(CLSID_DvPushSourceFilter, nullptr, CLSCTX_INPROC_SERVER,
                                          IID_IBaseFilter, filter->PutVoid());
  // Told apart from other failures because the user can cure it, by registering the module or
  // naming its file.
  if (result == REGDB_E_CLASSNOTREG) {
    return CaptureStatus::Failure(
        ExitCode::kCaptureFailed,
        "the DV push source filter is not registered: run regsvr32 Marrowtine.ax, or name the "
        "module with --module PATH");
  }
  if (FAILED(result)) {
    return CaptureStatus::FromHresult(ExitCode::kCaptureFailed,
                                      "the DV push source filter cannot be created", result);
  }
  return CaptureStatus::Ok();
}

CaptureStatus FilterLoader::CreateFromModule(const std::wstring& modulePath,
                                             ComPtr<IBaseFilter>* filter) {
  const std::string name = "module " + Utf8(modulePath);
  // Loaded once and kept for the destructor; a failed load leaves `module` null, so a later call
  // tries again.
  if (module == nullptr) {
    module = LoadLibraryW(modulePath.c_str());
    if (module == nullptr) {
      return CaptureStatus::FromHresult(ExitCode::kCaptureFailed, name + ": cannot be loaded",
                                        HRESULT_FROM_WIN32(GetLastError()));
    }
  }
  const auto getClassObject = Export<GetClassObjectEntry>(module, "DllGetClassObject");
  if (getClassObject == nullptr) {
    return CaptureStatus::Failure(ExitCode::kCaptureFailed,
                                  name + ": has no DllGetClassObject entry point");
  }
  // Held for this call only: its reference is released on every return path, so it does not keep
  // the module busy when the destructor asks to unload.
  ComPtr<IClassFactory> factory;
  HRESULT result = getClassObject(CLSID_DvPushSourceFilter, IID_IClassFactory, factory.PutVoid());
  if (FAILED(result)) {
    return CaptureStatus::FromHresult(ExitCode::kCaptureFailed,
                                      name + ": does not serve the DV push source filter", result);
  }
  result = factory->CreateInstance(nullptr, IID_IBaseFilter, filter->PutVoid());
  if (FAILED(result)) {
    return CaptureStatus::FromHresult(ExitCode::kCaptureFailed,
                                      name + ": the filter cannot be created", result);
  }
  return CaptureStatus::Ok();
}
