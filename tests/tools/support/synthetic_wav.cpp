/*
 * Assembles WAV files in memory as little-endian bytes. The format functions and Chunk each give
 * one finished chunk, and Riff joins chunks in the order given, so a test can leave out, repeat or
 * alter one before joining.
 */
#include "tests/tools/support/synthetic_wav.h"

#include <cstring>

namespace {
void Put16(std::vector<BYTE>* bytes, uint32_t value) {
  bytes->push_back(BYTE(value));
  bytes->push_back(BYTE(value >> 8));
}
void Put32(std::vector<BYTE>* bytes, uint32_t value) {
  Put16(bytes, value & 0xFFFF);
  Put16(bytes, value >> 16);
}
std::vector<BYTE> BaseFormat(WORD tag, WORD channels, DWORD rate, WORD bits) {
  std::vector<BYTE> format;
  Put16(&format, tag);
  Put16(&format, channels);
  Put32(&format, rate);
  // Bytes per second, then bytes per sample block: 48000 Hz, 2 channels and 16 bits give 192000
  // and 4.
  Put32(&format, rate * channels * bits / 8);
  Put16(&format, WORD(channels * bits / 8));
  Put16(&format, bits);
  return format;
}
}  // namespace

std::vector<BYTE> SyntheticWav::FormatChunk(WORD tag, WORD channels, DWORD rate, WORD bits) {
  return Chunk("fmt ", BaseFormat(tag, channels, rate, bits));
}

std::vector<BYTE> SyntheticWav::ExtensibleFormatChunk(WORD channels, DWORD rate, WORD bits,
                                                      const GUID& subformat) {
  std::vector<BYTE> format = BaseFormat(0xFFFE, channels, rate, bits);
  // Counts what follows this field: 2 bytes of valid bits, 4 of mask and 16 of GUID.
  Put16(&format, 22);                     // cbSize
  Put16(&format, bits);                   // valid bits
  // 3 is front left and right, 4 is front centre.
  Put32(&format, channels == 2 ? 3 : 4);  // channel mask
  const BYTE* guid = reinterpret_cast<const BYTE*>(&subformat);
  format.insert(format.end(), guid, guid + sizeof(GUID));
  return Chunk("fmt ", format);
}

std::vector<BYTE> SyntheticWav::Chunk(const char* id, const std::vector<BYTE>& payload) {
  std::vector<BYTE> chunk(id, id + 4);
  Put32(&chunk, uint32_t(payload.size()));
  chunk.insert(chunk.end(), payload.begin(), payload.end());
  // The size field keeps the odd length, while Riff's total includes the pad.
  if (payload.size() % 2 != 0) chunk.push_back(0);
  return chunk;
}

std::vector<BYTE> SyntheticWav::Riff(const std::vector<std::vector<BYTE>>& chunks) {
  std::vector<BYTE> body = {'W', 'A', 'V', 'E'};
  for (const std::vector<BYTE>& chunk : chunks) body.insert(body.end(), chunk.begin(), chunk.end());
  std::vector<BYTE> file = {'R', 'I', 'F', 'F'};
  // Covers "WAVE" and the chunks, but not the eight bytes of "RIFF" and this size.
  Put32(&file, uint32_t(body.size()));
  file.insert(file.end(), body.begin(), body.end());
  return file;
}

std::vector<BYTE> SyntheticWav::Samples(int64_t count, int channels) {
  std::vector<BYTE> samples;
  // Values run 1, 8, 15 and so on across the interleaved channels, and repeat only after 65536
  // samples.
  for (int64_t i = 0; i < count * channels; ++i) Put16(&samples, uint32_t(i * 7 + 1) & 0xFFFF);
  return samples;
}

std::vector<BYTE> SyntheticWav::Pcm16(DWORD rate, WORD channels, int64_t count) {
  return Riff(
      {FormatChunk(WAVE_FORMAT_PCM, channels, rate, 16), Chunk("data", Samples(count, channels))});
}
