#include "framework/output_pin_base.h"

#include <cwchar>
#include <new>

#include "framework/com_ptr.h"
#include "framework/filter_base.h"
#include "framework/hand_out_interface.h"
#include "framework/media_type_enumerator.h"
#include "framework/result_macros.h"
#include "framework/scoped_lock.h"

namespace {

// Refusals that only say "not this type". Anything else names a real problem with the peer
// (wrong direction, no memory transport, allocator trouble) and is worth reporting.
bool IsPlainRefusal(HRESULT result) noexcept {
  return result == E_FAIL || result == E_INVALIDARG || result == VFW_E_TYPE_NOT_ACCEPTED;
}

// What the connection logic reports when AcceptsType said anything but S_OK.
HRESULT RefusalOf(HRESULT accepted) noexcept {
  if (SUCCEEDED(accepted) || accepted == E_FAIL || accepted == E_INVALIDARG)
    return VFW_E_TYPE_NOT_ACCEPTED;
  return accepted;
}

WCHAR* CopyName(const WCHAR* name) noexcept {
  if (name == nullptr) return nullptr;
  const size_t length = std::wcslen(name);
  WCHAR* copy = new (std::nothrow) WCHAR[length + 1];
  if (copy != nullptr) std::wmemcpy(copy, name, length + 1);
  return copy;
}

}  // namespace

OutputPinBase::OutputPinBase(FilterBase* filter, CRITICAL_SECTION* lock, const WCHAR* name) noexcept
    : AggregatableUnknown(nullptr),
      pinName(CopyName(name)),
      direction(PINDIR_OUTPUT),
      lock(lock),
      filter(filter),
      qualitySink(nullptr),
      typeVersion(1),
      segmentStart(0),
      segmentStop(0x7FFFFFFFFFFFFFFFLL),
      segmentRate(1.0) {}

// connectionType clears itself; Disconnect releases the connection, and whatever a pin that
// is destroyed connected still holds goes with its owners.
OutputPinBase::~OutputPinBase() { delete[] pinName; }

HRESULT STDMETHODCALLTYPE OutputPinBase::InnerQueryInterface(REFIID iid, void** out) {
  if (IsEqualIID(iid, IID_IPin)) return HandOutInterface(static_cast<IPin*>(this), out);
  if (IsEqualIID(iid, IID_IQualityControl))
    return HandOutInterface(static_cast<IQualityControl*>(this), out);
  return AggregatableUnknown::InnerQueryInterface(iid, out);
}

ULONG STDMETHODCALLTYPE OutputPinBase::InnerAddRef() {
  return filter != nullptr ? filter->AsBaseFilter()->AddRef() : 1;
}

ULONG STDMETHODCALLTYPE OutputPinBase::InnerRelease() {
  return filter != nullptr ? filter->AsBaseFilter()->Release() : 1;
}

// --- Virtual operations with a version of their own ----------------------------------------

LONG OutputPinBase::TypeListVersion() { return typeVersion; }

HRESULT OutputPinBase::OnRun(REFERENCE_TIME /*start*/) { return S_OK; }

HRESULT OutputPinBase::ApplyConnectionType(const AM_MEDIA_TYPE* type) {
  return AssignType(&connectionType, type);
}

HRESULT OutputPinBase::ValidatePeer(IPin* peer) {
  PIN_DIRECTION peerDirection = direction;
  const HRESULT queried = peer->QueryDirection(&peerDirection);
  // A pin that cannot tell its direction cannot be shown to be an input pin.
  if (FAILED(queried)) return queried;
  if (peerDirection == direction) return VFW_E_INVALID_DIRECTION;

  // Normally nothing is held here; an undo whose Decommit failed may have left the last one,
  // which Put releases.
  return peer->QueryInterface(IID_IMemInputPin, peerInput.PutVoid());
}

HRESULT OutputPinBase::ReleasePeer() {
  if (allocator != nullptr) {
    RETURN_IF_FAILED(allocator->Decommit());
    allocator.Reset();
  }
  peerInput.Reset();
  return S_OK;
}

HRESULT OutputPinBase::FinishConnection(IPin* /*peer*/) {
  // Normally null here; an undo whose Decommit failed may have left the last one, which Put
  // releases.
  return NegotiateAllocator(peerInput.Get(), allocator.Put());
}

