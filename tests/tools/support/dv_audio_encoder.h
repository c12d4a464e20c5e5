#pragma once

#include <cstdint>

#include "platform/platform.h"
#include "tools/dv/dv_audio_format.h"
#include "tools/dv/dv_frame_format.h"

// The inverse of DvAudioDecoder, for the tests: writes a frame's audio in any format the
// decoder reads, including those ffmpeg cannot make (44.1 kHz on NTSC, 12-bit, 4 channels).
// Every sequence gets an audio source and control pack where ffmpeg puts them (audio blocks 3
// and 4 of even sequences, 0 and 1 of odd ones); other copies of them are emptied, other AAUX
// packs kept. All sample bytes are rewritten, those past the frame's count with zeros.
class DvAudioEncoder {
 public:
  struct Options {
    // The layout code for 12-bit audio: 0 or 2 (both mean two pairs to ffmpeg), or any code a
    // test wants to see refused.
    BYTE layoutCode = 0;
    // False leaves the second half of the sequences without source and control packs, as a
    // recording that uses only the first pair may.
    bool packsInSecondHalf = true;
  };

  // Writes `samples` x format.Channels() interleaved samples (L1 R1 [L2 R2]).
  static void Encode(BYTE* frame, const DvFrameFormat& video, const DvAudioFormat& format,
                     uint32_t samples, const int16_t* pcm, const Options& options);
  static void Encode(BYTE* frame, const DvFrameFormat& video, const DvAudioFormat& format,
                     uint32_t samples, const int16_t* pcm) {
    Encode(frame, video, format, samples, pcm, Options());
  }
  // The same with the codes as they go on tape: 16-bit words, or 12-bit codes.
  static void EncodeCodes(BYTE* frame, const DvFrameFormat& video, const DvAudioFormat& format,
                          uint32_t samples, const uint16_t* codes, const Options& options);

  // The 16-bit word of a sample: -32768 would be the "no sample" code and becomes -32767.
  static uint16_t Code16(int16_t sample);
  // The 12-bit code of a sample by the inverse of the segmented expansion (rounding towards
  // zero's side of each step: the code of the largest expansion not above the sample for
  // positive samples, mirrored by one's complement for negative ones); never the "no sample"
  // code 0x800.
  static uint16_t Compress12(int16_t sample);
  // What a decoder gives back for `sample` written in `format`.
  static int16_t Expected(const DvAudioFormat& format, int16_t sample);
};
