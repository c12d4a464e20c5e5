#include "framework/pin_enumerator.h"

#include <new>

#include "framework/filter_base.h"
#include "framework/hand_out_interface.h"
#include "framework/output_pin_base.h"

PinEnumerator::PinEnumerator(FilterBase* filter, const PinEnumerator* source) noexcept
    : position(0), knownPinCount(0), filter(filter), knownVersion(0), referenceCount(1) {
  // The enumerator keeps the filter (and so the module) alive while it exists.
  filter->AsBaseFilter()->AddRef();
  if (source == nullptr) {
    knownVersion = filter->PinListVersion();
    knownPinCount = filter->PinCount();
    return;
  }
  position = source->position;
  knownPinCount = source->knownPinCount;
  knownVersion = source->knownVersion;
  // Without memory the clone remembers fewer pins; that is not worth failing Clone for.
  handedOut.AppendAll(source->handedOut);
}

PinEnumerator::~PinEnumerator() { filter->AsBaseFilter()->Release(); }

HRESULT STDMETHODCALLTYPE PinEnumerator::QueryInterface(REFIID iid, void** out) {
  if (out == nullptr) return E_POINTER;
  if (IsEqualIID(iid, IID_IEnumPins) || IsEqualIID(iid, IID_IUnknown)) {
    return HandOutInterface(static_cast<IEnumPins*>(this), out);
  }
  *out = nullptr;
  return E_NOINTERFACE;
}

ULONG STDMETHODCALLTYPE PinEnumerator::AddRef() {
  return static_cast<ULONG>(InterlockedIncrement(&referenceCount));
}

ULONG STDMETHODCALLTYPE PinEnumerator::Release() {
  const LONG remaining = InterlockedDecrement(&referenceCount);
  if (remaining == 0) delete this;
  return static_cast<ULONG>(remaining);
}

HRESULT STDMETHODCALLTYPE PinEnumerator::Next(ULONG wanted, IPin** pins, ULONG* fetched) {
  if (pins == nullptr) return E_POINTER;
  if (fetched != nullptr) {
    *fetched = 0;
  } else if (wanted > 1) {
    return E_INVALIDARG;
  }
  // A changed pin set restarts the walk; handedOut keeps pins from being handed out twice.
  if (filter->PinListVersion() != knownVersion) Refresh();

  const LONG available = knownPinCount - position;
  ULONG remaining = available > 0 ? static_cast<ULONG>(available) : 0;
  if (wanted < remaining) remaining = wanted;
  if (remaining == 0) return S_FALSE;

  ULONG count = 0;
  ULONG recorded = 0;  // nodes appended by this call; they are the last ones of handedOut
  while (position < knownPinCount) {
    OutputPinBase* pin = filter->PinAt(position);
    ++position;
    if (pin == nullptr) {
      // The set shrank under us. Take back what this call handed out, so the caller owns no
      // reference behind a fetched count of 0 and a later walk may offer those pins again.
      while (recorded > 0) {
        handedOut.RemoveLast();
        --recorded;
      }
      while (count > 0) {
        --count;
        pins[count]->Release();
        pins[count] = nullptr;
      }
      return VFW_E_ENUM_OUT_OF_SYNC;
    }
    if (handedOut.Find(pin) != nullptr) continue;
    pins[count] = pin->AsPin();
    pins[count]->AddRef();
    ++count;
    // A pin that cannot be recorded is still handed out; it may then come again after a
    // refresh, which is better than failing the call.
    if (handedOut.Append(pin) != nullptr) ++recorded;
    if (--remaining == 0) break;
  }
  if (fetched != nullptr) *fetched = count;
  return count == wanted ? S_OK : S_FALSE;
}

HRESULT STDMETHODCALLTYPE PinEnumerator::Skip(ULONG count) {
  if (filter->PinListVersion() != knownVersion) return VFW_E_ENUM_OUT_OF_SYNC;
  const LONG available = knownPinCount - position;
  if (available < 0 || count > static_cast<ULONG>(available)) return S_FALSE;
  position += static_cast<LONG>(count);
  return S_OK;
}

HRESULT STDMETHODCALLTYPE PinEnumerator::Reset() {
  Refresh();
  handedOut.Clear();
  return S_OK;
}

HRESULT STDMETHODCALLTYPE PinEnumerator::Clone(IEnumPins** clone) {
  if (clone == nullptr) return E_POINTER;
  if (filter->PinListVersion() != knownVersion) {
    *clone = nullptr;
    return VFW_E_ENUM_OUT_OF_SYNC;
  }
  PinEnumerator* created = new (std::nothrow) PinEnumerator(filter, this);
  if (created == nullptr) {
    *clone = nullptr;
    return E_OUTOFMEMORY;
  }
  *clone = created;  // created with its count at 1
  return S_OK;
}

void PinEnumerator::Refresh() {
  knownVersion = filter->PinListVersion();
  knownPinCount = filter->PinCount();
  position = 0;
}
