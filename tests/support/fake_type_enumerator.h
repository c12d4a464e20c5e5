#pragma once

#include <memory>

#include "framework/com_object.h"
#include "framework/com_ptr.h"
#include "tests/support/call_recorder.h"
#include "tests/support/media_type_list.h"
#include "tests/support/task_memory_watch.h"

// IEnumMediaTypes over a fixed list of types, as a downstream pin hands one out: every type
// goes out as a new CoTaskMemAlloc block with its own format block, which the receiver frees.
// When a TaskMemoryWatch is given, every block it hands out (type and format) is watched, so a
// test can see that the receiver freed each one. Calls are recorded as "Enum.Reset",
// "Enum.Next", "Enum.Skip", "Enum.Clone". Holds a reference on its owner (may be null) for its
// lifetime. Reference counted; created with one reference. One thread at a time.
class FakeTypeEnumerator : public ComObject<FakeTypeEnumerator, IEnumMediaTypes> {
 public:
  static ComPtr<FakeTypeEnumerator> Create(const MediaTypeList& types,
                                           std::shared_ptr<CallRecorder> recorder,
                                           TaskMemoryWatch* watch, IUnknown* owner,
                                           HRESULT resetResult = S_OK);

  LONG References() const { return ReferenceCount(); }

  HRESULT STDMETHODCALLTYPE Next(ULONG wanted, AM_MEDIA_TYPE** types, ULONG* fetched) override;
  HRESULT STDMETHODCALLTYPE Skip(ULONG count) override;
  HRESULT STDMETHODCALLTYPE Reset() override;
  HRESULT STDMETHODCALLTYPE Clone(IEnumMediaTypes** clone) override;

 private:
  FakeTypeEnumerator(const MediaTypeList& types, std::shared_ptr<CallRecorder> recorder,
                     TaskMemoryWatch* watch, IUnknown* owner, HRESULT resetResult);
  ~FakeTypeEnumerator() override;

  const MediaTypeList types;
  const std::shared_ptr<CallRecorder> recorder;
  TaskMemoryWatch* const watch;
  IUnknown* const owner;  // one reference held when not null
  const HRESULT resetResult;
  int position = 0;  // one thread at a time
};
