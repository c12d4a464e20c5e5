/*
 * Plays the receiving end of a pin connection from answers scripted beforehand. ReceiveConnection
 * looks the proposed type up in the scripted list and, on success, keeps the connecting pin and
 * the type, which ConnectedTo and ConnectionMediaType then report until Disconnect.
 * NotifyAllocator stores the allocator agreed on, and Receive counts each sample before it
 * answers. Set-up values are read without the lock, so scripting has to be finished before other
 * threads call in; what the calls leave behind is guarded by the lock.
 */
#include "tests/support/fake_input_pin.h"

#include <cwchar>

#include "tests/support/fake_type_enumerator.h"

ComPtr<FakeInputPin> FakeInputPin::Create(std::shared_ptr<CallRecorder> recorder) {
  return ComPtr<FakeInputPin>::Attach(new FakeInputPin(std::move(recorder)));
}

// A null recorder is replaced by a private one, so the methods can record without a null check.
FakeInputPin::FakeInputPin(std::shared_ptr<CallRecorder> recorder)
    : recorder(recorder != nullptr ? std::move(recorder) : std::make_shared<CallRecorder>()) {}

// Gives back what is still held: the connector and notified allocator if Disconnect was not
// called, and the offered allocator, which Disconnect leaves alone.
FakeInputPin::~FakeInputPin() {
  if (connector != nullptr) connector->Release();
  if (notifiedAllocator != nullptr) notifiedAllocator->Release();
  if (offeredAllocator != nullptr) offeredAllocator->Release();
}

// A type scripted twice keeps its one entry and takes the newer result, so AcceptType followed by
// a failure for the same type ends up refusing it.
void FakeInputPin::SetReceiveConnectionResult(const AM_MEDIA_TYPE& type, HRESULT result) {
  const int index = resultTypes.IndexOf(&type);
  if (index >= 0) {
    resultValues[static_cast<size_t>(index)] = result;
    return;
  }
  // Both lists grow together, because ResultFor uses the index found in one to read the other.
  resultTypes.Add(type);
  resultValues.push_back(result);
}

void FakeInputPin::SetAllocator(IMemAllocator* allocator) {
  // The new reference is taken before the old one is dropped, so setting the same allocator again
  // cannot destroy it in between. Null just withdraws the offer.
  if (allocator != nullptr) allocator->AddRef();
  if (offeredAllocator != nullptr) offeredAllocator->Release();
  offeredAllocator = allocator;
}

void FakeInputPin::SetAllocatorRequirements(const ALLOCATOR_PROPERTIES& given) {
  requirementsGiven = true;
  requirements = given;
}

void FakeInputPin::SetReceiveHandler(std::function<HRESULT(IMediaSample*)> handler) {
  receiveHandler = std::move(handler);
}

// Reads set-up data only, so it needs no lock; ReceiveConnection calls it with the lock held,
// QueryAccept without.
HRESULT FakeInputPin::ResultFor(const AM_MEDIA_TYPE* type) const {
  const int index = resultTypes.IndexOf(type);
  return index >= 0 ? resultValues[static_cast<size_t>(index)] : otherTypesResult;
}

MediaTypeList FakeInputPin::ReceiveConnectionTypes() const {
  auto guard = lock.Lock();
  return receivedTypes;
}

// The pointer comes back without a reference of its own, unlike the one from ConnectedTo, so it is
// good only as long as this pin or the caller keeps the connector alive.
IPin* FakeInputPin::Connector() const {
  auto guard = lock.Lock();
  return connector;
}

// Borrowed in the same way: a later NotifyAllocator or Disconnect drops the reference behind this
// pointer.
IMemAllocator* FakeInputPin::NotifiedAllocator() const {
  auto guard = lock.Lock();
  return notifiedAllocator;
}

BOOL FakeInputPin::NotifiedReadOnly() const {
  auto guard = lock.Lock();
  return notifiedReadOnly;
}

int FakeInputPin::ReceivedCount() const {
  auto guard = lock.Lock();
  return receivedCount;
}

FakeInputPin::Segment FakeInputPin::LastSegment() const {
  auto guard = lock.Lock();
  return segment;
}

// --- The QueryInterface hook -------------------------------------------------------------------

bool FakeInputPin::OffersInterface(REFIID iid) {
  if (!IsEqualIID(iid, IID_IMemInputPin)) return true;
  // Recorded before the answer is known, so refused queries show up too.
  recorder->Record("QueryInterface(IMemInputPin)");
  return memInputAvailable;
}

// --- IPin --------------------------------------------------------------------------------------

