#pragma once

#include "framework/pointer_list.h"
#include "platform/platform.h"

class FilterBase;

// IEnumPins over a FilterBase's pins. Remembers which pins it handed out, so that after the pin
// set changed it starts over without handing out a pin twice. Holds a reference on the filter;
// not counted in liveObjectCount. One enumerator is used by one thread at a time.
class PinEnumerator : public IEnumPins {
 public:
  // Creation by EnumPins (source null) or by Clone (source given). Count starts at 1.
  PinEnumerator(FilterBase* filter, const PinEnumerator* source) noexcept;
  virtual ~PinEnumerator();

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override;
  ULONG STDMETHODCALLTYPE AddRef() override;
  ULONG STDMETHODCALLTYPE Release() override;
  HRESULT STDMETHODCALLTYPE Next(ULONG wanted, IPin** pins, ULONG* fetched) override;
  HRESULT STDMETHODCALLTYPE Skip(ULONG count) override;
  HRESULT STDMETHODCALLTYPE Reset() override;
  HRESULT STDMETHODCALLTYPE Clone(IEnumPins** clone) override;

 private:
  void Refresh();

  LONG position;                 // used by one thread at a time
  LONG knownPinCount;            // used by one thread at a time
  FilterBase* const filter;      // one reference held through its IBaseFilter
  LONG knownVersion;             // used by one thread at a time
  volatile LONG referenceCount;  // interlocked only
  PointerList handedOut;         // pins handed out since creation or Reset
};
