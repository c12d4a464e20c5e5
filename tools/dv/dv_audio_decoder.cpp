/*
 * Turns the shuffled audio bytes of one DV frame into interleaved 16-bit PCM. Both decoding entry
 * points share one loop that asks DvAudioShuffle where each sample lies, then converts 16-bit
 * words directly or expands 12-bit codes. The no-sample counter works on a single raw block
 * instead, apart from that path.
 */
#include "tools/dv/dv_audio_decoder.h"

#include <algorithm>

#include "tools/dv/dv_audio_shuffle.h"
#include "tools/dv/dv_pack_reader.h"

namespace {

int16_t Linear16(const BYTE* bytes) {
  const uint16_t code = uint16_t(bytes[0] << 8 | bytes[1]);
  return code == DvAudioDecoder::kNoSample16 ? 0 : int16_t(code);
}

// One pair of `format` into every `stride`-th sample of `pcm`.
void DecodeInto(const BYTE* frame, const DvFrameFormat& video, const DvAudioFormat& format,
                uint32_t samples, uint32_t pair, int16_t* pcm, uint32_t stride) {
  // Samples beyond this cut are not written, so that part of `pcm` keeps its old contents.
  samples = std::min(samples, format.MaxSamplesPerFrame(video));
  if (format.BitsPerSample() == 16) {
    // `pair` plays no part here: the two channels come from halves 0 and 1.
    for (uint32_t n = 0; n < samples; ++n, pcm += stride) {
      pcm[0] = Linear16(frame + DvAudioShuffle::SampleOffset(video, 0, n, 2));
      pcm[1] = Linear16(frame + DvAudioShuffle::SampleOffset(video, 1, n, 2));
    }
    return;
  }
  for (uint32_t n = 0; n < samples; ++n, pcm += stride) {
    const BYTE* bytes = frame + DvAudioShuffle::SampleOffset(video, pair, n, 3);
    // Bytes 12 34 56 (hex) give the codes 0x125 and 0x346.
    pcm[0] = DvAudioDecoder::Expand12(uint16_t(bytes[0] << 4 | bytes[2] >> 4));
    pcm[1] = DvAudioDecoder::Expand12(uint16_t(bytes[1] << 4 | (bytes[2] & 0x0F)));
  }
}

// The non-negative half of the expansion, for codes 0..0x7FF.
int32_t ExpandPositive(uint32_t code) {
  const uint32_t segment = code >> 8;
  // Segment 0 would make the shift count below wrap around. Code 0x7FF, in segment 7, gives (255
  // << 6) + 16384 = 32704.
  if (segment < 2) return int32_t(code);
  return int32_t(((code - 256 * segment) << (segment - 1)) + (1u << (segment + 7)));
}

}  // namespace

void DvAudioDecoder::Decode(const BYTE* frame, const DvFrameFormat& video,
                            const DvAudioFormat& format, uint32_t samples, int16_t* pcm) {
  for (uint32_t pair = 0; pair < format.Pairs(); ++pair) {
    // With four channels, pair 1 fills slots 2 and 3 of every four.
    DecodeInto(frame, video, format, samples, pair, pcm + 2 * pair, format.Channels());
  }
}

void DvAudioDecoder::DecodePair(const BYTE* frame, const DvFrameFormat& video,
                                const DvAudioFormat& format, uint32_t samples, uint32_t pair,
                                int16_t* pcm) {
  DecodeInto(frame, video, format, samples, std::min(pair, format.Pairs() - 1), pcm, 2);
}

int16_t DvAudioDecoder::Expand12(uint16_t code) {
  code &= 0xFFF;
  if (code == kNoSample12) return 0;
  if (code < 0x800) return int16_t(ExpandPositive(code));
  // 0xFFF mirrors to code 0 and gives -1; 0x801 mirrors to 0x7FE and gives -32641.
  return int16_t(~ExpandPositive(~code & 0xFFF));
}

// Compares raw codes, since after decoding a missing sample and a true zero are both 0.
DvAudioDecoder::NoSampleCount DvAudioDecoder::CountNoSampleCodes(const BYTE* block,
                                                                 bool twelveBit) {
  const BYTE* data = block + DvPackReader::kAudioDataStart;
  const uint32_t bytes = DvFrameFormat::kDifBlockBytes - DvPackReader::kAudioDataStart;
  NoSampleCount count = {0, 0};
  if (!twelveBit) {
    for (uint32_t i = 0; i + 1 < bytes; i += 2, ++count.samples) {
      if ((uint16_t(data[i]) << 8 | data[i + 1]) == kNoSample16) ++count.codes;
    }
    return count;
  }
  // Two 12-bit codes in three bytes: the high 8 bits of each, then their low nibbles.
  for (uint32_t i = 0; i + 2 < bytes; i += 3, count.samples += 2) {
    if (uint16_t(data[i] << 4 | data[i + 2] >> 4) == kNoSample12) ++count.codes;
    if (uint16_t(data[i + 1] << 4 | (data[i + 2] & 0x0F)) == kNoSample12) ++count.codes;
  }
  return count;
}
