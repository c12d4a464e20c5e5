#pragma once

#include <cstdint>

#include "tools/dv/dv_frame_format.h"
#include "tools/dvcapture/capture_platform.h"

// A media type the capture offers through a filter's pin and asks of its Sample Grabber, one of
// the three the filter takes:
//   - DV video: MEDIATYPE_Video, MEDIASUBTYPE_dvsd, FORMAT_VideoInfo, with a VIDEOINFOHEADER that
//     describes the standard (picture size, frame time, bit rate, sample size);
//   - interleaved DV (type-1): MEDIATYPE_Interleaved, MEDIASUBTYPE_dvsd, FORMAT_DvInfo, with the
//     stream's DVINFO block;
//   - PCM audio: MEDIATYPE_Audio, MEDIASUBTYPE_PCM, FORMAT_WaveFormatEx.
// The object owns its format block, so it is neither copied nor moved.
class StreamMediaType {
 public:
  // DV video of the standard.
  explicit StreamMediaType(const DvFrameFormat& video);
  // Interleaved DV of the standard, with the stream's format block.
  StreamMediaType(const DvFrameFormat& video, const DVINFO& dvInfo);
  // PCM audio of the format (its cbSize is not carried over: a PCM header has no extra bytes).
  explicit StreamMediaType(const WAVEFORMATEX& wave);
  StreamMediaType(const StreamMediaType&) = delete;
  StreamMediaType& operator=(const StreamMediaType&) = delete;

  const AM_MEDIA_TYPE* Get() const { return &type; }
  // The format block as its kind (meaningful for that kind only).
  const VIDEOINFOHEADER& VideoInfo() const { return block.video; }
  const WAVEFORMATEX& Wave() const { return block.wave; }

  // 16-bit PCM of `channels` channels at `samplesPerSecond`.
  static WAVEFORMATEX PcmFormat(uint32_t samplesPerSecond, uint32_t channels);
  // FOURCC 'dvsd', as biCompression and as the AVI stream handler.
  static constexpr DWORD kDvsdFourCc = MAKEFOURCC('d', 'v', 's', 'd');

 private:
  // Everything but the block.
  void Describe(const GUID& major, const GUID& sub, const GUID& format, ULONG sampleSize,
                ULONG blockBytes);

  union Block {
    VIDEOINFOHEADER video;
    DVINFO dvInfo;
    WAVEFORMATEX wave;
  } block;
  AM_MEDIA_TYPE type;
};
