/*
 * Writes PCM audio into the audio blocks of an existing DV frame. Encode turns samples into tape
 * codes and passes them to EncodeCodes, which renews the source and control packs, zeroes the
 * sample area and then puts each code at the place DvAudioShuffle gives for it. Zeroing has to
 * come before the codes are placed, since they are scattered over the blocks. Video data is left
 * as it was.
 */
#include "tests/tools/support/dv_audio_encoder.h"

#include <cstring>

#include "tools/dv/dv_audio_decoder.h"
#include "tools/dv/dv_audio_shuffle.h"
#include "tools/dv/dv_pack_reader.h"

namespace {

// The control pack's data bytes as an ffmpeg-made NTSC clip carries them.
constexpr BYTE kControlData[4] = {0x1C, 0xCF, 0xF8, 0xFF};

// The pack follows the 3 ID bytes of the audio block: one byte of pack id, then four of data.
void WritePack(BYTE* frame, uint32_t sequence, uint32_t block, BYTE id, const BYTE* data) {
  BYTE* pack = frame + DvPackReader::AudioBlockOffset(sequence, block) + 3;
  pack[0] = id;
  std::memcpy(pack + 1, data, 4);
}

// `samples` must not be below the format's minimum for a frame: the pack stores the difference, in
// the low six bits of its first data byte. An unlocked frame with 20 samples above the minimum
// gives 0x80 | 0x40 | 20 = 0xD4.
void WritePacks(BYTE* frame, const DvFrameFormat& video, const DvAudioFormat& format,
                uint32_t samples, const DvAudioEncoder::Options& options) {
  const bool pal = video.Standard() == DvVideoStandardPal;
  const uint32_t half = video.Sequences() / 2;
  const BYTE layout = format.BitsPerSample() == 12 ? options.layoutCode : 0;
  const BYTE empty[4] = {0xFF, 0xFF, 0xFF, 0xFF};
  for (uint32_t sequence = 0; sequence < video.Sequences(); ++sequence) {
    for (uint32_t block = 0; block < DvPackReader::kAudioBlocksPerSequence; ++block) {
      // Old copies go first, whatever block they are in, so that none is left to contradict the
      // new packs.
      const BYTE id = frame[DvPackReader::AudioBlockOffset(sequence, block) + 3];
      if (id == DvAudioFormat::kSourcePackId || id == DvAudioFormat::kControlPackId) {
        WritePack(frame, sequence, block, 0xFF, empty);
      }
    }
    // Skipped only after the emptying above, so these sequences end up with no source or control
    // pack rather than with old ones.
    if (sequence >= half && !options.packsInSecondHalf) continue;
    const BYTE source[4] = {
        BYTE((format.Unlocked() ? 0x80 : 0x00) | 0x40 |
             (samples - format.MinSamplesPerFrame(video))),
        BYTE(sequence < half ? 0 : 1),  // which half: first or second channel (or pair)
        BYTE(0xC0 | (pal ? 0x20 : 0x00) | layout),
        BYTE(0x80 | format.RateCode() << 3 | format.QuantisationCode())};
    const uint32_t first = sequence % 2 == 0 ? 3 : 0;
    WritePack(frame, sequence, first, DvAudioFormat::kSourcePackId, source);
    WritePack(frame, sequence, first + 1, DvAudioFormat::kControlPackId, kControlData);
  }
}

// Starts behind each block's ID and pack, so the packs just written survive.
void ClearSamples(BYTE* frame, const DvFrameFormat& video) {
  for (uint32_t sequence = 0; sequence < video.Sequences(); ++sequence) {
    for (uint32_t block = 0; block < DvPackReader::kAudioBlocksPerSequence; ++block) {
      BYTE* data =
          frame + DvPackReader::AudioBlockOffset(sequence, block) + DvPackReader::kAudioDataStart;
      std::memset(data, 0, DvFrameFormat::kDifBlockBytes - DvPackReader::kAudioDataStart);
    }
  }
}

// Code of the largest expansion not above `value` (0..32767).
uint16_t CompressPositive(int32_t value) {
  // The lowest 512 values are their own codes. Above them each segment from 2 to 7 has 256 codes
  // and covers twice the range of the one before, with steps of 2 up to 64.
  if (value < 512) return uint16_t(value);
  uint32_t segment = 2;
  while (segment < 7 && value >= (1 << (segment + 8))) ++segment;
  // For 1000 the segment is 2 and the code 512 + (488 >> 1) = 756; 32767 is in segment 7 and gives
  // 1792 + 255 = 2047, the largest code.
  return uint16_t(256 * segment + ((value - (1 << (segment + 7))) >> (segment - 1)));
}

}  // namespace

