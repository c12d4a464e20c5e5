#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

// What a merge of several passes of one tape made (dvcapture --merge): how each pass
// contributed, which frames of the output are still damaged, and the stretches of tape to
// capture again. Frames are numbered as in the output, from 0.
struct MergeReport {
  struct Pass {
    std::string path;
    int64_t framesRead = 0;
    int64_t framesWhole = 0;  // frames it gave whole
    int64_t blocksGiven = 0;  // DIF blocks it gave to frames rebuilt from blocks
  };
  struct DamagedFrame {
    int64_t frame = 0;
    std::string timecode, recorded;  // "" when the frame has none
    uint32_t blocks = 0;             // DIF blocks left damaged, audio blocks included
    uint32_t audioBlocks = 0;
  };
  // A stretch to capture again: damaged frames in a row, and the frames on both sides of frames
  // missing from every pass. The timecodes are those of its first and last output frame.
  struct Range {
    int64_t firstFrame = 0, lastFrame = 0;
    std::string from, to;
    int64_t damagedFrames = 0, missingFrames = 0;
  };

  std::vector<Pass> passes;
  int64_t framesWhole = 0;    // taken whole from one pass
  int64_t framesRebuilt = 0;  // rebuilt from the blocks of several
  std::vector<DamagedFrame> framesDamaged;
  int64_t framesMissing = 0;  // by the timecode, missing from every pass
  // The audio blocks on their own: frames whose audio came from more than one pass, audio blocks
  // taken from a later pass than the frame's first copy, frames and blocks left with errors.
  int64_t audioFramesRebuilt = 0;
  int64_t audioBlocksRebuilt = 0;
  int64_t audioFramesDamaged = 0;
  int64_t audioBlocksDamaged = 0;
  std::vector<Range> recapture;

  // Report lines ("  name: value").
  void AppendText(std::string* text) const;
  nlohmann::json Json() const;
};
