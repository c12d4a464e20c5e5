/*
 * Walks a pin's offered types by index: the pin's TypeAt fills a record, whose contents move into
 * a task-memory block for the caller. The type list version noted at creation is compared again by
 * Next, Clone and any non-zero Skip. Once it differs they fail, until Reset notes the current
 * version and starts over at position 0.
 */
#include "framework/media_type_enumerator.h"

#include <new>

#include "framework/hand_out_interface.h"
#include "framework/media_type_record.h"
#include "framework/output_pin_base.h"

MediaTypeEnumerator::MediaTypeEnumerator(OutputPinBase* pin,
                                         const MediaTypeEnumerator* source) noexcept
    : position(source != nullptr ? source->position : 0),
      pin(pin),
      knownVersion(source != nullptr ? source->knownVersion : 0),
      referenceCount(1) {
  // Counts on the pin's filter, which keeps the pin usable until the destructor gives the
  // reference back.
  pin->AsPin()->AddRef();
  // A clone keeps its source's version instead, so both go out of sync at the same change.
  if (source == nullptr) knownVersion = pin->TypeListVersion();
}

MediaTypeEnumerator::~MediaTypeEnumerator() { pin->AsPin()->Release(); }

bool MediaTypeEnumerator::InSync() const { return pin->TypeListVersion() == knownVersion; }

HRESULT STDMETHODCALLTYPE MediaTypeEnumerator::QueryInterface(REFIID iid, void** out) {
  if (out == nullptr) return E_POINTER;
  if (IsEqualIID(iid, IID_IEnumMediaTypes) || IsEqualIID(iid, IID_IUnknown))
    return HandOutInterface(static_cast<IEnumMediaTypes*>(this), out);
  *out = nullptr;
  return E_NOINTERFACE;
}

ULONG STDMETHODCALLTYPE MediaTypeEnumerator::AddRef() {
  return static_cast<ULONG>(InterlockedIncrement(&referenceCount));
}

ULONG STDMETHODCALLTYPE MediaTypeEnumerator::Release() {
  // Kept in a local because the object may be deleted before the return.
  const LONG remaining = InterlockedDecrement(&referenceCount);
  if (remaining == 0) delete this;
  return static_cast<ULONG>(remaining);
}

HRESULT STDMETHODCALLTYPE MediaTypeEnumerator::Next(ULONG wanted, AM_MEDIA_TYPE** types,
                                                    ULONG* fetched) {
  if (types == nullptr) return E_POINTER;
  if (!InSync()) return VFW_E_ENUM_OUT_OF_SYNC;
  if (fetched != nullptr) {
    *fetched = 0;
  } else if (wanted > 1) {
    // Without a count the caller could not tell how many of several blocks it received.
    return E_INVALIDARG;
  }

  ULONG handedOut = 0;
  ULONG remaining = wanted;
  // With three types and position 1, a request for 4 hands out two, returns S_FALSE and leaves
  // position at 4.
  while (remaining != 0) {
    MediaTypeRecord record;
    // The position moves on for every type asked for, so a type that could not be handed out
    // is passed over rather than asked for again and again.
    const LONG taken = position++;
    if (pin->TypeAt(taken, &record) != S_OK) break;

    AM_MEDIA_TYPE* block = static_cast<AM_MEDIA_TYPE*>(CoTaskMemAlloc(sizeof(AM_MEDIA_TYPE)));
    types[handedOut] = block;
    // Blocks stored earlier in this call remain the caller's and are still counted in fetched.
    if (block == nullptr) break;

    // The block takes over the record's format block and pUnk reference; nothing is copied.
    *block = static_cast<const AM_MEDIA_TYPE&>(record);
    // Emptying the record keeps its destructor from freeing what the block now owns.
    record.pUnk = nullptr;
    record.cbFormat = 0;
    record.pbFormat = nullptr;

    ++handedOut;
    --remaining;
  }
  if (fetched != nullptr) *fetched = handedOut;
  return remaining == 0 ? S_OK : S_FALSE;
}

HRESULT STDMETHODCALLTYPE MediaTypeEnumerator::Skip(ULONG count) {
  if (count == 0) return S_OK;
  if (!InSync()) return VFW_E_ENUM_OUT_OF_SYNC;
  // Wraps rather than overflows for absurd counts; a negative position then holds no type.
  position = static_cast<LONG>(static_cast<ULONG>(position) + count);
  MediaTypeRecord record;
  // Probes the last type skipped: with three types, Skip(3) from 0 finds index 2 and gives S_OK,
  // Skip(4) gives S_FALSE.
  const HRESULT found = pin->TypeAt(static_cast<LONG>(static_cast<ULONG>(position) - 1), &record);
  return found == S_OK ? S_OK : S_FALSE;
}

HRESULT STDMETHODCALLTYPE MediaTypeEnumerator::Reset() {
  position = 0;
  knownVersion = pin->TypeListVersion();
  return S_OK;
}

HRESULT STDMETHODCALLTYPE MediaTypeEnumerator::Clone(IEnumMediaTypes** clone) {
  if (clone == nullptr) return E_POINTER;
  *clone = nullptr;
  if (!InSync()) return VFW_E_ENUM_OUT_OF_SYNC;
  *clone = new (std::nothrow) MediaTypeEnumerator(pin, this);
  return *clone != nullptr ? S_OK : E_OUTOFMEMORY;
}
