#pragma once

#include <string>

#include "framework/com_ptr.h"
#include "tools/dvcapture/capture_status.h"

// Creates the DV push source filter: through COM by its CLSID when the module is registered, or
// straight from a module file through its exported DllGetClassObject, without registration.
//
// A module loaded from a file stays loaded while the loader lives; every object created from it
// must be released before the loader goes. The loader frees the module only when the module
// says it can be unloaded.
class FilterLoader {
 public:
  FilterLoader() = default;
  ~FilterLoader();
  FilterLoader(const FilterLoader&) = delete;
  FilterLoader& operator=(const FilterLoader&) = delete;

  // Empty `modulePath`: CoCreateInstance. Fails with kCaptureFailed and a message that says
  // what to do (register the module, or fix the path).
  CaptureStatus CreateFilter(const std::wstring& modulePath, ComPtr<IBaseFilter>* filter);

 private:
  CaptureStatus CreateFromModule(const std::wstring& modulePath, ComPtr<IBaseFilter>* filter);

  HMODULE module = nullptr;  // the module loaded from a file, if any
};
