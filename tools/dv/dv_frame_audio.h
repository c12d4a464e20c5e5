#pragma once

#include <cstdint>
#include <vector>

#include "platform/platform.h"
#include "tools/dv/dv_audio_format.h"
#include "tools/dv/dv_frame_format.h"

// The tape's audio taken frame by frame, as the capture takes it: each frame's samples decoded
// in the format its own source pack names (the tape may change format: a recording made on
// another camcorder), and a frame whose audio cannot be read (no usable source pack: damage,
// or nothing recorded) given as many samples of silence as the frame before it, in the format
// before it, so that the audio keeps its place beside the video.
//
// Pure and allocation-free after construction; one thread at a time.
class DvFrameAudio {
 public:
  // `first` is the format the audio begins with (the input's first frame's).
  DvFrameAudio(const DvFrameFormat& video, const DvAudioFormat& first);

  // Takes the next frame (FrameBytes() bytes). Returns true when its audio is in a format other
  // than the frame's before it (a new segment begins with this frame).
  bool Take(const BYTE* frame);

  // The last frame's samples: SampleCount() per channel, interleaved, 16-bit.
  const int16_t* Samples() const { return decoded.data(); }
  uint32_t SampleCount() const { return samples; }
  uint32_t Bytes() const { return samples * format.BlockAlign(); }
  // The last frame's format, and whether its audio was silence put in its place.
  const DvAudioFormat& Format() const { return format; }
  bool Silenced() const { return silenced; }

 private:
  const DvFrameFormat video;
  DvAudioFormat format;
  uint32_t samples = 0;
  bool silenced = false;
  bool seenFrame = false;
  std::vector<int16_t> decoded;  // room for a frame of any format
};
