#pragma once

#include <string>

#include "framework/output_pin_base.h"
#include "tests/support/call_recorder.h"

// An output pin for the filter's own tests: its Activate, Deactivate and OnRun results are
// scripted and every call is recorded ("A.Activate", "B.OnRun(500)", "~C left 2"; the pins of
// one test share a recorder, so the order across pins shows). It accepts any peer and any type
// and ends a connection without an allocator, so ConnectTo with any other IPin makes it count
// as connected. Like a streaming pin it attaches itself to its filter on construction and
// detaches on destruction; the filter deletes it. Used on the test's control thread only.
class ScriptedPin : public OutputPinBase {
 public:
  ScriptedPin(FilterBase* filter, const char* label, CallRecorder* calls) noexcept;
  // Disconnects first (the filter is stopped when a test lets it go), so the peer's reference
  // does not leak, then detaches and records "~<label> left <pins still attached>".
  ~ScriptedPin() override;

  HRESULT Activate() override;
  HRESULT Deactivate() override;
  HRESULT OnRun(REFERENCE_TIME start) override;
  HRESULT AcceptsType(const AM_MEDIA_TYPE* type) override;
  HRESULT ValidatePeer(IPin* peer) override;
  HRESULT FinishConnection(IPin* peer) override;
  HRESULT TypeAt(LONG position, MediaTypeRecord* type) override;
  HRESULT ChooseBufferLayout(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) override;

  // ReceiveConnection from peer with a plain video type.
  HRESULT ConnectTo(IPin* peer);

  HRESULT AttachResult() const { return attachResult; }

  HRESULT activateResult = S_OK;
  HRESULT deactivateResult = S_OK;
  HRESULT onRunResult = S_OK;

 private:
  void Record(const std::string& call);

  FilterBase* const owner;
  const std::string label;
  CallRecorder* const calls;  // may be null
  HRESULT attachResult;
};
