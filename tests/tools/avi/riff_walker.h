#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/platform.h"

// One chunk of a RIFF file; RIFF and LIST chunks have a type and children.
struct RiffChunk {
  FOURCC id = 0;
  FOURCC type = 0;      // RIFF and LIST only
  uint64_t offset = 0;  // of the chunk's header
  uint32_t size = 0;    // the size field: the data without the pad byte
  std::vector<RiffChunk> children;

  uint64_t Data() const { return offset + 8; }
  bool IsList() const { return type != 0; }
  // The `nth` child of that id (and list type, if given); null when there is none.
  const RiffChunk* Child(FOURCC childId, FOURCC childType = 0, int nth = 0) const;
};

// Reads the chunk tree of a whole file for the tests' structure checks: top-level RIFF chunks
// one after another up to the exact end of the file, every chunk inside its parent, every odd
// chunk followed by a zero pad byte. A file that breaks any of that is refused with a message.
class RiffWalker {
 public:
  explicit RiffWalker(const std::vector<BYTE>& bytes);

  bool Ok() const { return error.empty(); }
  const std::string& Error() const { return error; }
  const std::vector<RiffChunk>& Riffs() const { return riffs; }

  uint8_t U8(uint64_t at) const { return at < bytes.size() ? bytes[size_t(at)] : 0; }
  uint16_t U16(uint64_t at) const { return uint16_t(U8(at) | U8(at + 1) << 8); }
  uint32_t U32(uint64_t at) const { return U16(at) | uint32_t(U16(at + 2)) << 16; }
  uint64_t U64(uint64_t at) const { return U32(at) | uint64_t(U32(at + 4)) << 32; }
  const std::vector<BYTE>& Bytes() const { return bytes; }

  // 'abcd' as text, for messages.
  static std::string Name(FOURCC id);

 private:
  // Reads the chunks in [from, to) into `chunks`; `depth` limits nesting.
  bool Walk(uint64_t from, uint64_t to, int depth, std::vector<RiffChunk>* chunks);

  const std::vector<BYTE>& bytes;
  std::vector<RiffChunk> riffs;
  std::string error;
};
