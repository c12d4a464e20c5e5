/*
 * Reads one video frame, gives its bytes to the audio source, then stamps its times.
 */
#include "tools/dvcapture/dv_frame_source.h"

HRESULT DvFrameSource::ReadFrame(BYTE* buffer, uint32_t* bytes, REFERENCE_TIME* start,
                                 REFERENCE_TIME* stop, CaptureStatus* status) {
  // Taken before the read raises FramesRead, so the first frame gets index 0.
  const int64_t index = reader->FramesRead();
  const HRESULT result = reader->ReadFrame(buffer, status);
  if (result != S_OK) {
    // A failed read closes the audio too; otherwise its ReadFrame would keep waiting for chunks.
    if (audio != nullptr) audio->Close();
    return result;
  }
  if (audio != nullptr) audio->Take(buffer);
  const DvFrameFormat& format = reader->Format();
  *bytes = format.FrameBytes();
  *start = format.StartTime(index);
  *stop = format.StartTime(index + 1);
  return S_OK;
}
