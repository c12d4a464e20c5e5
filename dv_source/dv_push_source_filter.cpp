#include "dv_source/dv_push_source_filter.h"

#include <new>

#include "dv_source/dv_push_source_pin.h"
#include "framework/hand_out_interface.h"

const WCHAR dvPushSourceDisplayName[] = L"Velmorant DV PushSource Filter";
const WCHAR dvPushSourcePinName[] = L"Output";

namespace {

constexpr DWORD dvPushSourceMerit = 0x00200000;  // MERIT_DO_NOT_USE: partners create it by CLSID

constexpr REFERENCE_TIME ntscFrameDuration = 333333;
constexpr REFERENCE_TIME palFrameDuration = 400000;

// The registration announces video of any subtype; the type actually offered is chosen at run
// time by the partner.
const REGPINTYPES dvPushSourcePinTypes[] = {
    {&MEDIATYPE_Video, &GUID_NULL},
};

const REGFILTERPINS dvPushSourcePins[] = {
    {
        const_cast<LPWSTR>(
            dvPushSourcePinName),  // the platform's field is not const; never written
        FALSE,                     // bRendered
        TRUE,                      // bOutput
        FALSE,                     // bZero
        FALSE,                     // bMany
        &GUID_NULL,                // clsConnectsToFilter
        nullptr,                   // strConnectsToPin
        1,
        dvPushSourcePinTypes,
    },
};

}  // namespace

const FilterSetupRecord dvPushSourceSetupRecord = {
    &CLSID_DvPushSourceFilter, dvPushSourceDisplayName, dvPushSourceMerit, 1, dvPushSourcePins,
};

InnerUnknown* CreateDvPushSourceFilter(IUnknown* controllingObject, HRESULT* result) {
  auto* filter = new (std::nothrow) DvPushSourceFilter(controllingObject, result);
  if (filter == nullptr) {
    if (result != nullptr) *result = E_OUTOFMEMORY;
    return nullptr;
  }
  return filter;
}

DvPushSourceFilter::DvPushSourceFilter(IUnknown* controllingObject, HRESULT* result) noexcept
    : FilterBase(controllingObject, CLSID_DvPushSourceFilter), outputPin(nullptr) {
  HRESULT pinResult = S_OK;
  outputPin = new (std::nothrow) DvPushSourcePin(&pinResult, this);
  if (outputPin == nullptr) pinResult = E_OUTOFMEMORY;
  if (result != nullptr) *result = pinResult;
}

DvPushSourceFilter::~DvPushSourceFilter() {
  // The pin leaves the pin list itself, so FilterBase's destruction finds none.
  delete outputPin;
  outputPin = nullptr;
}

HRESULT STDMETHODCALLTYPE DvPushSourceFilter::InnerQueryInterface(REFIID iid, void** out) {
  if (out == nullptr) return E_POINTER;
  if (IsEqualIID(iid, IID_IDvPushSourceControl)) {
    return HandOutInterface(static_cast<IDvPushSourceControl*>(this), out);
  }
  return FilterBase::InnerQueryInterface(iid, out);
}

HRESULT STDMETHODCALLTYPE DvPushSourceFilter::GetState(DWORD timeoutMilliseconds,
                                                       FILTER_STATE* state) {
  const HRESULT result = FilterBase::GetState(timeoutMilliseconds, state);
  if (result == S_OK && *state == State_Paused) return VFW_S_CANT_CUE;
  return result;
}

HRESULT STDMETHODCALLTYPE DvPushSourceFilter::GetPushCallback(PushSampleCallback* callback,
                                                              void** context) {
  if (callback == nullptr) return E_POINTER;
  *callback = &PushSampleEntry;
  if (context == nullptr) return S_FALSE;
  // No reference for the context: the partner holds the filter while it pushes.
  *context = static_cast<InnerUnknown*>(this);
  return S_OK;
}

HRESULT STDMETHODCALLTYPE DvPushSourceFilter::SetOutputMediaType(const AM_MEDIA_TYPE* type) {
  if (type == nullptr) return E_POINTER;
  return outputPin->SelectOfferedType(type);
}

HRESULT STDMETHODCALLTYPE DvPushSourceFilter::SetVideoStandard(LONG standard) {
  switch (standard) {
    case DvVideoStandardNtsc:
      outputPin->SetFrameDuration(ntscFrameDuration);
      return S_OK;
    case DvVideoStandardPal:
      outputPin->SetFrameDuration(palFrameDuration);
      return S_OK;
    default:
      return E_INVALIDARG;
  }
}

HRESULT STDMETHODCALLTYPE DvPushSourceFilter::SetOutputEnabled(LONG enabled) {
  return outputPin->SetOutputEnabled(enabled);
}

LONG STDMETHODCALLTYPE DvPushSourceFilter::GetOutputEnabled() {
  return outputPin->IsOutputEnabled();
}

LONG STDMETHODCALLTYPE PushSampleEntry(IMediaSample* sample, void* context) {
  if (sample == nullptr || context == nullptr) return E_POINTER;
  // The context is the filter's inner IUnknown as GetPushCallback handed it out. Only the slot
  // lock is taken below, never filterLock, so a push never waits for a state change.
  auto* filter = static_cast<DvPushSourceFilter*>(static_cast<InnerUnknown*>(context));
  return SUCCEEDED(filter->OutputPin()->PushFrame(sample)) ? 1 : 0;
}