HRESULT OutputPinBase::NegotiateAllocator(IMemInputPin* peer, IMemAllocator** chosen) {
  if (chosen == nullptr) return E_POINTER;
  *chosen = nullptr;
  if (peer == nullptr) return VFW_E_NOT_CONNECTED;

  ALLOCATOR_PROPERTIES request = {};
  peer->GetAllocatorRequirements(&request);  // a pin without requirements leaves it zero
  if (request.cbAlign == 0) request.cbAlign = 1;

  // First choice: the downstream pin's own allocator. Why it failed does not matter.
  HRESULT result = peer->GetAllocator(chosen);
  if (SUCCEEDED(result)) result = ChooseBufferLayout(*chosen, &request);
  if (SUCCEEDED(result)) result = peer->NotifyAllocator(*chosen, FALSE);
  if (SUCCEEDED(result)) return S_OK;
  if (*chosen != nullptr) {
    (*chosen)->Release();
    *chosen = nullptr;
  }

  // Second choice: a platform memory allocator, asked with the same (possibly adjusted) request.
  result = CreateDefaultAllocator(chosen);
  if (SUCCEEDED(result)) result = ChooseBufferLayout(*chosen, &request);
  if (SUCCEEDED(result)) result = peer->NotifyAllocator(*chosen, FALSE);
  if (SUCCEEDED(result)) return S_OK;
  if (*chosen != nullptr) {
    (*chosen)->Release();
    *chosen = nullptr;
  }
  return result;
}

HRESULT OutputPinBase::AcquireSample(IMediaSample** sample, REFERENCE_TIME* start,
                                     REFERENCE_TIME* stop, DWORD flags) {
  if (allocator == nullptr) return E_NOINTERFACE;
  return allocator->GetBuffer(sample, start, stop, flags);
}

HRESULT OutputPinBase::SendSample(IMediaSample* sample) {
  if (peerInput == nullptr) return VFW_E_NOT_CONNECTED;
  return peerInput->Receive(sample);
}

HRESULT OutputPinBase::CreateDefaultAllocator(IMemAllocator** created) {
  return CoCreateInstance(CLSID_MemoryAllocator, nullptr, CLSCTX_INPROC_SERVER, IID_IMemAllocator,
                          reinterpret_cast<void**>(created));
}

HRESULT OutputPinBase::SendEndOfStream() {
  if (connectedPeer == nullptr) return VFW_E_NOT_CONNECTED;
  return connectedPeer->EndOfStream();
}

HRESULT OutputPinBase::SendBeginFlush() {
  if (connectedPeer == nullptr) return VFW_E_NOT_CONNECTED;
  return connectedPeer->BeginFlush();
}

HRESULT OutputPinBase::SendEndFlush() {
  if (connectedPeer == nullptr) return VFW_E_NOT_CONNECTED;
  return connectedPeer->EndFlush();
}

HRESULT OutputPinBase::SendNewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) {
  if (connectedPeer == nullptr) return VFW_E_NOT_CONNECTED;
  return connectedPeer->NewSegment(start, stop, rate);
}

HRESULT OutputPinBase::CommitAllocator() {
  if (allocator == nullptr) return VFW_E_NO_ALLOCATOR;
  return allocator->Commit();
}

HRESULT OutputPinBase::DecommitAllocator() {
  if (allocator == nullptr) return VFW_E_NO_ALLOCATOR;
  return allocator->Decommit();
}

// --- Connection logic (lock held throughout) -------------------------------------------------

bool OutputPinBase::FilterIsStopped() const {
  return filter == nullptr || filter->IsInStoppedState();
}

HRESULT STDMETHODCALLTYPE OutputPinBase::Connect(IPin* receivingPin, const AM_MEDIA_TYPE* type) {
  if (receivingPin == nullptr) return E_POINTER;
  ScopedLock guard(lock);
  if (connectedPeer != nullptr) return VFW_E_ALREADY_CONNECTED;
  if (!FilterIsStopped() && !reconnectWhileActive) return VFW_E_NOT_STOPPED;

  const HRESULT result = NegotiateConnectionType(receivingPin, type);
  if (FAILED(result)) {
    ReleasePeer();
    return result;
  }
  return S_OK;
}

