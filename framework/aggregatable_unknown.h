#pragma once

#include "framework/counted_object.h"
#include "framework/inner_unknown.h"

// A COM object that can be aggregated: it owns the inner IUnknown with the reference count,
// and every public interface forwards its IUnknown methods to outerUnknown, which is the
// aggregating object or, when there is none, this object's own inner IUnknown.
class AggregatableUnknown : public InnerUnknown, public CountedObject {
 public:
  explicit AggregatableUnknown(IUnknown* controllingObject) noexcept;
  virtual ~AggregatableUnknown() = default;

  // Any thread. Derived versions answer their own IIDs and pass the rest here.
  HRESULT STDMETHODCALLTYPE InnerQueryInterface(REFIID iid, void** out) override;
  ULONG STDMETHODCALLTYPE InnerAddRef() override;
  ULONG STDMETHODCALLTYPE InnerRelease() override;

  IUnknown* OuterUnknown() const noexcept { return outerUnknown; }
  IUnknown* InnerIUnknown() noexcept { return AsUnknown(); }

 protected:
  LONG ReferenceCount() const noexcept { return referenceCount; }

 private:
  IUnknown* const outerUnknown;  // no reference held; never changes after construction
  // Changed by interlocked operations (and set to 1 once, by the last release); read plainly
  // for the values AddRef and Release return, which COM leaves informational.
  volatile LONG referenceCount;
};

// The three IUnknown entries of a public interface: each goes straight to the controlling
// object. Put it in every class that inherits a new COM interface.
#define MARROWTINE_FORWARDING_UNKNOWN                                            \
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {    \
    return OuterUnknown()->QueryInterface(iid, out);                             \
  }                                                                              \
  ULONG STDMETHODCALLTYPE AddRef() override { return OuterUnknown()->AddRef(); } \
  ULONG STDMETHODCALLTYPE Release() override { return OuterUnknown()->Release(); }
