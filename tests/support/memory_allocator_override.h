#pragma once

#include <atomic>
#include <functional>

#include "framework/com_object.h"
#include "framework/com_ptr.h"

// Stands in for the platform's memory allocator class (CLSID_MemoryAllocator) in this process
// while it lives: a class object registered with CoRegisterClassObject, which CoCreateInstance
// of that class in this apartment reaches before the platform's own. It either fails every
// creation with a chosen result, or creates the platform's allocator through the platform's
// class factory (fetched before the registration) and lets the test wrap it. Create it, and
// destroy it, on the thread of the test; the registration is revoked on destruction.
class MemoryAllocatorOverride : public OwnedComObject<MemoryAllocatorOverride, IClassFactory> {
 public:
  // Receives each platform allocator created and returns the allocator handed out (the same
  // one, or a wrapper around it). Runs on the thread that called CoCreateInstance.
  using Wrap = std::function<ComPtr<IMemAllocator>(IMemAllocator* platformAllocator)>;

  // Lives on the test's stack; COM's references do not own it.
  MemoryAllocatorOverride();
  ~MemoryAllocatorOverride() override;

  // S_OK when the class object is registered.
  HRESULT RegistrationResult() const { return registered; }
  // Every creation fails with result from now on (S_OK: creations work again).
  void FailCreation(HRESULT result) { creationResult = result; }
  // Set before the first creation.
  void SetWrap(Wrap wrapper) { wrap = std::move(wrapper); }
  // Creations asked for, the failed ones included.
  LONG Creations() const { return creations; }

  HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID iid, void** out) override;
  HRESULT STDMETHODCALLTYPE LockServer(BOOL lock) override;

 private:
  ComPtr<IClassFactory> platformFactory;
  HRESULT registered = E_UNEXPECTED;
  DWORD cookie = 0;
  std::atomic<HRESULT> creationResult{S_OK};
  Wrap wrap;  // set before use
  std::atomic<LONG> creations{0};
};
