#pragma once

#include "framework/filter_base.h"
#include "tests/support/scripted_pin.h"

// {5B0E7A52-3C1D-4E8F-9A26-7D4B1C9E0F31}: the class id a scripted filter reports.
inline constexpr CLSID kScriptedFilterClassId = {
    0x5B0E7A52, 0x3C1D, 0x4E8F, {0x9A, 0x26, 0x7D, 0x4B, 0x1C, 0x9E, 0x0F, 0x31}};

// A FilterBase for tests of the filter and the pin enumerator. Its pin-list version can be
// changed (the real filter's never changes) and one position can be made to yield no pin, so
// the enumerator's out-of-sync paths can be walked; Pause through the filter's table is recorded
// as "filter.Pause". Created with a reference count of 0 like every aggregatable object: take
// the first reference through AsBaseFilter. Used on the test's control thread.
class ScriptedFilter : public FilterBase {
 public:
  explicit ScriptedFilter(CallRecorder* calls = nullptr,
                          IUnknown* controllingObject = nullptr) noexcept;

  LONG PinListVersion() override;
  OutputPinBase* PinAt(LONG index) override;
  HRESULT STDMETHODCALLTYPE Pause() override;

  // Replaces the version PinListVersion reports (the base's until first called).
  void SetPinListVersion(LONG version);
  // PinAt(index) then yields null; -1 shows every pin again.
  void HidePinAt(LONG index) { hiddenIndex = index; }
  // The filter's own reference count (its inner IUnknown's).
  LONG References() const { return ReferenceCount(); }

 private:
  CallRecorder* const calls;  // may be null
  bool versionScripted = false;
  LONG scriptedVersion = 0;
  LONG hiddenIndex = -1;
};
