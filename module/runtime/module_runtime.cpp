// The little of the C++ runtime that the module's code needs, so that the module links without
// libstdc++ and libsupc++. Statically linked, those leave something behind on every
// LoadLibrary/FreeLibrary: the exception-handling emergency pool (malloc'ed when the module
// loads, never freed: about 18 KiB in the 32-bit build, 72 KiB in the 64-bit one) and, in the
// 32-bit build, the emulated thread-local storage of the exception globals (one TLS index per
// load that no unload gives back). A COM host frees idle modules and loads them again, so those
// add up until the host dies. The module is built without exceptions and RTTI; it allocates only
// through the nothrow forms below, and any other form fails to link rather than creep back in.
//
// Built only into Marrowtine.ax: the tests link the same code with the full runtime.
#include <new>

#include "platform/platform.h"

namespace std {
const nothrow_t nothrow{};
}  // namespace std

namespace {

void* Allocate(size_t size) noexcept {
  return HeapAlloc(GetProcessHeap(), 0, size == 0 ? 1 : size);
}

void Free(void* block) noexcept {
  if (block != nullptr) HeapFree(GetProcessHeap(), 0, block);
}

}  // namespace

void* operator new(size_t size, const std::nothrow_t&) noexcept { return Allocate(size); }
void* operator new[](size_t size, const std::nothrow_t&) noexcept { return Allocate(size); }
void operator delete(void* block) noexcept { Free(block); }
void operator delete[](void* block) noexcept { Free(block); }
void operator delete(void* block, size_t) noexcept { Free(block); }
void operator delete[](void* block, size_t) noexcept { Free(block); }
void operator delete(void* block, const std::nothrow_t&) noexcept { Free(block); }
void operator delete[](void* block, const std::nothrow_t&) noexcept { Free(block); }

// A pure virtual call, or an array length whose byte size overflows: both are faults of the
// module's own code, which cannot throw; end the process where it happened.
extern "C" void __cxa_pure_virtual() { __builtin_trap(); }
extern "C" void __cxa_throw_bad_array_new_length() { __builtin_trap(); }
