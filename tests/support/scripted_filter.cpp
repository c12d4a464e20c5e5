/*
 * Overrides a few FilterBase methods to script the pin list and record Pause, passing everything
 * else to the base.
 */
#include "tests/support/scripted_filter.h"

ScriptedFilter::ScriptedFilter(CallRecorder* calls, IUnknown* controllingObject) noexcept
    : FilterBase(controllingObject, kScriptedFilterClassId), calls(calls) {}

LONG ScriptedFilter::PinListVersion() {
  // A separate flag decides, not a special value, so any version, 0 included, can be scripted.
  return versionScripted ? scriptedVersion : FilterBase::PinListVersion();
}

OutputPinBase* ScriptedFilter::PinAt(LONG index) {
  if (index == hiddenIndex) return nullptr;
  return FilterBase::PinAt(index);
}

HRESULT STDMETHODCALLTYPE ScriptedFilter::Pause() {
  if (calls != nullptr) calls->Record("filter.Pause");
  return FilterBase::Pause();
}

void ScriptedFilter::SetPinListVersion(LONG version) {
  versionScripted = true;
  scriptedVersion = version;
}
