/*
 * Scripts an output pin: the state methods record their call before answering the set result, and
 * the connection hooks accept everything, so the base class's connection path can run with any
 * peer.
 */
#include "tests/support/scripted_pin.h"

#include "framework/filter_base.h"

namespace {

std::wstring WideOf(const char* text) {
  return std::wstring(text, text + std::char_traits<char>::length(text));
}

}  // namespace

ScriptedPin::ScriptedPin(FilterBase* filter, const char* label, CallRecorder* calls) noexcept
    : OutputPinBase(filter, filter->FilterLock(), WideOf(label).c_str()),
      owner(filter),
      label(label),
      calls(calls),
      attachResult(filter->AttachPin(this)) {}

ScriptedPin::~ScriptedPin() {
  if (IsConnected()) Disconnect();
  // Detached before the count is read, so the pin does not count itself: with three attached, C
  // records "~C left 2".
  owner->DetachPin(this);
  Record("~" + label + " left " + std::to_string(owner->PinCount()));
}

HRESULT ScriptedPin::Activate() {
  Record(label + ".Activate");
  return activateResult;
}

HRESULT ScriptedPin::Deactivate() {
  Record(label + ".Deactivate");
  return deactivateResult;
}

HRESULT ScriptedPin::OnRun(REFERENCE_TIME start) {
  Record(label + ".OnRun(" + std::to_string(start) + ")");
  return onRunResult;
}

HRESULT ScriptedPin::AcceptsType(const AM_MEDIA_TYPE*) { return S_OK; }

HRESULT ScriptedPin::ValidatePeer(IPin*) { return S_OK; }

HRESULT ScriptedPin::FinishConnection(IPin*) { return S_OK; }

HRESULT ScriptedPin::TypeAt(LONG position, MediaTypeRecord*) {
  // No types are offered at any position, which is why ConnectTo supplies one itself.
  return position < 0 ? E_INVALIDARG : VFW_S_NO_MORE_ITEMS;
}

HRESULT ScriptedPin::ChooseBufferLayout(IMemAllocator*, ALLOCATOR_PROPERTIES*) { return S_OK; }

HRESULT ScriptedPin::ConnectTo(IPin* peer) {
  MediaTypeRecord type;
  type.majortype = MEDIATYPE_Video;
  type.subtype = MEDIASUBTYPE_dvsd;
  return ReceiveConnection(peer, &type);
}

void ScriptedPin::Record(const std::string& call) {
  if (calls != nullptr) calls->Record(call);
}
