#pragma once

#include <memory>
#include <vector>

#include "framework/media_type_record.h"

// An ordered list of media types that owns deep copies of them: what a test double offers or
// accepts. Copying a list copies every type.
class MediaTypeList {
 public:
  MediaTypeList() = default;
  MediaTypeList(const MediaTypeList& other);
  MediaTypeList& operator=(const MediaTypeList& other);
  MediaTypeList(MediaTypeList&&) = default;
  MediaTypeList& operator=(MediaTypeList&&) = default;

  // Appends a deep copy of type.
  void Add(const AM_MEDIA_TYPE& type);
  void Clear() { types.clear(); }
  int Count() const { return static_cast<int>(types.size()); }
  const MediaTypeRecord& At(int index) const { return *types[static_cast<size_t>(index)]; }
  // Index of the first type SameType as the given one, or -1.
  int IndexOf(const AM_MEDIA_TYPE* type) const;
  bool Contains(const AM_MEDIA_TYPE* type) const { return IndexOf(type) >= 0; }

 private:
  std::vector<std::unique_ptr<MediaTypeRecord>> types;
};
