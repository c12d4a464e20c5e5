#pragma once

#include <memory>
#include <string>
#include <vector>

#include "tools/dv/dv_frame_metadata.h"
#include "tools/dvcapture/frame_writer.h"
#include "tools/dvcapture/output_names.h"

// The files a capture writes: one, or a new one at every split. Each file is complete on its
// own (its own headers and indexes, its own .part renamed when it is done); only the last can be
// left incomplete by an early end. Splits fall only between whole frames, with each frame's audio
// in the frame's file. Used by the capture's main thread.
class OutputSequence {
 public:
  // What one file holds, for the reports.
  struct File {
    std::wstring path;  // the final name, or the .part an early end left
    // The name the file would have had, when a file of that name was there (and is kept);
    // empty otherwise.
    std::wstring movedAside;
    // Temporary files of earlier captures in the way of this one's, left as they were.
    std::vector<std::wstring> leftAlone;
    int64_t frames = 0;
    int64_t audioSamples = 0;
    std::string firstTimecode;
    std::string firstRecorded;
    uint64_t bytes = 0;
    bool complete = false;
    std::string began;  // why the file begins: "capture start", "audio format change", ...
  };

  OutputSequence(const CaptureOptions& options, const CaptureLayout& layout);

  // Opens the first file; `first` is the first frame's metadata (for its name).
  CaptureStatus Open(const DvFrameMetadata& first);
  // Which limit of the rules ("size limit", "frame limit", "duration limit") starts a new file
  // before a frame of `frameBytes`, each frame bringing at most `audioBytes` of audio, given what
  // the current file holds and the audio still to come for its frames; "" for none. (Recording
  // breaks are the caller's to tell.)
  std::string LimitReached(uint32_t frameBytes, uint32_t audioBytes) const;
  // Completes the current file under its name and opens the next, named from `first`, which
  // begins for `reason`. With `audio`, the next file's audio stream has that format (the tape's
  // audio changed); a current file that holds no frame yet is then begun again instead. Files
  // from then on are named as split files are, even when the rules split nothing.
  CaptureStatus Split(const DvFrameMetadata& first, const std::string& reason,
                      const WAVEFORMATEX* audio = nullptr);
  CaptureStatus WriteFrame(const BYTE* frame, uint32_t bytes);
  CaptureStatus WriteAudio(const BYTE* samples, uint32_t bytes);
  // Completes the last file: named if `complete`, else kept as .part.
  CaptureStatus Finish(bool complete);

  // Totals over all files.
  int64_t FramesWritten() const { return framesBefore + (writer ? writer->FramesWritten() : 0); }
  int64_t AudioChunksWritten() const;
  int64_t AudioSamplesWritten() const;
  // Frames in the current file.
  int64_t FramesInFile() const { return writer ? writer->FramesWritten() : 0; }
  // The files so far, the current one last (its counts final once finished).
  const std::vector<File>& Files() const { return files; }

 private:
  CaptureStatus OpenNext(const DvFrameMetadata& first, const std::string& reason);
  // A writer for the last file's name, set to name its file as the options say, and opened.
  CaptureStatus StartWriter();
  // Closes the current file and fills in its record.
  CaptureStatus Close(bool complete);

  const CaptureOptions& options;
  CaptureLayout layout;  // the audio format changes where the tape's does
  OutputNames names;
  std::unique_ptr<FrameWriter> writer;
  std::vector<File> files;
  int64_t framesBefore = 0;  // in the files already closed
  int64_t chunksBefore = 0;
  int64_t samplesBefore = 0;
};