HRESULT STDMETHODCALLTYPE FakeInputPin::Connect(IPin* /*receivingPin*/,
                                                const AM_MEDIA_TYPE* /*type*/) {
  recorder->Record("Connect");
  return E_UNEXPECTED;  // an input pin does not start connections
}

HRESULT STDMETHODCALLTYPE FakeInputPin::ReceiveConnection(IPin* connecting,
                                                          const AM_MEDIA_TYPE* type) {
  recorder->Record("ReceiveConnection");
  if (connecting == nullptr || type == nullptr) return E_POINTER;
  auto guard = lock.Lock();
  // Noted before the connection check and the lookup, so the list also holds the types of attempts
  // that are then refused; only calls with a null argument are missing from it.
  receivedTypes.Add(*type);
  if (connector != nullptr) return VFW_E_ALREADY_CONNECTED;
  const HRESULT result = ResultFor(type);
  // Any success code connects, not just S_OK, and is passed back unchanged.
  if (FAILED(result)) return result;
  connector = connecting;
  connector->AddRef();
  connectionType = *type;
  return result;
}

HRESULT STDMETHODCALLTYPE FakeInputPin::Disconnect() {
  recorder->Record("Disconnect");
  // The pointers are moved to locals and the members cleared under the lock, so two threads
  // disconnecting at once cannot release the same reference twice.
  IPin* formerConnector = nullptr;
  IMemAllocator* formerAllocator = nullptr;
  {
    auto guard = lock.Lock();
    formerConnector = connector;
    connector = nullptr;
    formerAllocator = notifiedAllocator;
    notifiedAllocator = nullptr;
  }
  // Released outside the lock: the connector's Release may reach back into this pin.
  if (formerAllocator != nullptr) formerAllocator->Release();
  // S_FALSE says there was no connection to end; a notified allocator has been let go even then.
  if (formerConnector == nullptr) return S_FALSE;
  formerConnector->Release();
  return S_OK;
}

HRESULT STDMETHODCALLTYPE FakeInputPin::ConnectedTo(IPin** pin) {
  if (pin == nullptr) return E_POINTER;
  auto guard = lock.Lock();
  *pin = connector;
  // The caller's pointer has already been set to null at this point, so it is not left dangling.
  if (connector == nullptr) return VFW_E_NOT_CONNECTED;
  connector->AddRef();
  return S_OK;
}

HRESULT STDMETHODCALLTYPE FakeInputPin::ConnectionMediaType(AM_MEDIA_TYPE* type) {
  if (type == nullptr) return E_POINTER;
  auto guard = lock.Lock();
  // The connector decides, not the stored type: Disconnect leaves connectionType as it was, and it
  // must not be reported once the connection is gone.
  if (connector == nullptr) {
    ResetType(type);
    return VFW_E_NOT_CONNECTED;
  }
  return CopyType(type, &connectionType);
}

HRESULT STDMETHODCALLTYPE FakeInputPin::QueryPinInfo(PIN_INFO* info) {
  if (info == nullptr) return E_POINTER;
  // With no filter given, the caller has no filter reference to release.
  info->pFilter = nullptr;
  info->dir = direction;
  std::wcscpy(info->achName, L"Fake input");
  return S_OK;
}

HRESULT STDMETHODCALLTYPE FakeInputPin::QueryDirection(PIN_DIRECTION* pinDirection) {
  recorder->Record("QueryDirection");
  if (pinDirection == nullptr) return E_POINTER;
  // On a scripted failure the caller's variable is left unwritten.
  if (FAILED(queryDirectionResult)) return queryDirectionResult;
  *pinDirection = direction;
  return S_OK;
}

HRESULT STDMETHODCALLTYPE FakeInputPin::QueryId(LPWSTR* id) {
  if (id == nullptr) return E_POINTER;
  // As an array, its sizeof counts bytes including the terminator: three WCHARs of two bytes, 6 in
  // all. The caller frees the copy with CoTaskMemFree.
  static const WCHAR kId[] = L"In";
  *id = static_cast<LPWSTR>(CoTaskMemAlloc(sizeof(kId)));
  if (*id == nullptr) return E_OUTOFMEMORY;
  std::wcscpy(*id, kId);
  return S_OK;
}

HRESULT STDMETHODCALLTYPE FakeInputPin::QueryAccept(const AM_MEDIA_TYPE* type) {
  recorder->Record("QueryAccept");
  if (type == nullptr) return E_POINTER;
  // Stricter than ReceiveConnection: a type scripted with S_FALSE would connect there but is
  // declined here. The query does not enter the list of received types.
  return ResultFor(type) == S_OK ? S_OK : S_FALSE;
}

