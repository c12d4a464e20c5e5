#pragma once

#include <memory>

#include "tools/dv/dv_audio_format.h"
#include "tools/dv/dv_frame_metadata.h"
#include "tools/dvcapture/capture_options.h"
#include "tools/dvcapture/capture_status.h"
#include "tools/dvcapture/dv_file_reader.h"
#include "tools/dvcapture/dv_merge_source.h"
#include "tools/dvcapture/frame_writer.h"
#include "tools/dvcapture/wav_file_reader.h"

// What a capture will do, decided before anything is written: the input opened and probed (its
// standard, and its first frame's metadata, audio and packs), the --merge passes lined up, the
// WAV file of --audio opened, and from them the layout of the output (format, audio streams,
// a type-1 stream's format block).
//
// Used by the capture's main thread; once pushing starts, the reader (or the merge) belongs to
// the video's push thread until it has finished.
class CapturePlan {
 public:
  // Refusals are kBadInput (the input or a pass), kTruncatedInput (not one whole frame).
  CaptureStatus Open(const CaptureOptions& options);

  DvFileReader& Reader() { return reader; }
  const DvFileReader& Reader() const { return reader; }
  WavFileReader& Wav() { return wav; }
  // The merged passes (--merge), read instead of the reader's frames; null without.
  DvMergeSource* Merge() const { return merge.get(); }

  const CaptureLayout& Layout() const { return layout; }
  // Whether a type-2 capture takes its audio from the tape (not --audio), and in what format it
  // begins.
  bool TapeAudio() const { return tapeAudio; }
  const DvAudioFormat& TapeAudioFormat() const { return tapeAudioFormat; }
  // The first frame's timecode and recording time (the first merged frame's with --merge).
  const DvFrameMetadata& FirstFrame() const { return firstFrame; }
  // The frames to come, as far as known ahead (0: not known, a stream or a merge).
  int64_t InputFrames() const { return merge ? 0 : reader.WholeFrameCount(); }

 private:
  DvFileReader reader;
  WavFileReader wav;
  std::unique_ptr<DvMergeSource> merge;
  CaptureLayout layout;
  bool tapeAudio = false;
  DvAudioFormat tapeAudioFormat;
  DvFrameMetadata firstFrame;
};
