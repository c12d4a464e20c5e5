#pragma once

#include <atomic>

#include "platform/platform.h"

// How a COM object ends when its last reference goes.
enum class ComLifetime {
  // On the heap and handed to COM: starts with its creator's one reference and deletes itself
  // when the count reaches zero.
  kDeleteAtZero,
  // Owned by someone else (a test's stack, a member, a std::unique_ptr): starts at zero
  // references and is never deleted by Release; the owner destroys it once nobody uses it.
  kOwned,
};

// IUnknown for a plain (not aggregatable) COM object: QueryInterface for IUnknown and each of
// Interfaces (found by __uuidof), one thread-safe reference count, and the lifetime. Derived
// implements only the methods of its interfaces. IUnknown is the first interface's table, so
// every query for IUnknown gives the same pointer. Use it through ComObject or OwnedComObject
// below. The lifetime is a template argument, not a run-time flag, so that an owned object has
// no delete in it (the compiler rightly objects to one reachable on a stack object).
//
// A derived class that must refuse a listed interface at times (a test double's quirk) defines
// a public `bool OffersInterface(REFIID iid)`: it is called for each query that matches a
// listed interface other than IUnknown, on the querying thread, and false answers
// E_NOINTERFACE.
template <ComLifetime lifetime, class Derived, class... Interfaces>
class ComObjectBase : public Interfaces... {
  static_assert(sizeof...(Interfaces) > 0, "a COM object implements at least one interface");

 public:
  ComObjectBase(const ComObjectBase&) = delete;
  ComObjectBase& operator=(const ComObjectBase&) = delete;

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) noexcept override {
    if (out == nullptr) return E_POINTER;
    *out = nullptr;
    if (IsEqualIID(iid, IID_IUnknown)) {
      *out = Identity<Interfaces...>();
    } else {
      (void)(Find<Interfaces>(iid, out) || ...);  // stops at the first listed match
    }
    if (*out == nullptr) return E_NOINTERFACE;
    AddRef();
    return S_OK;
  }

  ULONG STDMETHODCALLTYPE AddRef() noexcept override { return ++references; }

  ULONG STDMETHODCALLTYPE Release() noexcept override {
    const ULONG left = --references;
    if constexpr (lifetime == ComLifetime::kDeleteAtZero) {
      if (left == 0) {
        // Reads 1 while the destructor runs, so an AddRef/Release pair made from inside it
        // cannot delete the object a second time.
        references = 1;
        delete this;
      }
    }
    return left;
  }

  // The current count, for tests; an over-released object reads negative.
  LONG ReferenceCount() const noexcept { return static_cast<LONG>(references.load()); }

  // Default: every listed interface is offered.
  bool OffersInterface(REFIID) noexcept { return true; }

 protected:
  ComObjectBase() noexcept = default;
  // Virtual so that Release deletes the whole object, whatever access Derived gives its own
  // destructor.
  virtual ~ComObjectBase() = default;

 private:
  template <class First, class... Rest>
  IUnknown* Identity() noexcept {
    return static_cast<First*>(this);
  }

  // True when iid names Interface; then *out is that interface, unless the derived class
  // refuses it.
  template <class Interface>
  bool Find(REFIID iid, void** out) noexcept {
    if (!IsEqualIID(iid, __uuidof(Interface))) return false;
    if (static_cast<Derived*>(this)->OffersInterface(iid)) *out = static_cast<Interface*>(this);
    return true;
  }

  std::atomic<ULONG> references{lifetime == ComLifetime::kDeleteAtZero ? 1 : 0};
};

// A heap object handed to COM: created with one reference, deleted when the last one goes.
template <class Derived, class... Interfaces>
using ComObject = ComObjectBase<ComLifetime::kDeleteAtZero, Derived, Interfaces...>;

// An object its owner destroys (a test's stack object, a member): Release never deletes it.
template <class Derived, class... Interfaces>
using OwnedComObject = ComObjectBase<ComLifetime::kOwned, Derived, Interfaces...>;
