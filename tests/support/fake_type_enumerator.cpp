/*
 * Walks a private copy of a type list with one position that Next and Skip advance and Reset sets
 * back to the start. Each type handed out is a fresh deep copy that belongs to the caller. A clone
 * continues from the same position but moves independently, sharing the recorder and the watch.
 */
#include "tests/support/fake_type_enumerator.h"

ComPtr<FakeTypeEnumerator> FakeTypeEnumerator::Create(const MediaTypeList& types,
                                                      std::shared_ptr<CallRecorder> recorder,
                                                      TaskMemoryWatch* watch, IUnknown* owner,
                                                      HRESULT resetResult) {
  return ComPtr<FakeTypeEnumerator>::Attach(
      new FakeTypeEnumerator(types, std::move(recorder), watch, owner, resetResult));
}

FakeTypeEnumerator::FakeTypeEnumerator(const MediaTypeList& types,
                                       std::shared_ptr<CallRecorder> recorder,
                                       TaskMemoryWatch* watch, IUnknown* owner, HRESULT resetResult)
    : types(types),
      recorder(recorder != nullptr ? std::move(recorder) : std::make_shared<CallRecorder>()),
      watch(watch),
      owner(owner),
      resetResult(resetResult) {
  // Keeps the owner alive as long as a caller still holds the enumerator.
  if (owner != nullptr) owner->AddRef();
}

FakeTypeEnumerator::~FakeTypeEnumerator() {
  if (owner != nullptr) owner->Release();
}

HRESULT STDMETHODCALLTYPE FakeTypeEnumerator::Next(ULONG wanted, AM_MEDIA_TYPE** out,
                                                   ULONG* fetched) {
  recorder->Record("Enum.Next");
  if (out == nullptr) return E_POINTER;
  // Without a count the caller could not tell how many of several entries were filled, so null is
  // allowed only when at most one is asked for.
  if (fetched == nullptr && wanted > 1) return E_INVALIDARG;
  ULONG given = 0;
  while (given < wanted && position < types.Count()) {
    auto* block = static_cast<AM_MEDIA_TYPE*>(CoTaskMemAlloc(sizeof(AM_MEDIA_TYPE)));
    if (block == nullptr) break;
    // This block has not reached the caller yet, so it is freed here. The position stays put, and
    // types already handed out in this call remain valid.
    if (FAILED(CopyType(block, &types.At(position)))) {
      CoTaskMemFree(block);
      break;
    }
    if (watch != nullptr) {
      watch->Watch(block);
      // The format pointer is watched only when the type has a format block.
      if (block->cbFormat != 0) watch->Watch(block->pbFormat);
    }
    out[given++] = block;
    ++position;
  }
  if (fetched != nullptr) *fetched = given;
  // With three types, asking for two at a time gives 2 with S_OK, then 1 with S_FALSE, then 0 with
  // S_FALSE.
  return given == wanted ? S_OK : S_FALSE;
}

HRESULT STDMETHODCALLTYPE FakeTypeEnumerator::Skip(ULONG count) {
  recorder->Record("Enum.Skip");
  const ULONG left = static_cast<ULONG>(types.Count() - position);
  // Comparing with what is left avoids overflow from adding a huge count to the position. From
  // position 1 of 3, skipping 2 reaches the end with S_OK; skipping 3 stops there too, but with
  // S_FALSE.
  if (count > left) {
    position = types.Count();
    return S_FALSE;
  }
  position += static_cast<int>(count);
  return S_OK;
}

HRESULT STDMETHODCALLTYPE FakeTypeEnumerator::Reset() {
  recorder->Record("Enum.Reset");
  // A scripted failure leaves the position where it was.
  if (SUCCEEDED(resetResult)) position = 0;
  return resetResult;
}

HRESULT STDMETHODCALLTYPE FakeTypeEnumerator::Clone(IEnumMediaTypes** clone) {
  recorder->Record("Enum.Clone");
  if (clone == nullptr) return E_POINTER;
  auto copy = Create(types, recorder, watch, owner, resetResult);
  copy->position = position;
  *clone = copy.Detach();
  return S_OK;
}
