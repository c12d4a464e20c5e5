#pragma once

#include <cstdint>
#include <vector>

#include "platform/platform.h"
#include "tools/dv/dv_frame_format.h"

// A clean tape for the tests of what reads several captures of it: frames whose every video
// block has STA 0, with a running timecode (from 01:00:00:00, non-drop), a recording date and
// time that runs with the frames (from 2005-08-01 09:05:00; either or both may be left out), a
// video source control pack and audio of a tone that differs from frame to frame (48 kHz 16-bit, or
// 32 kHz 12-bit), plus the damage a worn tape and a deck leave in a capture.
class SyntheticTape {
 public:
  // Which of the tape's clocks the frames carry.
  enum class Clocks { kTimecodeAndRecorded, kRecordedOnly, kNone };
  static std::vector<std::vector<BYTE>> Frames(DvVideoStandard standard, int count,
                                               uint32_t audioBits = 16,
                                               Clocks clocks = Clocks::kTimecodeAndRecorded);

  // Block `block` of the frame (0 .. sequences x 150 - 1), counted over the whole frame.
  static BYTE* Block(BYTE* frame, uint32_t block) {
    return frame + size_t(block) * DvFrameFormat::kDifBlockBytes;
  }
  // The frame-wide number of video block `n` (0..134) of sequence `sequence`, and of audio block
  // `j` (0..8).
  static uint32_t VideoBlock(uint32_t sequence, uint32_t n);
  static uint32_t AudioBlock(uint32_t sequence, uint32_t j);
  // A video block whose macroblock status is `sta` (1..15): the deck concealed it.
  static void SetStatus(BYTE* frame, uint32_t block, BYTE sta);
  // The whole block overwritten with 0xFF, as a reader leaves lost data.
  static void Erase(BYTE* frame, uint32_t block);
  // Everything after the block's ID 0xFF.
  static void EraseAfterId(BYTE* frame, uint32_t block);
  // The first sample of an audio block replaced by the "no sample" code of its format.
  static void AudioError(BYTE* frame, uint32_t block, uint32_t audioBits);
};