uint16_t DvAudioEncoder::Code16(int16_t sample) {
  return sample == -32768 ? uint16_t(-32767) : uint16_t(sample);
}

uint16_t DvAudioEncoder::Compress12(int16_t sample) {
  if (sample >= 0) return CompressPositive(sample);
  // The complement maps -1 to 0 and -32768 to 32767, so it stays in range where a negation would
  // not. For -1000 it is 999, whose code 0x2F3 complements to 0xD0C.
  const uint16_t code = uint16_t(~CompressPositive(~int32_t(sample)) & 0xFFF);
  // Samples from -32768 to -32705 come out as 0x800 and are moved to 0x801.
  return code == DvAudioDecoder::kNoSample12 ? uint16_t(code + 1) : code;
}

int16_t DvAudioEncoder::Expected(const DvAudioFormat& format, int16_t sample) {
  if (format.BitsPerSample() == 16) return int16_t(Code16(sample));
  return DvAudioDecoder::Expand12(Compress12(sample));
}

void DvAudioEncoder::EncodeCodes(BYTE* frame, const DvFrameFormat& video,
                                 const DvAudioFormat& format, uint32_t samples,
                                 const uint16_t* codes, const Options& options) {
  WritePacks(frame, video, format, samples, options);
  ClearSamples(frame, video);
  const uint32_t channels = format.Channels();
  for (uint32_t n = 0; n < samples; ++n) {
    const uint16_t* sample = codes + n * channels;
    // With 16 bits each half of the sequences carries one channel, high byte first.
    if (format.BitsPerSample() == 16) {
      for (uint32_t half = 0; half < 2; ++half) {
        BYTE* bytes = frame + DvAudioShuffle::SampleOffset(video, half, n, 2);
        bytes[0] = BYTE(sample[half] >> 8);
        bytes[1] = BYTE(sample[half]);
      }
      continue;
    }
    // With 12 bits each half carries a pair, so `codes` must hold four channels. Two codes share 3
    // bytes: 0xABC and 0x123 become AB 12 C3.
    for (uint32_t pair = 0; pair < 2; ++pair) {
      const uint16_t left = sample[2 * pair] & 0xFFF, right = sample[2 * pair + 1] & 0xFFF;
      BYTE* bytes = frame + DvAudioShuffle::SampleOffset(video, pair, n, 3);
      bytes[0] = BYTE(left >> 4);
      bytes[1] = BYTE(right >> 4);
      bytes[2] = BYTE((left & 0x0F) << 4 | (right & 0x0F));
    }
  }
}

void DvAudioEncoder::Encode(BYTE* frame, const DvFrameFormat& video, const DvAudioFormat& format,
                            uint32_t samples, const int16_t* pcm, const Options& options) {
  // Sized for the largest frame, so `samples` must not exceed kMaxSamplesPerFrame.
  uint16_t codes[DvAudioFormat::kMaxSamplesPerFrame * DvAudioFormat::kMaxChannels];
  const uint32_t values = samples * format.Channels();
  for (uint32_t i = 0; i < values; ++i) {
    codes[i] = format.BitsPerSample() == 16 ? Code16(pcm[i]) : Compress12(pcm[i]);
  }
  EncodeCodes(frame, video, format, samples, codes, options);
}
