// libFuzzer target: a DV input as the capture program reads it. Each case is read twice, as a
// file on disk and as standard input (a pipe handing over 4 to 64 KiB at a time), and each frame
// the reader yields goes where the capture sends it: the first frame's metadata, DVINFO block and
// audio format (CaptureSession::OpenInput, OutputSequence), every frame's audio decoded by
// DvAudioSource::Take's own step (DvFrameAudio), and every frame through the
// tape monitor (OutputMux::BeforeFrame). The readers' promises are checked: a refusal is
// kBadInput with a message, every frame is the input's bytes at its place (after the bytes
// skipped before it) and holds a frame, the frames, skipped bytes and tail of a reading to its
// end add up to the input, no more frames than the file holds, no handle left open, and the
// same bytes give the same frames and skips from a file and from a pipe.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "tests/fuzz/fuzz_check.h"
#include "tests/fuzz/native/memory_files.h"
#include "tools/dv/dv_audio_format.h"
#include "tools/dv/dv_frame_audio.h"
#include "tools/dv/dv_frame_metadata.h"
#include "tools/dv/dv_info_block.h"
#include "tools/dv/dv_tape_monitor.h"
#include "tools/dvcapture/dv_file_reader.h"

namespace {

struct Outcome {
  bool opened = false;
  bool firstFrame = false;
  int64_t frames = 0;       // frames ReadFrame yielded
  HRESULT end = S_OK;       // what the last ReadFrame returned
  int64_t wholeFrames = 0;  // at the end
  uint32_t tailBytes = 0;
  std::vector<SkippedBytes> skips;
};

void CheckRefusal(const CaptureStatus& status, const char* what) {
  FUZZ_CHECK(status.Code() == ExitCode::kBadInput, what);
  FUZZ_CHECK(!status.Message().empty(), what);
}

// DvAudioSource::Take's audio step, with its promises: every frame's samples within its
// format's range, and room for them in the buffer the step keeps.
void TakeAudio(DvFrameAudio* audio, const DvFrameFormat& video, const BYTE* frame) {
  audio->Take(frame);
  const DvAudioFormat& format = audio->Format();
  FUZZ_CHECK(audio->SampleCount() >= format.MinSamplesPerFrame(video),
             "sample count below the rate's range");
  FUZZ_CHECK(audio->SampleCount() <= format.MaxSamplesPerFrame(video),
             "sample count above the rate's range");
}

// `bytes` is what the input holds: every frame must be the next FrameBytes() of them.
Outcome Capture(const std::wstring& path, const uint8_t* bytes, size_t size) {
  Outcome outcome;
  DvFileReader reader;
  const CaptureStatus opened = reader.Open(path);
  if (!opened.IsOk()) {
    CheckRefusal(opened, "Open refused the input");
    return outcome;
  }
  outcome.opened = true;
  const DvFrameFormat video = reader.Format();
  const BYTE* frame = reader.PeekFrame();
  if (frame == nullptr) {
    FUZZ_CHECK(reader.IsStream() || reader.WholeFrameCount() == 0,
               "no first frame in a file that holds a whole one");
  } else {
    outcome.firstFrame = true;
    // Only bytes that hold no frame come before it, skipped as frame 0's.
    uint64_t leading = 0;
    for (const SkippedBytes& skip : reader.Skips()) leading += skip.bytes;
    FUZZ_CHECK(leading + video.FrameBytes() <= size &&
                   std::memcmp(frame, bytes + leading, video.FrameBytes()) == 0,
               "the first frame is not the input's bytes after what was skipped");
    const DvFrameMetadata first = DvFrameMetadata::FromFrame(frame, video);
    const std::string names = first.TimecodeText() + first.RecordingText();
    FUZZ_CHECK(names.size() <= 32, "metadata texts longer than their fields");
    const DVINFO info = DvInfoBlock::FromFrame(frame, video);
    (void)info;
  }
  DvAudioFormat audioFormat;
  uint32_t samples = 0;
  const bool tapeAudio =
      frame != nullptr && DvAudioFormat::FromFrame(frame, video, &audioFormat, &samples);
  if (tapeAudio) FUZZ_CHECK(!audioFormat.Name().empty(), "audio format without a name");
  DvFrameAudio audio(video, audioFormat);
  DvTapeMonitor monitor(video);
  std::vector<DvTapeEvent> events;
  events.reserve(8);
  std::vector<BYTE> buffer(video.FrameBytes());
  const int64_t fileFrames = reader.WholeFrameCount();
  uint64_t offset = 0;  // where the next frame begins: the frames and skips before it
  size_t skipsSeen = 0;
  for (;;) {
    const int64_t index = reader.FramesRead();
    CaptureStatus status = CaptureStatus::Ok();
    const HRESULT result = reader.ReadFrame(buffer.data(), &status);
    outcome.end = result;
    if (result != S_OK) {
      if (FAILED(result)) CheckRefusal(status, "ReadFrame failed");
      FUZZ_CHECK(SUCCEEDED(result) || !status.IsOk(), "a failure with an ok status");
      break;
    }
    FUZZ_CHECK(reader.FramesRead() == index + 1, "FramesRead did not count the frame");
    FUZZ_CHECK(reader.IsStream() || reader.FramesRead() <= fileFrames,
               "more frames than the file holds");
    const std::vector<SkippedBytes>& skips = reader.Skips();
    for (; skipsSeen < skips.size(); ++skipsSeen) {
      FUZZ_CHECK(skips[skipsSeen].offset == offset && skips[skipsSeen].frame == index,
                 "a skip is not where the frames left off");
      offset += skips[skipsSeen].bytes;
    }
    FUZZ_CHECK(offset + video.FrameBytes() <= size &&
                   std::memcmp(buffer.data(), bytes + offset, video.FrameBytes()) == 0,
               "a frame is not the input's bytes at its place");
    FUZZ_CHECK(DvFileReader::HoldsFrame(buffer.data(), video), "a frame that holds no frame");
    offset += video.FrameBytes();
    ++outcome.frames;
    if (tapeAudio) TakeAudio(&audio, video, buffer.data());
    monitor.Look(buffer.data(), index, &events);
    FUZZ_CHECK(events.size() <= DvTapeMonitor::kMaxEventsPerFrame, "too many events for a frame");
    for (const DvTapeEvent& event : events)
      FUZZ_CHECK(event.frame == index, "event of another frame");
  }
  outcome.wholeFrames = reader.WholeFrameCount();
  outcome.tailBytes = reader.TailBytes();
  outcome.skips = reader.Skips();
  if (outcome.end == S_FALSE) {
    FUZZ_CHECK(reader.AtEnd() && outcome.wholeFrames == outcome.frames,
               "the end without the count of the frames read");
    uint64_t accounted = uint64_t(outcome.frames) * video.FrameBytes() + outcome.tailBytes;
    for (const SkippedBytes& skip : outcome.skips) accounted += skip.bytes;
    FUZZ_CHECK(accounted == size, "frames, skips and tail do not add up to the input");
  }
  return outcome;
}

void Print(const char* how, const Outcome& outcome) {
  std::fprintf(stderr,
               "%s: opened %d, first frame %d, frames %lld, end 0x%08X, whole frames %lld, tail "
               "%u, skips %zu\n",
               how, int(outcome.opened), int(outcome.firstFrame), (long long)outcome.frames,
               unsigned(outcome.end), (long long)outcome.wholeFrames, unsigned(outcome.tailBytes),
               outcome.skips.size());
}

bool Same(const Outcome& a, const Outcome& b) {
  if (a.opened != b.opened || a.firstFrame != b.firstFrame || a.frames != b.frames ||
      a.end != b.end) {
    return false;
  }
  if (a.skips.size() != b.skips.size()) return false;
  for (size_t k = 0; k < a.skips.size(); ++k) {
    if (a.skips[k].offset != b.skips[k].offset || a.skips[k].bytes != b.skips[k].bytes ||
        a.skips[k].frame != b.skips[k].frame) {
      return false;
    }
  }
  return !a.opened || FAILED(a.end) ||
         (a.wholeFrames == b.wholeFrames && a.tailBytes == b.tailBytes);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  MemoryFiles::Set(L"input.dv", data, size, MemoryFiles::Kind::kDisk);
  const Outcome disk = Capture(L"input.dv", data, size);
  // A pipe hands over what it has: pieces of 4 to 64 KiB, varied with the input so that frame
  // and piece boundaries fall everywhere.
  MemoryFiles::SetStandardInput(data, size, 4096 + size % 61440);
  const Outcome pipe = Capture(L"-", data, size);
  MemoryFiles::Clear();
  FUZZ_CHECK(MemoryFiles::OpenHandles() == 0, "a handle was left open");

  if (!Same(disk, pipe)) {
    Print("file", disk);
    Print("pipe", pipe);
  }
  FUZZ_CHECK(Same(disk, pipe), "a file and a pipe of the same bytes read differently");
  return 0;
}
