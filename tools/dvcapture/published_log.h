#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

// Entries that one thread appends and other threads read while it goes on: an entry is
// readable once the writer has published a count above its index (the caller keeps that count
// in an atomic, stored with release after the entry is written and loaded with acquire before
// it is read). Entries live in segments that never move, so a reader never sees storage being
// reallocated; the segment table is made once. Holds up to kCapacity entries (several hundred
// hours of frames); Append past that drops the entry and returns false.
template <class T>
class PublishedLog {
 public:
  static constexpr size_t kSegmentEntries = 4096;
  static constexpr size_t kSegments = 16384;
  static constexpr size_t kCapacity = kSegmentEntries * kSegments;

  PublishedLog() : segments(kSegments) {}

  // Writer thread: entry `index` (entries are appended in order).
  bool Append(size_t index, const T& value) {
    if (index >= kCapacity) return false;
    std::unique_ptr<T[]>& segment = segments[index / kSegmentEntries];
    if (!segment) segment.reset(new T[kSegmentEntries]());
    segment[index % kSegmentEntries] = value;
    return true;
  }
  // Any thread, for an index below a count the writer published.
  const T& At(size_t index) const {
    return segments[index / kSegmentEntries][index % kSegmentEntries];
  }

 private:
  std::vector<std::unique_ptr<T[]>> segments;  // the table is never resized
};
