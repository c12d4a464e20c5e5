/*
 * Keeps each type in a heap record of its own and copies lists by way of Add, so no two lists
 * share a record.
 */
#include "tests/support/media_type_list.h"

MediaTypeList::MediaTypeList(const MediaTypeList& other) { *this = other; }

MediaTypeList& MediaTypeList::operator=(const MediaTypeList& other) {
  // Without this test, clear would destroy the very entries the loop is about to read.
  if (this == &other) return *this;
  types.clear();
  for (const auto& type : other.types) Add(*type);
  return *this;
}

void MediaTypeList::Add(const AM_MEDIA_TYPE& type) {
  auto copy = std::make_unique<MediaTypeRecord>();
  *copy = type;
  types.push_back(std::move(copy));
}

int MediaTypeList::IndexOf(const AM_MEDIA_TYPE* type) const {
  for (size_t index = 0; index < types.size(); ++index) {
    if (SameType(types[index].get(), type)) return static_cast<int>(index);
  }
  return -1;
}
