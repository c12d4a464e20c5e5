#pragma once

#include <cstdint>
#include <vector>

#include "platform/platform.h"

// Little-endian bytes of AVI structures, built field by field so that no layout depends on the
// compiler's packing. Growing the buffer may throw std::bad_alloc: AviWriter catches it at its
// public methods, and keeps its buffers (Clear leaves the capacity) so that after the first
// segment nothing here allocates again.
class AviByteBuffer {
 public:
  void Clear() { bytes.clear(); }
  void Reserve(size_t capacity) { bytes.reserve(capacity); }
  void Put8(uint8_t value) { bytes.push_back(value); }
  void Put16(uint16_t value);
  void Put32(uint32_t value);
  void Put64(uint64_t value);
  void PutZeros(size_t count) { bytes.insert(bytes.end(), count, 0); }
  void PutBytes(const void* data, size_t count);
  // The chunk header (id, size to be set by EndChunk); answers where the header starts.
  size_t BeginChunk(FOURCC id);
  // A RIFF or LIST header and its type; answers where the header starts.
  size_t BeginList(FOURCC id, FOURCC type);
  // Sets the size of the chunk that starts at `start` to what follows its header, and pads it
  // to an even size (the pad is not counted).
  void EndChunk(size_t start);
  void Patch32(size_t at, uint32_t value);

  size_t Size() const { return bytes.size(); }
  const BYTE* Data() const { return bytes.data(); }
  const std::vector<BYTE>& Bytes() const { return bytes; }

 private:
  std::vector<BYTE> bytes;
};
