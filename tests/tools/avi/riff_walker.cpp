/*
 * Parses a byte vector recursively into a tree of chunks and stops at the first broken rule,
 * leaving its message in error. The constructor walks the whole buffer as one range, then requires
 * at least one top-level chunk and the RIFF id on each. The vector is held by reference, so it
 * must outlive the walker.
 */
#include "tests/tools/avi/riff_walker.h"

#include "tools/avi/avi_stream_kinds.h"

const RiffChunk* RiffChunk::Child(FOURCC childId, FOURCC childType, int nth) const {
  for (const RiffChunk& child : children) {
    // nth counts down on matching children alone, because the && chain stops before it for the
    // others.
    if (child.id == childId && (childType == 0 || child.type == childType) && nth-- == 0) {
      return &child;
    }
  }
  return nullptr;
}

RiffWalker::RiffWalker(const std::vector<BYTE>& bytes) : bytes(bytes) {
  if (!Walk(0, bytes.size(), 0, &riffs)) return;
  if (riffs.empty()) {
    error = "no RIFF chunk";
    return;
  }
  for (const RiffChunk& riff : riffs) {
    if (riff.id != AviStreamKinds::FourCc("RIFF")) {
      error = "top-level chunk " + Name(riff.id) + " at " + std::to_string(riff.offset);
      return;
    }
  }
}

std::string RiffWalker::Name(FOURCC id) {
  std::string name;
  for (int i = 0; i < 4; ++i) {
    const char c = char(id >> (8 * i));
    name += c >= 0x20 && c < 0x7F ? c : '?';
  }
  return name;
}

bool RiffWalker::Walk(uint64_t from, uint64_t to, int depth, std::vector<RiffChunk>* chunks) {
  uint64_t at = from;
  while (at < to) {
    if (to - at < 8) {
      error = std::to_string(to - at) + " stray bytes at " + std::to_string(at);
      return false;
    }
    if (at % 2 != 0) {
      error = "chunk at odd offset " + std::to_string(at);
      return false;
    }
    RiffChunk chunk;
    chunk.id = U32(at);
    chunk.offset = at;
    chunk.size = U32(at + 4);
    // The sum is 64-bit, so a size field near 4 GiB cannot wrap and pass the check against the
    // parent's end.
    const uint64_t end = at + 8 + chunk.size;
    if (end > to) {
      error = Name(chunk.id) + " at " + std::to_string(at) + " of size " +
              std::to_string(chunk.size) + " runs past its parent's end " + std::to_string(to);
      return false;
    }
    if (chunk.size % 2 != 0) {
      // The pad byte is not part of the size but must still lie inside the parent, so an odd chunk
      // ending exactly at the parent's end is refused.
      if (end >= to || U8(end) != 0) {
        error = "no zero pad byte after " + Name(chunk.id) + " at " + std::to_string(at);
        return false;
      }
    }
    const bool list =
        chunk.id == AviStreamKinds::FourCc("RIFF") || chunk.id == AviStreamKinds::FourCc("LIST");
    if (list) {
      if (chunk.size < 4 || depth > 8) {
        error = "bad list at " + std::to_string(at);
        return false;
      }
      chunk.type = U32(at + 8);
      // The type takes the first four data bytes, so the children begin 12 bytes after the list's
      // header starts.
      if (!Walk(at + 12, end, depth + 1, &chunk.children)) return false;
    }
    chunks->push_back(std::move(chunk));
    at = end + chunk.size % 2;
  }
  return true;
}
