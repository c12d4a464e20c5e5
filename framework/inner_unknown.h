#pragma once

#include "platform/platform.h"

// The non-forwarding IUnknown of an aggregatable object. Its three entries sit in the slots of
// IUnknown's, so a pointer to it is a usable IUnknown pointer (see AsUnknown).
struct InnerUnknown {
  virtual HRESULT STDMETHODCALLTYPE InnerQueryInterface(REFIID iid, void** out) = 0;
  virtual ULONG STDMETHODCALLTYPE InnerAddRef() = 0;
  virtual ULONG STDMETHODCALLTYPE InnerRelease() = 0;

  IUnknown* AsUnknown() noexcept { return reinterpret_cast<IUnknown*>(this); }
};
