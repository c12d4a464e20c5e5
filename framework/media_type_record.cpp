/*
 * Manages the parts an AM_MEDIA_TYPE owns and compares types for connection negotiation.
 * MediaTypeRecord builds its lifetime on ResetType and ClearType, and its assignments on
 * AssignType, which clears the target before CopyType fills it. The size in cbFormat, not the
 * pointer, decides whether a format block is present.
 */
#include "framework/media_type_record.h"

#include <cstring>

void ResetType(AM_MEDIA_TYPE* type) noexcept {
  std::memset(type, 0, sizeof(*type));
  type->bFixedSizeSamples = TRUE;
  type->lSampleSize = 1;
}

void ClearType(AM_MEDIA_TYPE* type) noexcept {
  if (type->cbFormat != 0) {
    CoTaskMemFree(type->pbFormat);
    // Zeroed so that a second ClearType, such as a destructor's, frees nothing twice.
    type->cbFormat = 0;
    type->pbFormat = nullptr;
  }
  if (type->pUnk != nullptr) {
    type->pUnk->Release();
    type->pUnk = nullptr;
  }
}

HRESULT CopyType(AM_MEDIA_TYPE* target, const AM_MEDIA_TYPE* source) noexcept {
  *target = *source;
  if (source->cbFormat != 0) {
    target->pbFormat = static_cast<BYTE*>(CoTaskMemAlloc(source->cbFormat));
    if (target->pbFormat == nullptr) {
      target->cbFormat = 0;
      // The structure copy brought over the source's pointer without a reference; keeping it would
      // make a later ClearType release one too many.
      target->pUnk = nullptr;
      return E_OUTOFMEMORY;
    }
    std::memcpy(target->pbFormat, source->pbFormat, source->cbFormat);
  }
  if (target->pUnk != nullptr) target->pUnk->AddRef();
  return S_OK;
}

HRESULT AssignType(AM_MEDIA_TYPE* target, const AM_MEDIA_TYPE* source) noexcept {
  // Otherwise ClearType would free the format block that CopyType is about to read.
  if (source == target) return S_OK;
  ClearType(target);
  return FAILED(CopyType(target, source)) ? E_OUTOFMEMORY : S_OK;
}

namespace {
// Reads a's size from both blocks, so callers compare the sizes first.
bool SameFormatBytes(const AM_MEDIA_TYPE* a, const AM_MEDIA_TYPE* b) noexcept {
  return a->cbFormat == 0 || std::memcmp(a->pbFormat, b->pbFormat, a->cbFormat) == 0;
}
}  // namespace

bool SameType(const AM_MEDIA_TYPE* type, const AM_MEDIA_TYPE* other) noexcept {
  return IsEqualGUID(type->majortype, other->majortype) &&
         IsEqualGUID(type->subtype, other->subtype) &&
         IsEqualGUID(type->formattype, other->formattype) && type->cbFormat == other->cbFormat &&
         SameFormatBytes(type, other);
}

bool MatchesPattern(const AM_MEDIA_TYPE* type, const AM_MEDIA_TYPE* pattern) noexcept {
  if (!IsEqualGUID(pattern->majortype, GUID_NULL) &&
      !IsEqualGUID(pattern->majortype, type->majortype))
    return false;
  if (!IsEqualGUID(pattern->subtype, GUID_NULL) && !IsEqualGUID(pattern->subtype, type->subtype))
    return false;
  // A pattern with only majortype set ends here and matches every subtype and format of it.
  if (IsEqualGUID(pattern->formattype, GUID_NULL)) return true;
  if (!IsEqualGUID(pattern->formattype, type->formattype)) return false;
  if (pattern->cbFormat != type->cbFormat) return false;
  return SameFormatBytes(type, pattern);
}

bool IsPartlySpecified(const AM_MEDIA_TYPE* type) noexcept {
  // A null subtype alone does not count, so Connect tries such a type as it stands, not as a
  // pattern.
  return IsEqualGUID(type->majortype, GUID_NULL) || IsEqualGUID(type->formattype, GUID_NULL);
}

void DeleteTypeBlock(AM_MEDIA_TYPE* block) noexcept {
  if (block == nullptr) return;
  // Must come first, since the pointers it follows lie inside the block.
  ClearType(block);
  CoTaskMemFree(block);
}