HRESULT STDMETHODCALLTYPE FakeInputPin::EnumMediaTypes(IEnumMediaTypes** enumerator) {
  recorder->Record("EnumMediaTypes");
  if (enumerator == nullptr) return E_POINTER;
  *enumerator = nullptr;
  // The enumerator made below takes this pin as its owner and so keeps it alive. The cast to IPin
  // picks one of the two IUnknown bases; without it the conversion would be ambiguous.
  if (FAILED(enumMediaTypesResult)) return enumMediaTypesResult;
  *enumerator = FakeTypeEnumerator::Create(offered, recorder, typeWatch, static_cast<IPin*>(this),
                                           enumResetResult)
                    .Detach();
  return S_OK;
}

HRESULT STDMETHODCALLTYPE FakeInputPin::QueryInternalConnections(IPin** /*pins*/,
                                                                 ULONG* /*count*/) {
  return E_NOTIMPL;
}

HRESULT STDMETHODCALLTYPE FakeInputPin::EndOfStream() {
  recorder->Record("EndOfStream");
  return S_OK;
}

HRESULT STDMETHODCALLTYPE FakeInputPin::BeginFlush() {
  recorder->Record("BeginFlush");
  return S_OK;
}

HRESULT STDMETHODCALLTYPE FakeInputPin::EndFlush() {
  recorder->Record("EndFlush");
  return S_OK;
}

HRESULT STDMETHODCALLTYPE FakeInputPin::NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop,
                                                   double rate) {
  recorder->Record("NewSegment");
  auto guard = lock.Lock();
  segment = Segment{start, stop, rate};
  return S_OK;
}

// --- IMemInputPin ------------------------------------------------------------------------------

HRESULT STDMETHODCALLTYPE FakeInputPin::GetAllocator(IMemAllocator** allocator) {
  recorder->Record("GetAllocator");
  if (allocator == nullptr) return E_POINTER;
  *allocator = offeredAllocator;
  // The scripted result counts only while no allocator is offered; an offered one is handed out
  // with S_OK regardless.
  if (offeredAllocator == nullptr) return getAllocatorResult;
  offeredAllocator->AddRef();
  return S_OK;
}

HRESULT STDMETHODCALLTYPE FakeInputPin::NotifyAllocator(IMemAllocator* allocator, BOOL readOnly) {
  recorder->Record("NotifyAllocator");
  if (allocator == nullptr) return E_POINTER;
  // A scripted refusal leaves the previously notified allocator and its read-only flag in place.
  if (FAILED(notifyAllocatorResult)) return notifyAllocatorResult;
  // Taken before the former one is released, so being told about the same allocator twice leaves
  // exactly one reference held.
  allocator->AddRef();
  IMemAllocator* former = nullptr;
  {
    auto guard = lock.Lock();
    former = notifiedAllocator;
    notifiedAllocator = allocator;
    notifiedReadOnly = readOnly;
  }
  // Released after the lock is left, as in Disconnect, since a last Release can run foreign code.
  if (former != nullptr) former->Release();
  return notifyAllocatorResult;
}

HRESULT STDMETHODCALLTYPE FakeInputPin::GetAllocatorRequirements(ALLOCATOR_PROPERTIES* properties) {
  recorder->Record("GetAllocatorRequirements");
  if (properties == nullptr) return E_POINTER;
  if (!requirementsGiven) return E_NOTIMPL;
  *properties = requirements;
  return S_OK;
}

HRESULT STDMETHODCALLTYPE FakeInputPin::Receive(IMediaSample* sample) {
  recorder->Record("Receive");
  if (sample == nullptr) return E_POINTER;
  {
    // The lock covers only the count. The handler runs outside it, so it may block or wait for
    // another thread that reads this pin's state.
    auto guard = lock.Lock();
    ++receivedCount;
  }
  return receiveHandler ? receiveHandler(sample) : receiveResult;
}

// Goes through Receive, so each sample is recorded and counted singly. With three samples and
// S_FALSE for the second, it returns S_FALSE with processed at 1, while ReceivedCount has grown by
// 2.
HRESULT STDMETHODCALLTYPE FakeInputPin::ReceiveMultiple(IMediaSample** samples, LONG count,
                                                        LONG* processed) {
  if (samples == nullptr || processed == nullptr) return E_POINTER;
  *processed = 0;
  for (LONG index = 0; index < count; ++index) {
    const HRESULT result = Receive(samples[index]);
    if (result != S_OK) return result;
    ++*processed;
  }
  return S_OK;
}

HRESULT STDMETHODCALLTYPE FakeInputPin::ReceiveCanBlock() { return S_FALSE; }
