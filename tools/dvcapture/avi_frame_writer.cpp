#include "tools/dvcapture/avi_frame_writer.h"

#include "tools/dvcapture/avi_header_fix.h"
#include "tools/dvcapture/video_media_type.h"

AviFrameWriter::AviFrameWriter(std::wstring path, const DvFrameFormat& format,
                               const WAVEFORMATEX* audio)
    : pending(std::move(path)), format(format), hasAudio(audio != nullptr) {
  if (audio != nullptr) {
    audioFormat = *audio;
    audioFormat.cbSize = 0;
  }
}

AviFrameWriter::~AviFrameWriter() { Close(); }

void AviFrameWriter::Close() {
  audioStream.Reset();
  stream.Reset();
  file.Reset();
}

CaptureStatus AviFrameWriter::Open() {
  const CaptureStatus writable = pending.CheckWritable();
  if (!writable.IsOk()) return writable;
  const std::string name = "output " + Utf8(pending.FinalPath());
  // The handler is named because the temporary name's extension would not select it.
  CLSID handler = kClsidAviFileHandler;
  HRESULT result = AVIFileOpenW(file.Put(), pending.TemporaryPath().c_str(),
                                OF_CREATE | OF_WRITE | OF_SHARE_EXCLUSIVE, &handler);
  if (FAILED(result)) {
    return CaptureStatus::FromHresult(ExitCode::kOutputFailed, name + ": cannot be created",
                                      result);
  }

  AVISTREAMINFOW info = {};
  info.fccType = streamtypeVIDEO;
  info.fccHandler = VideoMediaType::kDvsdFourCc;
  info.dwScale = format.RateDenominator();
  info.dwRate = format.RateNumerator();
  info.dwSuggestedBufferSize = format.FrameBytes();
  info.dwQuality = static_cast<DWORD>(-1);
  info.dwSampleSize = 0;  // one frame per sample, sizes given by each write
  SetRect(&info.rcFrame, 0, 0, format.Width(), format.Height());
  wcscpy(info.szName, L"DV video");
  result = AVIFileCreateStreamW(file.Get(), stream.Put(), &info);
  if (FAILED(result)) {
    return CaptureStatus::FromHresult(ExitCode::kOutputFailed, name + ": no video stream", result);
  }
  VideoMediaType type(format);
  BITMAPINFOHEADER bitmap = type.Info().bmiHeader;
  result = AVIStreamSetFormat(stream.Get(), 0, &bitmap, sizeof bitmap);
  if (FAILED(result)) {
    return CaptureStatus::FromHresult(ExitCode::kOutputFailed, name + ": stream format refused",
                                      result);
  }
  if (!hasAudio) return CaptureStatus::Ok();

  AVISTREAMINFOW sound = {};
  sound.fccType = streamtypeAUDIO;
  sound.dwScale = audioFormat.nBlockAlign;  // one sample block per AVI sample
  sound.dwRate = audioFormat.nAvgBytesPerSec;
  sound.dwSampleSize = audioFormat.nBlockAlign;
  sound.dwQuality = static_cast<DWORD>(-1);
  sound.dwSuggestedBufferSize = audioFormat.nAvgBytesPerSec / 10;
  wcscpy(sound.szName, L"PCM audio");
  result = AVIFileCreateStreamW(file.Get(), audioStream.Put(), &sound);
  if (FAILED(result)) {
    return CaptureStatus::FromHresult(ExitCode::kOutputFailed, name + ": no audio stream", result);
  }
  result = AVIStreamSetFormat(audioStream.Get(), 0, &audioFormat, sizeof audioFormat);
  if (FAILED(result)) {
    return CaptureStatus::FromHresult(ExitCode::kOutputFailed, name + ": audio format refused",
                                      result);
  }
  return CaptureStatus::Ok();
}

CaptureStatus AviFrameWriter::WriteAudio(const BYTE* samples, uint32_t bytes) {
  if (!audioStream) return FrameWriter::WriteAudio(samples, bytes);
  if (framesWritten == 0) {
    // Held until the first video frame is stored: a file whose first chunk is audio gets an
    // index that readers guessing absolute against relative offsets (the platform's own AVIFile
    // reader among them) misread.
    heldAudio.emplace_back(samples, samples + bytes);
    return CaptureStatus::Ok();
  }
  return AppendAudio(samples, bytes);
}

CaptureStatus AviFrameWriter::WriteHeldAudio() {
  for (const std::vector<BYTE>& chunk : heldAudio) {
    const CaptureStatus written = AppendAudio(chunk.data(), static_cast<uint32_t>(chunk.size()));
    if (!written.IsOk()) return written;
  }
  heldAudio.clear();
  return CaptureStatus::Ok();
}

CaptureStatus AviFrameWriter::AppendAudio(const BYTE* samples, uint32_t bytes) {
  // Appended (start -1): the platform's writer counts an audio stream's length its own way.
  const HRESULT result =
      AVIStreamWrite(audioStream.Get(), -1, static_cast<LONG>(bytes / audioFormat.nBlockAlign),
                     const_cast<BYTE*>(samples), static_cast<LONG>(bytes), 0, nullptr, nullptr);
  if (FAILED(result)) {
    return CaptureStatus::FromHresult(ExitCode::kOutputFailed,
                                      "output " + Utf8(pending.FinalPath()) + ": audio chunk " +
                                          std::to_string(audioChunksWritten + 1) +
                                          " cannot be written",
                                      result);
  }
  ++audioChunksWritten;
  audioSamplesWritten += bytes / audioFormat.nBlockAlign;
  return CaptureStatus::Ok();
}

CaptureStatus AviFrameWriter::WriteFrame(const BYTE* frame, uint32_t bytes) {
  if (!stream) return CaptureStatus::Failure(ExitCode::kOutputFailed, "output is not open");
  const HRESULT result =
      AVIStreamWrite(stream.Get(), static_cast<LONG>(framesWritten), 1, const_cast<BYTE*>(frame),
                     static_cast<LONG>(bytes), AVIIF_KEYFRAME, nullptr, nullptr);
  if (FAILED(result)) {
    return CaptureStatus::FromHresult(ExitCode::kOutputFailed,
                                      "output " + Utf8(pending.FinalPath()) + ": frame " +
                                          std::to_string(framesWritten + 1) + " cannot be written",
                                      result);
  }
  ++framesWritten;
  return framesWritten == 1 ? WriteHeldAudio() : CaptureStatus::Ok();
}

CaptureStatus AviFrameWriter::Finish() {
  if (!file) return CaptureStatus::Failure(ExitCode::kOutputFailed, "output is not open");
  const CaptureStatus held = WriteHeldAudio();  // audio of a capture without any video frame
  if (!held.IsOk()) return held;
  Close();  // the AVI index and headers are written when the file is released
  if (hasAudio) {
    const CaptureStatus fixed = AviHeaderFix::SetAudioLength(
        pending.TemporaryPath(), static_cast<uint32_t>(audioSamplesWritten));
    if (!fixed.IsOk()) return fixed;
  }
  return pending.Commit();
}
