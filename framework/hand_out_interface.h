#pragma once

#include "platform/platform.h"

// The one way an interface leaves an object: stored in the caller's out-parameter with one
// reference added through the interface's own table (so a public interface counts on the
// controlling object).
template <class Interface>
HRESULT HandOutInterface(Interface* pointer, void** out) noexcept {
  if (out == nullptr) return E_POINTER;
  *out = pointer;
  pointer->AddRef();
  return S_OK;
}
