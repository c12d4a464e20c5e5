#pragma once

#include "dv_source/dv_push_source_control.h"
#include "framework/com_ptr.h"
#include "framework/inner_unknown.h"
#include "platform/platform.h"

// A DV push source as a partner holds it: the filter, its control interface and its push entry.
struct PushSource {
  ComPtr<IBaseFilter> filter;
  ComPtr<IDvPushSourceControl> control;
  PushSampleCallback push = nullptr;
  void* context = nullptr;

  // The module's create function, or one of the same form for a variant of the filter.
  using CreateFunction = InnerUnknown* (*)(IUnknown* controllingObject, HRESULT* result);

  // Makes the filter with the module's create function (as its class factory does), offers
  // `type` and fetches the push entry. On failure: the result, with *failedStep naming the step.
  HRESULT Create(const AM_MEDIA_TYPE* type, const char** failedStep,
                 CreateFunction create = nullptr);
  LONG Push(IMediaSample* sample) const { return push(sample, context); }
};