HRESULT OutputPinBase::NegotiateConnectionType(IPin* receivingPin, const AM_MEDIA_TYPE* type) {
  // A complete type is the caller's choice: try it alone and report exactly why it failed.
  if (type != nullptr && !IsPartlySpecified(type)) return TryConnectionType(receivingPin, type);

  HRESULT result = VFW_E_NO_ACCEPTABLE_TYPES;
  for (int pass = 0; pass < 2; ++pass) {
    ComPtr<IEnumMediaTypes> enumerator;
    const bool receiverTypes = pass == (ownTypesFirst ? 1 : 0);
    const HRESULT obtained = receiverTypes ? receivingPin->EnumMediaTypes(enumerator.Put())
                                           : EnumMediaTypes(enumerator.Put());
    if (FAILED(obtained) || !enumerator) continue;

    const HRESULT tried = TryOfferedTypes(receivingPin, type, enumerator.Get());
    if (SUCCEEDED(tried)) return S_OK;
    if (!IsPlainRefusal(tried)) result = tried;
  }
  return result;
}

HRESULT OutputPinBase::TryOfferedTypes(IPin* receivingPin, const AM_MEDIA_TYPE* pattern,
                                       IEnumMediaTypes* enumerator) {
  RETURN_IF_FAILED(enumerator->Reset());

  HRESULT remembered = S_OK;  // S_OK: no specific failure seen yet
  for (;;) {
    AM_MEDIA_TYPE* offered = nullptr;
    ULONG fetched = 0;
    if (enumerator->Next(1, &offered, &fetched) != S_OK || offered == nullptr) break;

    HRESULT attempt = VFW_E_TYPE_NOT_ACCEPTED;
    if (pattern == nullptr || MatchesPattern(offered, pattern)) {
      attempt = TryConnectionType(receivingPin, offered);
      if (FAILED(attempt) && !IsPlainRefusal(attempt) && remembered == S_OK) remembered = attempt;
    }
    DeleteTypeBlock(offered);
    if (SUCCEEDED(attempt)) return S_OK;
  }
  return remembered != S_OK ? remembered : VFW_E_NO_ACCEPTABLE_TYPES;
}

HRESULT OutputPinBase::ValidateCandidate(IPin* peer, const AM_MEDIA_TYPE* type) {
  const HRESULT validated = ValidatePeer(peer);
  if (FAILED(validated)) {
    ReleasePeer();
    return validated;
  }
  const HRESULT accepted = AcceptsType(type);
  if (accepted != S_OK) {
    ReleasePeer();
    return RefusalOf(accepted);
  }
  return S_OK;
}

HRESULT OutputPinBase::TryConnectionType(IPin* receivingPin, const AM_MEDIA_TYPE* type) {
  RETURN_IF_FAILED(ValidateCandidate(receivingPin, type));

  connectedPeer = receivingPin;  // takes a reference

  HRESULT result = ApplyConnectionType(type);
  if (SUCCEEDED(result)) result = receivingPin->ReceiveConnection(AsPin(), type);
  if (SUCCEEDED(result)) {
    result = FinishConnection(receivingPin);
    if (SUCCEEDED(result)) return result;
    // The receiving pin already agreed; tell it the attempt is off.
    receivingPin->Disconnect();
  }

  ReleasePeer();
  connectedPeer.Reset();
  return result;
}

HRESULT STDMETHODCALLTYPE OutputPinBase::ReceiveConnection(IPin* connectingPin,
                                                           const AM_MEDIA_TYPE* type) {
  if (connectingPin == nullptr || type == nullptr) return E_POINTER;
  ScopedLock guard(lock);
  if (connectedPeer != nullptr) return VFW_E_ALREADY_CONNECTED;
  if (!FilterIsStopped() && !reconnectWhileActive) return VFW_E_NOT_STOPPED;

  RETURN_IF_FAILED(ValidateCandidate(connectingPin, type));

  connectedPeer = connectingPin;  // takes a reference
  HRESULT result = ApplyConnectionType(type);
  if (SUCCEEDED(result)) result = FinishConnection(connectingPin);
  if (SUCCEEDED(result)) return S_OK;

  connectedPeer.Reset();
  ReleasePeer();
  return result;
}

HRESULT STDMETHODCALLTYPE OutputPinBase::Disconnect() {
  ScopedLock guard(lock);
  if (!FilterIsStopped()) return VFW_E_NOT_STOPPED;
  if (connectedPeer == nullptr) return S_FALSE;
  RETURN_IF_FAILED(ReleasePeer());
  connectedPeer.Reset();
  return S_OK;
}

// --- Other IPin methods ----------------------------------------------------------------------

