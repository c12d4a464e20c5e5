/*
 * Turns the frames of SyntheticDvClip into a tape recording and offers edits that damage single
 * blocks of it. Each frame goes through DvPackWriter::Clear before its packs are written, and its
 * audio is encoded last. The damage functions change a finished frame in place, at the frame-wide
 * block numbers that VideoBlock and AudioBlock compute.
 */
#include "tests/tools/support/synthetic_tape.h"

#include <cstring>

#include "tests/tools/support/dv_audio_encoder.h"
#include "tests/tools/support/dv_pack_writer.h"
#include "tests/tools/support/synthetic_dv_clip.h"
#include "tools/dv/dv_audio_format.h"

namespace {

using Area = DvPackReader::Area;

// Tens go in the high nibble, units in the low: 45 gives 0x45. The value must be below 100.
BYTE Bcd(uint32_t value) { return BYTE((value / 10) << 4 | value % 10); }

}  // namespace

// Sequence 1, n = 15 gives 150 + 7 + 16 + 0 = 173; sequence 0, n = 134 gives 7 + 128 + 14 = 149,
// the last block of the sequence.
uint32_t SyntheticTape::VideoBlock(uint32_t sequence, uint32_t n) {
  // Fifteen video blocks follow each of the nine audio blocks from block 6 on.
  return sequence * DvFrameFormat::kBlocksPerSequence + 7 + (n / 15) * 16 + n % 15;
}

// Audio blocks lie 16 apart: j = 8 of sequence 0 is block 134.
uint32_t SyntheticTape::AudioBlock(uint32_t sequence, uint32_t j) {
  return sequence * DvFrameFormat::kBlocksPerSequence + 6 + 16 * j;
}

std::vector<std::vector<BYTE>> SyntheticTape::Frames(DvVideoStandard standard, int count,
                                                     uint32_t audioBits, Clocks clocks) {
  const DvFrameFormat video = DvFrameFormat::ForStandard(standard);
  const uint32_t labels = standard == DvVideoStandardPal ? 25 : 30;
  DvAudioFormat audio;
  DvAudioFormat::Create(audioBits == 12 ? 32000 : 48000, audioBits, false, &audio);
  std::vector<std::vector<BYTE>> frames;
  for (int i = 0; i < count; ++i) {
    std::vector<BYTE> frame = SyntheticDvClip::Frame(standard, i);
    BYTE* bytes = frame.data();
    DvPackWriter::Clear(bytes, video);
    for (uint32_t b = 0; b < video.Sequences() * DvFrameFormat::kBlocksPerSequence; ++b) {
      BYTE* block = Block(bytes, b);
      // The status is the high nibble of byte 3, which the clip's payload left at arbitrary
      // values.
      if ((block[0] >> 5) == 4) block[3] &= 0x0F;
    }
    const uint32_t all = video.Sequences();
    // For PAL, i = 30 gives 90030, which splits into hour 1, minute 0, second 1, frame 5.
    const uint32_t tc = 3600 * labels + uint32_t(i);  // 01:00:00:00 on
    if (clocks == Clocks::kTimecodeAndRecorded) {
      DvPackWriter::WriteAll(
          bytes, Area::kSubcode, 0, all, 0,
          DvPackWriter::Make(0x13, Bcd(tc % labels), Bcd(tc / labels % 60),
                             Bcd(tc / labels / 60 % 60), Bcd(tc / labels / 3600)));
    }
    // This clock follows the real frame rate, not the labels: after 30000 NTSC frames it has run
    // 1001 seconds, the timecode 1000.
    const uint32_t seconds =
        9 * 3600 + 5 * 60 + uint32_t(int64_t(i) * video.RateDenominator() / video.RateNumerator());
    if (clocks != Clocks::kNone) {
      DvPackWriter::WriteAll(bytes, Area::kVaux, 0, all, 2,
                             DvPackWriter::Make(0x62, 0xFF, Bcd(1), Bcd(8), Bcd(5)));
      DvPackWriter::WriteAll(bytes, Area::kVaux, 0, all, 3,
                             DvPackWriter::Make(0x63, 0xFF, Bcd(seconds % 60),
                                                Bcd(seconds / 60 % 60), Bcd(seconds / 3600)));
    }
    DvPackWriter::WriteAll(bytes, Area::kVaux, 0, all, 1,
                           DvPackWriter::Make(0x61, 0x3F, 0xC8, 0xFC, 0xFF));
    const uint32_t samples = audio.MinSamplesPerFrame(video);
    std::vector<int16_t> pcm(size_t(samples) * audio.Channels());
    // Samples stay within -10000..9999, so none equals the 16-bit code 0x8000 that AudioError
    // writes.
    for (size_t n = 0; n < pcm.size(); ++n)
      pcm[n] = int16_t(((int(n) * 97 + i * 1013) % 20000) - 10000);
    DvAudioEncoder::Encode(bytes, video, audio, samples, pcm.data());
    frames.push_back(std::move(frame));
  }
  return frames;
}

void SyntheticTape::SetStatus(BYTE* frame, uint32_t block, BYTE sta) {
  BYTE* bytes = Block(frame, block);
  bytes[3] = BYTE(sta << 4 | (bytes[3] & 0x0F));
}

void SyntheticTape::Erase(BYTE* frame, uint32_t block) {
  std::memset(Block(frame, block), 0xFF, DvFrameFormat::kDifBlockBytes);
}

// The three ID bytes stay, so the block still tells its section and number.
void SyntheticTape::EraseAfterId(BYTE* frame, uint32_t block) {
  std::memset(Block(frame, block) + 3, 0xFF, DvFrameFormat::kDifBlockBytes - 3);
}

void SyntheticTape::AudioError(BYTE* frame, uint32_t block, uint32_t audioBits) {
  BYTE* data = Block(frame, block) + DvPackReader::kAudioDataStart;
  if (audioBits == 16) {
    data[0] = 0x80;
    data[1] = 0x00;
  } else {
    // The first of the two 12-bit codes in the first three bytes.
    data[0] = 0x80;
    // Byte 2 is shared: its high nibble ends the first code, which becomes 0x800, and its low
    // nibble belongs to the second and is kept.
    data[2] = BYTE(data[2] & 0x0F);
  }
}
