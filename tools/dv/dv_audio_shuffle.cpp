/*
 * Maps a sample number to its byte offset in the frame and tells how many samples fit in one half.
 */
#include "tools/dv/dv_audio_shuffle.h"

#include "tools/dv/dv_pack_reader.h"

namespace {
constexpr uint32_t kAudioDataBytes = DvFrameFormat::kDifBlockBytes - DvPackReader::kAudioDataStart;

// Samples per row across the audio blocks of a half: 45 for NTSC, 54 for PAL.
uint32_t RowSamples(const DvFrameFormat& video) { return video.Sequences() / 2 * 9; }
}  // namespace

// For NTSC, half 1, sample 50 of 2 bytes: sequence (16 + 4) % 5 + 5 = 5, block 6 + 5 / 15 = 6,
// byte 8 + 2 * 1 = 10. `sample` must stay below Capacity(), or the offset runs past the block's
// data.
uint32_t DvAudioShuffle::SampleOffset(const DvFrameFormat& video, uint32_t half, uint32_t sample,
                                      uint32_t sampleBytes) {
  const uint32_t halfSequences = video.Sequences() / 2;
  const uint32_t row = RowSamples(video);
  const uint32_t sequence =
      ((sample / 3) + 2 * (sample % 3)) % halfSequences + half * halfSequences;
  const uint32_t block = 3 * (sample % 3) + (sample % row) / (row / 3);
  return DvPackReader::AudioBlockOffset(sequence, block) + DvPackReader::kAudioDataStart +
         sampleBytes * (sample / row);
}

uint32_t DvAudioShuffle::Capacity(const DvFrameFormat& video, uint32_t sampleBytes) {
  return kAudioDataBytes / sampleBytes * RowSamples(video);
}
