#include "tools/dvcapture/frame_writer.h"

#include "tools/dvcapture/avi_frame_writer.h"
#include "tools/dvcapture/dv_frame_writer.h"

namespace {

bool EndsWithNoCase(const std::wstring& text, const wchar_t* suffix) {
  const size_t length = wcslen(suffix);
  return text.size() > length && _wcsicmp(text.c_str() + text.size() - length, suffix) == 0;
}

}  // namespace

std::unique_ptr<FrameWriter> FrameWriter::ForPath(const std::wstring& path,
                                                  const DvFrameFormat& format,
                                                  const WAVEFORMATEX* audio) {
  if (EndsWithNoCase(path, L".avi")) return std::make_unique<AviFrameWriter>(path, format, audio);
  if (EndsWithNoCase(path, L".dv") && audio == nullptr)
    return std::make_unique<DvFrameWriter>(path);
  return nullptr;
}

bool FrameWriter::IsAviPath(const std::wstring& path) { return EndsWithNoCase(path, L".avi"); }

CaptureStatus FrameWriter::WriteAudio(const BYTE*, uint32_t) {
  return CaptureStatus::Failure(ExitCode::kOutputFailed, "this output has no audio stream");
}

bool FrameWriter::IsKnownExtension(const std::wstring& path) {
  return EndsWithNoCase(path, L".avi") || EndsWithNoCase(path, L".dv");
}
