#pragma once

#include <array>
#include <cstdint>

#include "platform/platform.h"
#include "tools/dv/dv_frame_format.h"
#include "tools/dv/dv_frame_metadata.h"

// One frame's facts as an archivist checks them, counted the way MediaInfo's DV analysis
// counts them (measured with MediaInfo 23.04 on frames damaged on purpose):
//   - Video: every video block whose STA (high nibble of byte 3) is not 0 is a concealed block,
//     counted by its code (1..F, every one of them) and by its DIF sequence. A frame whose video
//     blocks are all concealed is fully concealed.
//   - Audio: an audio block is an error block when every sample in its 72 data bytes is the "no
//     sample" code (0x8000 of 16-bit audio; a block with one good sample is not). 12-bit audio
//     carries two codes of 0x800 in three bytes (80 80 00). Channel 1 (MediaInfo's CH1) is the
//     first half of the DIF sequences, channel 2 the second.
//   - A DIF sequence whose nine audio blocks carry no audio source pack (0x50, damaged or not)
//     has lost its audio: once a tape has shown audio, MediaInfo counts its nine blocks as
//     error blocks ("no valid DIF" for a whole channel). Whether the tape has shown audio is the
//     tape's to know (DvTapeAnalysis); the frame tells which sequences lack the pack.
//   - Recording start and end: the AAUX source control pack (0x51), data byte 2 bit 7 (REC ST)
//     and bit 6 (REC END), 0 meaning set. MediaInfo reads these, not the VAUX source control
//     pack's REC ST that DvFrameMetadata reads for splitting.
//   - Timecode and recording date/time as DvFrameMetadata reads them.
//   - Unreadable blocks: blocks whose ID's section type is not the one of their place (see
//     DvBlockDamage), what a reader leaves where it lost the data. MediaInfo does not count them.
//
// Pure: fed a frame's bytes, it keeps nothing of them; usable from any thread, allocates nothing.
class DvFrameAnalysis {
 public:
  static constexpr uint32_t kMaxSequences = 12;
  static constexpr uint32_t kCodes = 16;  // STA 0 (no error) .. F
  static constexpr uint32_t kChannels = 2;
  static constexpr uint32_t kAudioBlocksPerSequence = 9;

  static void Analyse(const BYTE* frame, const DvFrameFormat& video, DvFrameAnalysis* analysis);

  uint32_t Sequences() const { return sequences; }
  // The channel (0: CH1, 1: CH2) whose audio lives in DIF sequence `sequence`.
  uint32_t ChannelOf(uint32_t sequence) const { return sequence < sequences / 2 ? 0 : 1; }

  // Video blocks of the frame (1350 NTSC, 1620 PAL) and the concealed ones.
  uint32_t VideoBlocks() const { return 135 * sequences; }
  uint32_t ConcealedBlocks() const { return concealed; }
  // Concealed blocks with STA `code` (1..15); 0 for code 0.
  uint32_t ConcealedWithCode(uint32_t code) const { return code < kCodes ? byCode[code] : 0; }
  uint32_t ConcealedInSequence(uint32_t sequence) const {
    return sequence < kMaxSequences ? bySequence[sequence] : 0;
  }
  bool FullyConcealed() const { return concealed == VideoBlocks(); }

  // Audio blocks of the sequence whose samples are all the error code.
  uint32_t AudioCodeBlocks(uint32_t sequence) const {
    return sequence < kMaxSequences ? audioCodeBlocks[sequence] : 0;
  }
  // Whether the sequence's audio blocks carry no audio source pack.
  bool SourcePackMissing(uint32_t sequence) const {
    return sequence < kMaxSequences && (missingPack >> sequence & 1) != 0;
  }
  // Whether any sequence carries an audio source pack.
  bool HasSourcePack() const { return missingPack != (1u << sequences) - 1; }
  // The audio error blocks of the sequence as MediaInfo counts them: all nine when its source
  // pack is missing and `audioSeen` (the tape has shown audio), else those of the error code.
  uint32_t AudioErrorBlocks(uint32_t sequence, bool audioSeen) const {
    return audioSeen && SourcePackMissing(sequence) ? kAudioBlocksPerSequence
                                                    : AudioCodeBlocks(sequence);
  }

  uint32_t UnreadableBlocks() const { return unreadable; }
  bool RecordingStart() const { return recordingStart; }
  bool RecordingEnd() const { return recordingEnd; }
  const DvFrameMetadata& Metadata() const { return metadata; }

 private:
  uint32_t sequences = 0;
  uint32_t concealed = 0;
  std::array<uint32_t, kCodes> byCode{};
  std::array<uint32_t, kMaxSequences> bySequence{};
  std::array<uint32_t, kMaxSequences> audioCodeBlocks{};
  uint32_t unreadable = 0;
  uint32_t missingPack = 0;  // bit s: sequence s lacks the source pack
  bool recordingStart = false;
  bool recordingEnd = false;
  DvFrameMetadata metadata;
};
