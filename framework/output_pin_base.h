#pragma once

#include "framework/aggregatable_unknown.h"
#include "framework/com_ptr.h"
#include "framework/media_type_record.h"

class FilterBase;

// The generic output pin of a FilterBase: IPin and IQualityControl, the media type negotiation
// when the graph connects it, the allocator negotiation that ends every connection, and the
// delivery of samples and notifications to the connected input pin. Derived pins decide which
// types they offer and accept and how large their buffers are.
//
// The pin has no reference count of its own: AddRef and Release on any of its interfaces count
// on its filter. The connection (connectedPeer, peerInput, allocator) changes only under lock
// and only while the filter is stopped, so a worker thread that runs while the filter is paused
// or running uses it without the lock.
class OutputPinBase : public AggregatableUnknown, public IPin, public IQualityControl {
 public:
  OutputPinBase(FilterBase* filter, CRITICAL_SECTION* lock, const WCHAR* name) noexcept;
  ~OutputPinBase() override;

  // Any thread: IPin, IQualityControl, then the base's IUnknown.
  HRESULT STDMETHODCALLTYPE InnerQueryInterface(REFIID iid, void** out) override;
  // Any thread: counted on the filter's IBaseFilter.
  ULONG STDMETHODCALLTYPE InnerAddRef() override;
  ULONG STDMETHODCALLTYPE InnerRelease() override;

