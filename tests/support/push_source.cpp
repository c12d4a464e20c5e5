/*
 * Makes a DV push source ready for a test: creates the filter, gets its control interface, sets
 * the output type and fetches the push callback with its context. The first step that fails ends
 * the sequence and is named in *failedStep, which is left alone on success.
 */
#include "tests/support/push_source.h"

#include "dv_source/dv_push_source_filter.h"

HRESULT PushSource::Create(const AM_MEDIA_TYPE* type, const char** failedStep,
                           CreateFunction create) {
  auto fail = [failedStep](const char* step, HRESULT result) {
    *failedStep = step;
    // Keeps a failed step from reporting success: a factory that returns null but leaves created
    // at S_OK gives E_FAIL.
    return FAILED(result) ? result : E_FAIL;
  };
  HRESULT created = S_OK;
  // A null create selects the real filter's factory; a test can pass another one.
  InnerUnknown* inner = (create != nullptr ? create : CreateDvPushSourceFilter)(nullptr, &created);
  if (inner == nullptr || FAILED(created)) {
    if (inner != nullptr) {  // the factory's way of destroying a half-made object
      inner->InnerAddRef();
      inner->InnerRelease();
    }
    return fail("create the DV push source", created);
  }
  HRESULT result = inner->InnerQueryInterface(IID_IBaseFilter, filter.PutVoid());
  if (FAILED(result)) return fail("query IBaseFilter", result);
  result = filter->QueryInterface(IID_IDvPushSourceControl, control.PutVoid());
  if (FAILED(result)) return fail("query IDvPushSourceControl", result);
  result = control->SetOutputMediaType(type);
  if (FAILED(result)) return fail("SetOutputMediaType", result);
  result = control->GetPushCallback(&push, &context);
  if (FAILED(result)) return fail("GetPushCallback", result);
  return S_OK;
}
