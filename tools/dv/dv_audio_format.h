#pragma once

#include <cstdint>
#include <string>

#include "platform/platform.h"
#include "tools/dv/dv_frame_format.h"

// The audio a DV frame carries, as its audio source pack (AAUX pack 0x50) describes it:
//   data byte 1: bits 0-5 samples in the frame minus the minimum for the rate, bit 7 unlocked;
//   data byte 3: bits 0-4 channel layout code, bit 5 625/50;
//   data byte 4: bits 3-5 rate (0: 48 kHz, 1: 44.1 kHz, 2: 32 kHz), bits 0-2 quantisation
//                (0: 16-bit linear, 1: 12-bit non-linear).
// What the codes mean is what ffmpeg makes of them (measured with ffmpeg 5.1):
//   - 16-bit audio is one stereo pair, left channel in the first half of the DIF sequences and
//     right in the second. Layout code 0 only: other codes describe more audio than a 25 Mb/s
//     frame holds.
//   - 12-bit audio (32 kHz only: nothing faster fits) is always two stereo pairs, one in each
//     half, whether the layout code is 0 or 2 and whatever the second half's own packs say;
//     ffmpeg shows them as two stereo streams. A recording that uses only the first pair has
//     "no sample" codes, which decode to silence, in the second.
//   - The 625/50 bit is ignored: the video standard decides the minimum sample counts.
// The sample count of each frame comes from its own pack and is not part of the format.
class DvAudioFormat {
 public:
  static constexpr BYTE kSourcePackId = 0x50;
  static constexpr BYTE kControlPackId = 0x51;
  // The most samples a frame of any format carries (PAL at 48 kHz), and the most channels.
  static constexpr uint32_t kMaxSamplesPerFrame = 1944;
  static constexpr uint32_t kMaxChannels = 4;

  // 48 kHz, 16-bit, one pair, locked.
  DvAudioFormat() = default;

  // The format of `samplesPerSecond` (48000, 44100, 32000) at `bitsPerSample` (16, or 12 at
  // 32000). False for any other combination.
  static bool Create(uint32_t samplesPerSecond, uint32_t bitsPerSample, bool unlocked,
                     DvAudioFormat* format);
  // The format and sample count of a frame, from the first audio source pack of the first half
  // of its DIF sequences (of the second half when the first has none). False when the frame
  // carries no usable pack: no audio recorded, packs empty or damaged, codes of no format
  // above, or a sample count outside the rate's range.
  static bool FromFrame(const BYTE* frame, const DvFrameFormat& video, DvAudioFormat* format,
                        uint32_t* samplesInFrame);
  // The same from one source pack (5 bytes, the id first).
  static bool FromSourcePack(const BYTE* pack, const DvFrameFormat& video, DvAudioFormat* format,
                             uint32_t* samplesInFrame);

  uint32_t SamplesPerSecond() const;
  // Bits of a sample on tape: 16 or 12. The decoded PCM is always 16-bit.
  uint32_t BitsPerSample() const { return twelveBit ? 12 : 16; }
  // Channels of the decoded PCM (2 or 4) and the stereo pairs they form (1 or 2).
  uint32_t Channels() const { return 2 * Pairs(); }
  uint32_t Pairs() const { return twelveBit ? 2 : 1; }
  // Audio sampled without a fixed relation to the video clock: the per-frame counts wander.
  bool Unlocked() const { return unlocked; }
  // Bytes of one decoded sample of every channel, and of one pair.
  uint32_t BlockAlign() const { return 2 * Channels(); }

  // The rate's range of samples per frame, e.g. 1580..1602 for NTSC at 48 kHz.
  uint32_t MinSamplesPerFrame(const DvFrameFormat& video) const;
  uint32_t MaxSamplesPerFrame(const DvFrameFormat& video) const;

  // The source pack's rate and quantisation codes.
  BYTE RateCode() const { return BYTE(rate); }
  BYTE QuantisationCode() const { return twelveBit ? 1 : 0; }

  // e.g. "48000 Hz, 16-bit, 2 channels".
  std::string Name() const;

  // Same rate, quantisation and channels; a change of these mid-stream is a format change. The
  // unlocked flag is not compared: it changes nothing in the PCM.
  bool operator==(const DvAudioFormat& other) const {
    return rate == other.rate && twelveBit == other.twelveBit;
  }
  bool operator!=(const DvAudioFormat& other) const { return !(*this == other); }

 private:
  enum Rate : BYTE { k48000 = 0, k44100 = 1, k32000 = 2 };

  Rate rate = k48000;
  bool twelveBit = false;
  bool unlocked = false;
};
