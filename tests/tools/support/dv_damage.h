#pragma once

#include <cstdint>
#include <vector>

#include "platform/platform.h"
#include "tools/dv/dv_frame_format.h"

// Damages a DV frame as a deck shows damage, for the tests' own damaged tapes: STA codes in
// video blocks, the "no sample" code in audio blocks, audio source packs taken away, and the
// timecode, recording date/time and recording start/end flags rewritten in every copy of their
// packs.
class DvDamage {
 public:
  static constexpr int kAll = -1;

  // An undamaged frame to damage: the synthetic clip's blocks with STA 0 in every video block,
  // silence in the audio blocks, and in every sequence the packs a camcorder writes: timecode
  // 00:00:00:00, recording date 2005-08-01 and time 09:05:00, and (with `audio`) the audio source
  // pack of 48 kHz 16-bit and the source control pack with neither recording flag.
  static std::vector<BYTE> CleanFrame(DvVideoStandard standard, bool audio = true);

  // Sets STA `code` in the first `count` video blocks (kAll: every one) of DIF sequence
  // `sequence` (kAll: every sequence, in order).
  static void SetSta(BYTE* frame, const DvFrameFormat& video, uint32_t code, int sequence,
                     int count);
  // Fills the first `blocks` audio blocks (kAll: nine) of `sequence` (kAll: every sequence of
  // the channel's half) of channel `channel` (0 or 1) with the error code: 0x8000 words, or
  // 0x800 12-bit codes when `twelveBit`.
  static void SetAudioError(BYTE* frame, const DvFrameFormat& video, uint32_t channel, int sequence,
                            int blocks, bool twelveBit = false);
  // Empties every audio source pack (0x50) of the sequences [firstSequence, endSequence).
  static void RemoveSourcePack(BYTE* frame, const DvFrameFormat& video, uint32_t firstSequence,
                               uint32_t endSequence);
  // Rewrites every timecode pack (0x13), non-drop-frame.
  static void SetTimecode(BYTE* frame, const DvFrameFormat& video, uint32_t hours, uint32_t minutes,
                          uint32_t seconds, uint32_t frames);
  // Rewrites every recording date (0x62, 0x52) and time (0x63, 0x53) pack; year 2000..2099.
  static void SetRecorded(BYTE* frame, const DvFrameFormat& video, uint32_t year, uint32_t month,
                          uint32_t day, uint32_t hours, uint32_t minutes, uint32_t seconds);
  // Empties every recording date and time pack: a frame that says nothing of when it was made.
  static void RemoveRecorded(BYTE* frame, const DvFrameFormat& video);
  // Sets REC ST and REC END of every AAUX source control pack (0x51).
  static void SetAudioControl(BYTE* frame, const DvFrameFormat& video, bool recordingStart,
                              bool recordingEnd);
};
