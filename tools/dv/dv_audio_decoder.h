#pragma once

#include <cstdint>

#include "platform/platform.h"
#include "tools/dv/dv_audio_format.h"
#include "tools/dv/dv_frame_format.h"

// Turns the audio samples of a DV frame into 16-bit PCM, as ffmpeg decodes them (measured):
//   - 16-bit: big-endian words, left channel from the first half of the DIF sequences, right
//     from the second (see DvAudioShuffle).
//   - 12-bit: each half holds one pair, two 12-bit codes in three bytes: the high 8 bits of the
//     left code, the high 8 bits of the right code, then the low 4 bits of the left (high
//     nibble) and of the right (low nibble). A code expands by segments: codes 0..511 are the
//     value itself; each further 256 codes cover twice the span of the one before (16384 up to
//     32704 in steps of 64 at the top). Negative codes mirror the positive ones by one's
//     complement: the value of code c is ~expansion(~c).
//   - The "no sample" codes, 0x8000 (16-bit) and 0x800 (12-bit), decode to silence.
// Stateless; allocates nothing.
class DvAudioDecoder {
 public:
  static constexpr uint16_t kNoSample16 = 0x8000;
  static constexpr uint16_t kNoSample12 = 0x800;

  // Writes `samples` x format.Channels() interleaved samples (L1 R1 [L2 R2]) to `pcm`. The
  // count is the frame's own (from DvAudioFormat::FromFrame); one above the format's maximum
  // is cut to it, so nothing outside the frame is read.
  static void Decode(const BYTE* frame, const DvFrameFormat& video, const DvAudioFormat& format,
                     uint32_t samples, int16_t* pcm);
  // Writes `samples` x 2 interleaved samples of pair `pair`, below format.Pairs() (a larger
  // number reads the last pair).
  static void DecodePair(const BYTE* frame, const DvFrameFormat& video, const DvAudioFormat& format,
                         uint32_t samples, uint32_t pair, int16_t* pcm);

  // The 16-bit value of a 12-bit code (0..0xFFF).
  static int16_t Expand12(uint16_t code);

  // How many of the samples in one audio DIF block's data (after its pack) carry the "no
  // sample" code, and how many samples the block holds (36 of 16 bits, 48 of 12).
  struct NoSampleCount {
    uint32_t codes;
    uint32_t samples;
  };
  static NoSampleCount CountNoSampleCodes(const BYTE* block, bool twelveBit);
};
