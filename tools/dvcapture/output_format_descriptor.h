#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "tools/dvcapture/capture_options.h"

class FrameWriter;
struct CaptureLayout;

// What each output format is, in one table: its name on the command line, the extension of its
// files, how the tape's audio travels, the media type the filter offers for it, its writer, and
// what a file costs beyond the frames (for --size). Everything that differs between raw, dv1
// and dv2 is read from here.
struct OutputFormatDescriptor {
  OutputFormat format;
  const char* name;          // "raw", "dv1", "dv2"
  const wchar_t* extension;  // of its files: ".dv" or ".avi"
  // The format an output of this extension gets when --format does not say.
  bool defaultForExtension;
  // The tape's audio travels apart from the frames, as PCM through a filter of its own (dv2);
  // otherwise it stays inside the frames.
  bool audioApart;
  // The filter offers interleaved DV (one 'iavs' stream with a DVINFO block, dv1) rather than
  // DV video.
  bool interleaved;
  // Bytes a file spends per chunk beyond its payload (chunk header and pad), on its index per
  // chunk at most, and once when it is finished (index headers, segment headers).
  uint64_t chunkOverhead;
  uint64_t indexBytesPerChunk;
  uint64_t finishBytes;
  std::unique_ptr<FrameWriter> (*createWriter)(const std::wstring& path,
                                               const CaptureLayout& layout);

  static const OutputFormatDescriptor& Of(OutputFormat format);
  // The format of that name; null for none.
  static const OutputFormatDescriptor* Named(const std::string& name);
  // The format an output path gets by default from its extension (any case); null for none.
  static const OutputFormatDescriptor* ForOutput(const std::wstring& path);
  // Whether `path` ends in this format's extension (any case).
  bool Fits(const std::wstring& path) const;
};
