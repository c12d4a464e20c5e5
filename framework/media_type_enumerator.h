#pragma once

#include "platform/platform.h"

class OutputPinBase;

// IEnumMediaTypes over a pin's offered types (OutputPinBase::TypeAt). Each type goes out as a
// new task-memory block that the receiver owns. Holds a reference on the pin, and so on its
// filter; not counted in liveObjectCount. One enumerator is used by one thread at a time.
class MediaTypeEnumerator : public IEnumMediaTypes {
 public:
  // Creation by EnumMediaTypes (source null) or by Clone (source given). Count starts at 1.
  MediaTypeEnumerator(OutputPinBase* pin, const MediaTypeEnumerator* source) noexcept;
  virtual ~MediaTypeEnumerator();

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override;
  ULONG STDMETHODCALLTYPE AddRef() override;
  ULONG STDMETHODCALLTYPE Release() override;
  HRESULT STDMETHODCALLTYPE Next(ULONG wanted, AM_MEDIA_TYPE** types, ULONG* fetched) override;
  HRESULT STDMETHODCALLTYPE Skip(ULONG count) override;
  HRESULT STDMETHODCALLTYPE Reset() override;
  HRESULT STDMETHODCALLTYPE Clone(IEnumMediaTypes** clone) override;

 private:
  bool InSync() const;

  LONG position;                 // used by one thread at a time
  OutputPinBase* const pin;      // one reference held through its IPin
  LONG knownVersion;             // used by one thread at a time
  volatile LONG referenceCount;  // interlocked only
};
