#pragma once

#include <cstdint>

// A run of input bytes that held no DV frame (inserted garbage, what is left of a frame that
// lost a piece, zeros, a tail that is no frame) and that the reader stepped over to the next
// frame start.
struct SkippedBytes {
  uint64_t offset = 0;  // where the run begins in the input, in bytes from its start
  uint64_t bytes = 0;   // its length
  int64_t frame = 0;    // the 0-based index of the frame read after it (the frame count at its end)
};
