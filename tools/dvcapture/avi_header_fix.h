#pragma once

#include <cstdint>
#include <string>

#include "tools/dvcapture/capture_status.h"

// Corrects the length recorded in the stream header of an AVI file's audio stream. The
// platform's AVI writer (Wine's, at least) counts an audio stream's length in chunks written
// rather than in sample blocks, so that readers which trust the header see a few samples of
// audio; the real count is known to the program that wrote the file. Where the header is
// already right, nothing is written.
class AviHeaderFix {
 public:
  // Sets the dwLength of the first 'auds' stream header in the closed file `path` to `samples`.
  static CaptureStatus SetAudioLength(const std::wstring& path, uint32_t samples);
};
