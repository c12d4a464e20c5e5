#pragma once

#include "platform/platform.h"

// Operations on AM_MEDIA_TYPE; they work on plain structures that a caller owns as well as on
// records. A type owns its format block (task memory, when cbFormat is not 0) and one
// reference on pUnk (when not null).

// Default values over fresh storage: GUIDs null, fixed-size samples, sample size 1. Frees nothing.
void ResetType(AM_MEDIA_TYPE* type) noexcept;
// Releases the owned parts; GUIDs, flags and sample size stay.
void ClearType(AM_MEDIA_TYPE* type) noexcept;
// Deep copy into a target that owns nothing. E_OUTOFMEMORY leaves the target without format
// block and attached object.
HRESULT CopyType(AM_MEDIA_TYPE* target, const AM_MEDIA_TYPE* source) noexcept;
// Clear, then copy; assigning a type to itself changes nothing.
HRESULT AssignType(AM_MEDIA_TYPE* target, const AM_MEDIA_TYPE* source) noexcept;
// Equal major type, subtype, format type and format bytes; flags, size and pUnk do not count.
bool SameType(const AM_MEDIA_TYPE* type, const AM_MEDIA_TYPE* other) noexcept;
// GUID_NULL in the pattern is a wildcard; a null format type in the pattern skips the format.
bool MatchesPattern(const AM_MEDIA_TYPE* type, const AM_MEDIA_TYPE* pattern) noexcept;
// The major type or the format type is GUID_NULL.
bool IsPartlySpecified(const AM_MEDIA_TYPE* type) noexcept;
// Clears and frees a type block that came from CoTaskMemAlloc (as IEnumMediaTypes hands out).
void DeleteTypeBlock(AM_MEDIA_TYPE* block) noexcept;

// The module's value type for media types: exactly an AM_MEDIA_TYPE (no other fields, no
// virtual table) that owns its parts. Copies are made by assignment, not by construction.
struct MediaTypeRecord : AM_MEDIA_TYPE {
  MediaTypeRecord() noexcept { ResetType(this); }
  ~MediaTypeRecord() { ClearType(this); }
  MediaTypeRecord(const MediaTypeRecord&) = delete;
  MediaTypeRecord& operator=(const MediaTypeRecord& source) noexcept {
    AssignType(this, &source);
    return *this;
  }
  MediaTypeRecord& operator=(const AM_MEDIA_TYPE& source) noexcept {
    AssignType(this, &source);
    return *this;
  }
};

static_assert(sizeof(MediaTypeRecord) == sizeof(AM_MEDIA_TYPE), "a record is an AM_MEDIA_TYPE");
