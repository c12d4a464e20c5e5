/*
 * Holds one constant table with a row per output format and three ways to search it: by enum
 * value, by command-line name and by a path's extension. The lookups hand out references or
 * pointers into that table, so callers do not own or free them. A row also carries the function
 * that creates its writer, so code that has a descriptor needs no switch over formats.
 */
#include "tools/dvcapture/output_format_descriptor.h"

#include <cwchar>

#include "tools/dvcapture/avi_frame_writer.h"
#include "tools/dvcapture/dv_frame_writer.h"

namespace {

// Has no use for the layout, but takes it to match the createWriter signature.
std::unique_ptr<FrameWriter> RawWriter(const std::wstring& path, const CaptureLayout&) {
  return std::make_unique<DvFrameWriter>(path);
}

std::unique_ptr<FrameWriter> AviWriter(const std::wstring& path, const CaptureLayout& layout) {
  return std::make_unique<AviFrameWriter>(path, layout);
}

// An AVI chunk: an 8-byte header and a pad byte at most; indexed by a standard index entry and,
// in the first RIFF, a legacy one; finished with index and segment headers well within 64 KiB.
constexpr uint64_t kAviChunkOverhead = 8 + 1;
// 8 bytes for the standard index entry plus 16 for the legacy one. Chunks after the first RIFF
// lack the legacy entry, so this is an upper bound.
constexpr uint64_t kAviIndexBytesPerChunk = 8 + 16;
constexpr uint64_t kAviFinishBytes = 64 * 1024;

// Values are positional and follow the struct's field order. dv1 and dv2 share ".avi", and only
// dv2 is marked as its default. Raw stays first because Of falls back to the first row.
const OutputFormatDescriptor kFormats[] = {
    {OutputFormat::kRaw, "raw", L".dv", true, false, false, 0, 0, 0, RawWriter},
    {OutputFormat::kDv1, "dv1", L".avi", false, false, true, kAviChunkOverhead,
     kAviIndexBytesPerChunk, kAviFinishBytes, AviWriter},
    {OutputFormat::kDv2, "dv2", L".avi", true, true, false, kAviChunkOverhead,
     kAviIndexBytesPerChunk, kAviFinishBytes, AviWriter},
};

}  // namespace

const OutputFormatDescriptor& OutputFormatDescriptor::Of(OutputFormat format) {
  for (const OutputFormatDescriptor& descriptor : kFormats) {
    if (descriptor.format == format) return descriptor;
  }
  return kFormats[0];
}

const OutputFormatDescriptor* OutputFormatDescriptor::Named(const std::string& name) {
  for (const OutputFormatDescriptor& descriptor : kFormats) {
    if (name == descriptor.name) return &descriptor;
  }
  return nullptr;
}

// For "tape.avi" the dv1 row is skipped, as it is no default, and dv2 is returned.
const OutputFormatDescriptor* OutputFormatDescriptor::ForOutput(const std::wstring& path) {
  for (const OutputFormatDescriptor& descriptor : kFormats) {
    if (descriptor.defaultForExtension && descriptor.Fits(path)) return &descriptor;
  }
  return nullptr;
}

bool OutputFormatDescriptor::Fits(const std::wstring& path) const {
  const size_t length = std::wcslen(extension);
  // The length test runs first, so the subtraction cannot wrap below zero. It also means a path
  // that is nothing but ".avi" does not fit; "a.avi" compares from index 5 - 4 = 1.
  return path.size() > length && _wcsicmp(path.c_str() + path.size() - length, extension) == 0;
}
