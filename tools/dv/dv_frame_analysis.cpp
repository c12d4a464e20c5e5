/*
 * Gathers the error counts and flags of one frame in a single walk over its DIF blocks, then adds
 * the recording flags and the metadata through separate pack searches. The audio format is read
 * before the walk because the "no sample" test depends on the sample size.
 */
#include "tools/dv/dv_frame_analysis.h"

#include "tools/dv/dv_audio_decoder.h"
#include "tools/dv/dv_audio_format.h"
#include "tools/dv/dv_block_damage.h"
#include "tools/dv/dv_pack_reader.h"

namespace {

constexpr BYTE kRecordingStartBit = 0x80;  // AAUX source control data byte 2, 0 = set
constexpr BYTE kRecordingEndBit = 0x40;

// Whether every sample of an audio block's data is the "no sample" code (as MediaInfo counts an
// audio error block).
bool AllErrorCode(const BYTE* block, bool twelveBit) {
  const DvAudioDecoder::NoSampleCount count = DvAudioDecoder::CountNoSampleCodes(block, twelveBit);
  return count.codes == count.samples;
}

}  // namespace

void DvFrameAnalysis::Analyse(const BYTE* frame, const DvFrameFormat& video,
                              DvFrameAnalysis* analysis) {
  DvFrameAnalysis& a = *analysis;
  // Clears what an earlier frame left, since the counters below only add up and the flags are set
  // only when their pack is found.
  a = DvFrameAnalysis();
  a.sequences = video.Sequences();
  DvAudioFormat format;
  uint32_t samples = 0;
  // A frame without a usable source pack is tested as 16-bit audio.
  const bool twelveBit =
      DvAudioFormat::FromFrame(frame, video, &format, &samples) && format.BitsPerSample() == 12;

  for (uint32_t sequence = 0; sequence < a.sequences; ++sequence) {
    bool hasPack = false;
    for (uint32_t n = 0; n < DvFrameFormat::kBlocksPerSequence; ++n) {
      const BYTE* block = frame + DvPackReader::BlockOffset(sequence, n);
      const DvBlockDamage::Section section = DvBlockDamage::ExpectedSection(n);
      // Counted independently of the STA test below: a block of 0xFF in a video position adds to
      // `unreadable` and also to `concealed`, under code 15.
      if ((block[0] >> 5) != section) ++a.unreadable;
      if (section == DvBlockDamage::kVideo) {
        const uint32_t code = block[3] >> 4;
        if (code != 0) {
          ++a.concealed;
          ++a.byCode[code];
          ++a.bySequence[sequence];
        }
      } else if (section == DvBlockDamage::kAudio) {
        // Byte 3 is the pack's id, right after the block's three-byte ID. The id alone is enough;
        // the pack's contents are not checked.
        if (block[3] == DvAudioFormat::kSourcePackId) hasPack = true;
        if (AllErrorCode(block, twelveBit)) ++a.audioCodeBlocks[sequence];
      }
    }
    if (!hasPack) a.missingPack |= 1u << sequence;
  }

  const BYTE* control =
      DvPackReader(frame, video).Find(DvPackReader::Area::kAudio, DvAudioFormat::kControlPackId);
  if (control != nullptr) {
    a.recordingStart = (control[2] & kRecordingStartBit) == 0;
    a.recordingEnd = (control[2] & kRecordingEndBit) == 0;
  }
  a.metadata = DvFrameMetadata::FromFrame(frame, video);
}