HRESULT STDMETHODCALLTYPE OutputPinBase::ConnectedTo(IPin** pin) {
  if (pin == nullptr) return E_POINTER;
  IPin* peer = connectedPeer.Get();
  *pin = peer;
  if (peer == nullptr) return VFW_E_NOT_CONNECTED;
  peer->AddRef();
  return S_OK;
}

HRESULT STDMETHODCALLTYPE OutputPinBase::ConnectionMediaType(AM_MEDIA_TYPE* type) {
  if (type == nullptr) return E_POINTER;
  ScopedLock guard(lock);
  if (connectedPeer == nullptr) {
    ResetType(type);
    return VFW_E_NOT_CONNECTED;
  }
  CopyType(type, &connectionType);  // without memory the caller gets the type sans format block
  return S_OK;
}

HRESULT STDMETHODCALLTYPE OutputPinBase::QueryPinInfo(PIN_INFO* info) {
  if (info == nullptr) return E_POINTER;
  info->pFilter = nullptr;
  if (filter != nullptr) {
    info->pFilter = filter->AsBaseFilter();
    info->pFilter->AddRef();
  }
  FilterBase::CopyWideString(info->achName, pinName != nullptr ? pinName : L"",
                             sizeof(info->achName) / sizeof(info->achName[0]));
  info->dir = direction;
  return S_OK;
}

HRESULT STDMETHODCALLTYPE OutputPinBase::QueryDirection(PIN_DIRECTION* pinDirection) {
  if (pinDirection == nullptr) return E_POINTER;
  *pinDirection = direction;
  return S_OK;
}

HRESULT STDMETHODCALLTYPE OutputPinBase::QueryId(LPWSTR* id) {
  if (id == nullptr) return E_POINTER;
  const LONG position = filter != nullptr ? filter->IndexOfPin(AsPin()) : -1;
  if (position < 0) return VFW_E_NOT_FOUND;

  // Ten digits cover every LONG; the block is sized to the id, never below the customary 8
  // bytes that callers of a one-, two- or three-digit id have always received.
  WCHAR digits[16];
  const int length = wsprintfW(digits, L"%d", position + 1);
  const size_t bytes = (static_cast<size_t>(length) + 1) * sizeof(WCHAR);
  *id = static_cast<LPWSTR>(CoTaskMemAlloc(bytes < 8 ? 8 : bytes));
  if (*id == nullptr) return E_OUTOFMEMORY;
  std::wmemcpy(*id, digits, static_cast<size_t>(length) + 1);
  return S_OK;
}

HRESULT STDMETHODCALLTYPE OutputPinBase::QueryAccept(const AM_MEDIA_TYPE* type) {
  if (type == nullptr) return E_POINTER;
  const HRESULT accepted = AcceptsType(type);
  return FAILED(accepted) ? S_FALSE : accepted;
}

HRESULT STDMETHODCALLTYPE OutputPinBase::EnumMediaTypes(IEnumMediaTypes** enumerator) {
  if (enumerator == nullptr) return E_POINTER;
  *enumerator = new (std::nothrow) MediaTypeEnumerator(this, nullptr);
  return *enumerator != nullptr ? S_OK : E_OUTOFMEMORY;
}

HRESULT STDMETHODCALLTYPE OutputPinBase::QueryInternalConnections(IPin** /*pins*/,
                                                                  ULONG* /*count*/) {
  return E_NOTIMPL;
}

// An output pin is never on the receiving side of these.
HRESULT STDMETHODCALLTYPE OutputPinBase::EndOfStream() { return E_UNEXPECTED; }
HRESULT STDMETHODCALLTYPE OutputPinBase::BeginFlush() { return E_UNEXPECTED; }
HRESULT STDMETHODCALLTYPE OutputPinBase::EndFlush() { return E_UNEXPECTED; }

HRESULT STDMETHODCALLTYPE OutputPinBase::NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop,
                                                    double rate) {
  segmentStart = start;
  segmentStop = stop;
  segmentRate = rate;
  return S_OK;
}

// --- IQualityControl -------------------------------------------------------------------------

HRESULT STDMETHODCALLTYPE OutputPinBase::Notify(IBaseFilter* /*sender*/, Quality /*quality*/) {
  return E_NOTIMPL;
}

HRESULT STDMETHODCALLTYPE OutputPinBase::SetSink(IQualityControl* sink) {
  ScopedLock guard(lock);
  qualitySink = sink;
  return S_OK;
}
