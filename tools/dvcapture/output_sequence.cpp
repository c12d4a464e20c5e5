#include "tools/dvcapture/output_sequence.h"

#include "tools/dvcapture/output_format_descriptor.h"

OutputSequence::OutputSequence(const CaptureOptions& options, const CaptureLayout& layout)
    : options(options),
      layout(layout),
      names(options.output, options.split.Splits(), options.naming, options.overwrite) {}

CaptureStatus OutputSequence::Open(const DvFrameMetadata& first) {
  return OpenNext(first, "capture start");
}

CaptureStatus OutputSequence::OpenNext(const DvFrameMetadata& first, const std::string& reason) {
  File file;
  file.path = names.Next(first);
  file.began = reason;
  file.firstTimecode = first.TimecodeText();
  file.firstRecorded = first.RecordingText();
  files.push_back(file);
  return StartWriter();
}

CaptureStatus OutputSequence::StartWriter() {
  writer = FrameWriter::Create(files.back().path, layout);
  writer->AllowReplacing(options.overwrite);
  // A name taken by another program while the file was written: the next free one.
  writer->OnNameTaken([this] { return names.Another(writer->Output().FinalPath()); });
  const CaptureStatus opened = writer->Open();
  files.back().leftAlone = writer->Output().LeftAlone();
  return opened;
}

std::string OutputSequence::LimitReached(uint32_t frameBytes, uint32_t audioBytes) const {
  const SplitRules& rules = options.split;
  const int64_t frames = FramesInFile();
  if (frames == 0) return "";  // a file holds at least one frame, whatever the limit
  if (rules.maxFrames != 0 && frames >= rules.maxFrames) return "frame limit";
  if (rules.maxSeconds != 0.0 &&
      double(frames + 1) > rules.maxSeconds * layout.video.FramesPerSecond() + 1e-9) {
    return "duration limit";
  }
  if (rules.maxBytes != 0) {
    // The file as it would be finished with this frame in it: what it holds, the frame, the
    // audio of every frame whose audio has yet to come (it lags behind the video), and the index
    // entries of every chunk (a generous bound for a raw stream too).
    const int64_t audioChunks = AudioChunksWritten() - chunksBefore;
    const uint64_t audioToCome = layout.hasAudio ? uint64_t(frames + 1 - audioChunks) : 0;
    const uint64_t chunks = uint64_t(frames + 1) + uint64_t(audioChunks) + audioToCome;
    const OutputFormatDescriptor& costs = OutputFormatDescriptor::Of(layout.format);
    const uint64_t projected = writer->FileBytes() + frameBytes + costs.chunkOverhead +
                               audioToCome * (audioBytes + 2 * costs.chunkOverhead) +
                               chunks * costs.indexBytesPerChunk + costs.finishBytes;
    if (projected > rules.maxBytes) return "size limit";
  }
  return "";
}

CaptureStatus OutputSequence::Split(const DvFrameMetadata& first, const std::string& reason,
                                    const WAVEFORMATEX* audio) {
  if (audio != nullptr) {
    layout.audio = *audio;
    names.SplitFromNowOn();
    if (FramesInFile() == 0) {
      // Nothing in the file yet: it begins again with the new audio (a writer let go before
      // Finish leaves nothing behind).
      writer.reset();
      return StartWriter();
    }
  }
  const CaptureStatus closed = Close(true);
  if (!closed.IsOk()) return closed;
  return OpenNext(first, reason);
}

CaptureStatus OutputSequence::Close(bool complete) {
  const CaptureStatus finished = writer->Finish(complete);
  File& file = files.back();
  file.frames = writer->FramesWritten();
  file.audioSamples = writer->AudioSamplesWritten();
  file.bytes = writer->FileBytes();
  file.complete = complete && finished.IsOk();
  file.path = file.complete ? writer->Output().FinalPath() : writer->Output().TemporaryPath();
  const std::wstring wanted = names.Wanted(writer->Output().FinalPath());
  if (wanted != writer->Output().FinalPath()) file.movedAside = wanted;
  framesBefore += writer->FramesWritten();
  chunksBefore += writer->AudioChunksWritten();
  samplesBefore += writer->AudioSamplesWritten();
  return finished;
}

CaptureStatus OutputSequence::WriteFrame(const BYTE* frame, uint32_t bytes) {
  return writer->WriteFrame(frame, bytes);
}

CaptureStatus OutputSequence::WriteAudio(const BYTE* samples, uint32_t bytes) {
  return writer->WriteAudio(samples, bytes);
}

CaptureStatus OutputSequence::Finish(bool complete) {
  if (!writer) return CaptureStatus::Ok();
  const CaptureStatus closed = Close(complete);
  writer.reset();
  return closed;
}

int64_t OutputSequence::AudioChunksWritten() const {
  return chunksBefore + (writer ? writer->AudioChunksWritten() : 0);
}

int64_t OutputSequence::AudioSamplesWritten() const {
  return samplesBefore + (writer ? writer->AudioSamplesWritten() : 0);
}
