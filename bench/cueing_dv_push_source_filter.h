#pragma once

#include "dv_source/dv_push_source_filter.h"

// The DV push source with the answer of a filter that can cue: paused, it reports State_Paused
// with S_OK where the real filter says VFW_S_CANT_CUE. Only the benchmark builds it, to show
// what that answer changes in the start of a clocked run; the module never serves it.
class CueingDvPushSourceFilter : public DvPushSourceFilter {
 public:
  using DvPushSourceFilter::DvPushSourceFilter;

  // Any thread, no lock: FilterBase's answer in every state.
  HRESULT STDMETHODCALLTYPE GetState(DWORD timeoutMilliseconds, FILTER_STATE* state) override;
};

// Made the way the module's factory makes the real one.
InnerUnknown* CreateCueingDvPushSourceFilter(IUnknown* controllingObject, HRESULT* result);
