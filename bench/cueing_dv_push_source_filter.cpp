/*
 * Supplies a DV source variant whose GetState bypasses DvPushSourceFilter's answer, and the
 * function that creates it.
 */
#include "bench/cueing_dv_push_source_filter.h"

#include <new>

HRESULT STDMETHODCALLTYPE CueingDvPushSourceFilter::GetState(DWORD timeoutMilliseconds,
                                                             FILTER_STATE* state) {
  return FilterBase::GetState(timeoutMilliseconds, state);
}

InnerUnknown* CreateCueingDvPushSourceFilter(IUnknown* controllingObject, HRESULT* result) {
  auto* filter = new (std::nothrow) CueingDvPushSourceFilter(controllingObject, result);
  // Out of memory yields null, with the code stored only if result was given.
  if (filter == nullptr) {
    if (result != nullptr) *result = E_OUTOFMEMORY;
    return nullptr;
  }
  return filter;
}
