/*
 * Appends fields lowest byte first and frames chunks by offset rather than pointer, so a header
 * can still be found after the vector has grown and moved.
 */
#include "tools/avi/avi_byte_buffer.h"

void AviByteBuffer::Put16(uint16_t value) {
  Put8(uint8_t(value));
  Put8(uint8_t(value >> 8));
}

void AviByteBuffer::Put32(uint32_t value) {
  Put16(uint16_t(value));
  Put16(uint16_t(value >> 16));
}

void AviByteBuffer::Put64(uint64_t value) {
  Put32(uint32_t(value));
  Put32(uint32_t(value >> 32));
}

void AviByteBuffer::PutBytes(const void* data, size_t count) {
  const BYTE* from = static_cast<const BYTE*>(data);
  bytes.insert(bytes.end(), from, from + count);
}

size_t AviByteBuffer::BeginChunk(FOURCC id) {
  const size_t start = bytes.size();
  Put32(id);
  Put32(0);
  return start;
}

size_t AviByteBuffer::BeginList(FOURCC id, FOURCC type) {
  const size_t start = BeginChunk(id);
  Put32(type);
  return start;
}

// End nested chunks innermost first, so the outer size takes in the inner pad. Three payload bytes
// store size 3 and occupy 12 bytes.
void AviByteBuffer::EndChunk(size_t start) {
  Patch32(start + 4, uint32_t(bytes.size() - start - 8));
  if ((bytes.size() - start) % 2 != 0) Put8(0);
}

void AviByteBuffer::Patch32(size_t at, uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes[at + i] = BYTE(value >> (8 * i));
}
