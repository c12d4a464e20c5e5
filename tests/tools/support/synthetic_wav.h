#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "dv_source/dv_push_source_control.h"
#include "platform/platform.h"

// WAV files built byte by byte, so that tests control every chunk (extensible headers, extra
// chunks, odd sizes, a data chunk cut short).
class SyntheticWav {
 public:
  // A "fmt " chunk of the plain 16-byte kind.
  static std::vector<BYTE> FormatChunk(WORD tag, WORD channels, DWORD rate, WORD bits);
  // A "fmt " chunk of the extensible kind with the given subformat.
  static std::vector<BYTE> ExtensibleFormatChunk(WORD channels, DWORD rate, WORD bits,
                                                 const GUID& subformat);
  // Any chunk: id, size, payload, and a pad byte after an odd payload.
  static std::vector<BYTE> Chunk(const char* id, const std::vector<BYTE>& payload);
  // "RIFF" size "WAVE" and the chunks.
  static std::vector<BYTE> Riff(const std::vector<std::vector<BYTE>>& chunks);
  // `count` blocks of 16-bit samples for `channels` channels, all different.
  static std::vector<BYTE> Samples(int64_t count, int channels);
  // A plain 16-bit PCM file of `count` blocks.
  static std::vector<BYTE> Pcm16(DWORD rate, WORD channels, int64_t count);
};