  // Virtual operations, in table order; every call of them goes through the table.
  // Any thread, no lock: version of the list of offered types (constant here).
  virtual LONG TypeListVersion();
  // Control thread, filterLock held: the filter leaves the stopped state.
  virtual HRESULT Activate() = 0;
  // Control thread, filterLock held: the filter stops.
  virtual HRESULT Deactivate() = 0;
  // Control thread, filterLock held: the filter starts running at start.
  virtual HRESULT OnRun(REFERENCE_TIME start);
  // Control threads: S_OK exactly when the pin accepts the type. May take the lock itself.
  virtual HRESULT AcceptsType(const AM_MEDIA_TYPE* type) = 0;
  // Control thread inside the connection logic (lock held): records the agreed type.
  virtual HRESULT ApplyConnectionType(const AM_MEDIA_TYPE* type);
  // Connection logic, lock held: refuses a pin of the same direction, takes its IMemInputPin.
  virtual HRESULT ValidatePeer(IPin* peer);
  // Connection logic, lock held: decommits and drops the allocator and the peer's input.
  virtual HRESULT ReleasePeer();
  // Connection logic, lock held: ends a connection attempt with the allocator negotiation.
  virtual HRESULT FinishConnection(IPin* peer);
  // Control threads: the offered type at position (S_OK), VFW_S_NO_MORE_ITEMS past the end,
  // a failure for a negative position.
  virtual HRESULT TypeAt(LONG position, MediaTypeRecord* type) = 0;
  // Connection logic, lock held: the downstream pin's allocator, else a platform one.
  virtual HRESULT NegotiateAllocator(IMemInputPin* peer, IMemAllocator** allocator);
  // Connection logic, lock held: sets the allocator's properties from the request.
  virtual HRESULT ChooseBufferLayout(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) = 0;
  // Worker thread, no lock: an empty sample from the agreed allocator (may wait for one).
  virtual HRESULT AcquireSample(IMediaSample** sample, REFERENCE_TIME* start, REFERENCE_TIME* stop,
                                DWORD flags);
  // Worker thread, no lock: hands a filled sample to the connected IMemInputPin.
  virtual HRESULT SendSample(IMediaSample* sample);
  // Connection logic: a fresh platform memory allocator.
  virtual HRESULT CreateDefaultAllocator(IMemAllocator** allocator);
  // Worker thread or derived pins, no lock: notifications forwarded to the connected pin.
  virtual HRESULT SendEndOfStream();
  virtual HRESULT SendBeginFlush();
  virtual HRESULT SendEndFlush();
  virtual HRESULT SendNewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate);

  MARROWTINE_FORWARDING_UNKNOWN

  // IPin
  HRESULT STDMETHODCALLTYPE Connect(IPin* receivingPin, const AM_MEDIA_TYPE* type) override;
  HRESULT STDMETHODCALLTYPE ReceiveConnection(IPin* connectingPin,
                                              const AM_MEDIA_TYPE* type) override;
  HRESULT STDMETHODCALLTYPE Disconnect() override;
  HRESULT STDMETHODCALLTYPE ConnectedTo(IPin** pin) override;
  HRESULT STDMETHODCALLTYPE ConnectionMediaType(AM_MEDIA_TYPE* type) override;
  HRESULT STDMETHODCALLTYPE QueryPinInfo(PIN_INFO* info) override;
  HRESULT STDMETHODCALLTYPE QueryDirection(PIN_DIRECTION* direction) override;
  HRESULT STDMETHODCALLTYPE QueryId(LPWSTR* id) override;
  HRESULT STDMETHODCALLTYPE QueryAccept(const AM_MEDIA_TYPE* type) override;
  HRESULT STDMETHODCALLTYPE EnumMediaTypes(IEnumMediaTypes** enumerator) override;
  HRESULT STDMETHODCALLTYPE QueryInternalConnections(IPin** pins, ULONG* count) override;
  HRESULT STDMETHODCALLTYPE EndOfStream() override;
  HRESULT STDMETHODCALLTYPE BeginFlush() override;
  HRESULT STDMETHODCALLTYPE EndFlush() override;
  HRESULT STDMETHODCALLTYPE NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop,
                                       double rate) override;

  // IQualityControl
  HRESULT STDMETHODCALLTYPE Notify(IBaseFilter* sender, Quality quality) override;
  HRESULT STDMETHODCALLTYPE SetSink(IQualityControl* sink) override;

  // Control thread inside Activate / Deactivate (filterLock held), no lock of their own.
  HRESULT CommitAllocator();
  HRESULT DecommitAllocator();

  bool IsConnected() const { return connectedPeer != nullptr; }
  IPin* AsPin() { return this; }
  FilterBase* Filter() const { return filter; }

 protected:
  // The connection logic, all under lock.
  HRESULT NegotiateConnectionType(IPin* receivingPin, const AM_MEDIA_TYPE* type);
  HRESULT TryOfferedTypes(IPin* receivingPin, const AM_MEDIA_TYPE* pattern,
                          IEnumMediaTypes* enumerator);
  HRESULT TryConnectionType(IPin* receivingPin, const AM_MEDIA_TYPE* type);

  CRITICAL_SECTION* Lock() const { return lock; }
  IPin* ConnectedPeer() const { return connectedPeer.Get(); }
  IMemInputPin* PeerInput() const { return peerInput.Get(); }
  IMemAllocator* Allocator() const { return allocator.Get(); }
  const MediaTypeRecord& ConnectionType() const { return connectionType; }

  bool reconnectWhileActive = false;  // set only at construction by a derived pin; none does
  bool ownTypesFirst = false;         // set only at construction by a derived pin; none does

 private:
  // Lock held (or no filter): whether a connection may change. A pin without a filter counts
  // as stopped.
  bool FilterIsStopped() const;
  // The first two steps of every connection attempt: the peer is validated and the type
  // accepted, or the peer's parts are released and the refusal reported.
  HRESULT ValidateCandidate(IPin* peer, const AM_MEDIA_TYPE* type);

  WCHAR* pinName;                   // owned copy; never changes after construction
  ComPtr<IPin> connectedPeer;       // one reference; guarded by lock, changes only when stopped
  const PIN_DIRECTION direction;    // PINDIR_OUTPUT
  CRITICAL_SECTION* const lock;     // the owning filter's filterLock
  FilterBase* const filter;         // owner; no reference held
  IQualityControl* qualitySink;     // no reference held; guarded by lock
  LONG typeVersion;                 // constant 1
  MediaTypeRecord connectionType;   // guarded by lock; meaningful only while connected
  REFERENCE_TIME segmentStart;      // recorded by NewSegment, read by nothing
  REFERENCE_TIME segmentStop;       // recorded by NewSegment, read by nothing
  double segmentRate;               // recorded by NewSegment, read by nothing
  ComPtr<IMemAllocator> allocator;  // one reference; guarded by lock, changes only when stopped
  ComPtr<IMemInputPin> peerInput;   // one reference; guarded by lock, changes only when stopped
};
