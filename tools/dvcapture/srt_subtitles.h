#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/dv/dv_frame_format.h"
#include "tools/dv/dv_frame_metadata.h"

// The date subtitles of --subtitles: for each output file an SRT file (NAME.srt beside it) whose
// cues show each frame's recording date and time, with the timecode of the cue's first frame on
// a second line; one cue for each change of the recorded second, timed to the file's own frames
// (frame k starts at k / frame rate, rounded down to the millisecond). Frames without a recording
// date get timecode cues instead, one per change of the timecode's second; frames with neither get
// none.
//
// Not thread-safe: the capture's main thread feeds it the frames it writes.
class SrtSubtitles {
 public:
  explicit SrtSubtitles(const DvFrameFormat& video) : video(video) {}

  // The next frame written, into file `file` (0-based; a new number starts the file's cues).
  void Add(const DvFrameMetadata& metadata, size_t file);
  // The SRT text of file `file` (empty when it has no cue).
  std::string Srt(size_t file) const;
  size_t Files() const { return files.size(); }

  // NAME.srt for the output file NAME.avi or NAME.dv (an early end's NAME.avi.part too).
  static std::wstring PathFor(const std::wstring& output);

 private:
  struct Cue {
    int64_t firstFrame = 0, endFrame = 0;  // in the file; end exclusive
    std::string key, text;
  };
  struct File {
    int64_t frames = 0;
    std::vector<Cue> cues;
  };
  std::string Time(int64_t frame) const;

  DvFrameFormat video;
  std::vector<File> files;
};
