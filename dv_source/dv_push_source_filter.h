#pragma once

// The platform header first, so that the partner header sees the project's platform settings.
#include "dv_source/dv_push_source_control.h"
#include "framework/filter_base.h"

class DvPushSourcePin;

// Static data of the filter class, used by the module's factory table and registration.
extern const WCHAR dvPushSourceDisplayName[];  // "Velmorant DV PushSource Filter"
extern const WCHAR dvPushSourcePinName[];      // "Output"
extern const FilterSetupRecord dvPushSourceSetupRecord;

// The factory's create function: the new filter's inner IUnknown, or null with E_OUTOFMEMORY.
// *result holds the construction result; on failure the caller destroys the object.
InnerUnknown* CreateDvPushSourceFilter(IUnknown* controllingObject, HRESULT* result);

// The live DV push source: a filter with one DvPushSourcePin, driven by a partner component
// through IDvPushSourceControl and the push entry.
class DvPushSourceFilter : public FilterBase, public IDvPushSourceControl {
 public:
  DvPushSourceFilter(IUnknown* controllingObject, HRESULT* result) noexcept;
  ~DvPushSourceFilter() override;

  HRESULT STDMETHODCALLTYPE InnerQueryInterface(REFIID iid, void** out) override;

  MARROWTINE_FORWARDING_UNKNOWN

  // Any thread, no lock: FilterBase's answer, except VFW_S_CANT_CUE while paused. A live source
  // has no data to cue; without this a graph waits for a first sample on every paused branch,
  // and one whose live source stays silent never reaches the running state.
  HRESULT STDMETHODCALLTYPE GetState(DWORD timeoutMilliseconds, FILTER_STATE* state) override;

  // IDvPushSourceControl, partner threads.
  HRESULT STDMETHODCALLTYPE GetPushCallback(PushSampleCallback* callback, void** context) override;
  HRESULT STDMETHODCALLTYPE SetOutputMediaType(const AM_MEDIA_TYPE* type) override;
  HRESULT STDMETHODCALLTYPE SetVideoStandard(LONG standard) override;
  HRESULT STDMETHODCALLTYPE SetOutputEnabled(LONG enabled) override;
  LONG STDMETHODCALLTYPE GetOutputEnabled() override;

  DvPushSourcePin* OutputPin() const { return outputPin; }

 private:
  DvPushSourcePin* outputPin;  // owned; set by the constructor, cleared only by the destructor
};

// The push entry handed to the partner (see PushSampleCallback).
LONG STDMETHODCALLTYPE PushSampleEntry(IMediaSample* sample, void* context);
