#pragma once

#include "framework/counted_object.h"
#include "module/factory_template.h"

// The class object that DllGetClassObject hands out: creates objects of one FactoryTemplate
// entry and holds the server lock. Its table is exactly IClassFactory's (no virtual destructor,
// hence final). Counts in liveObjectCount while it lives, so an existing factory keeps the
// module loaded.
//
// Any thread may call any method at any time (threading model "Both"); the counts change only
// by interlocked operations, and factoryTemplate never changes.
class ClassFactory final : public IClassFactory, public CountedObject {
 public:
  explicit ClassFactory(const FactoryTemplate* factoryTemplate) noexcept;
  ~ClassFactory() = default;

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override;
  ULONG STDMETHODCALLTYPE AddRef() override;
  ULONG STDMETHODCALLTYPE Release() override;
  HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* controllingObject, REFIID iid,
                                           void** out) override;
  HRESULT STDMETHODCALLTYPE LockServer(BOOL lock) override;

 private:
  const FactoryTemplate* const factoryTemplate;  // not owned; static table entry, never changes
  volatile LONG referenceCount;                  // interlocked only
};
