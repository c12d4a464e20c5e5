#pragma once

#include "tools/dv/dv_frame_format.h"
#include "tools/dvcapture/stream_media_type.h"

// The DV video type the capture offers through the filter's pin and asks of the Sample
// Grabber: MEDIATYPE_Video, MEDIASUBTYPE_dvsd, FORMAT_VideoInfo, with a VIDEOINFOHEADER that
// describes the standard (picture size, frame time, bit rate, sample size). The object owns
// its format block, so it is neither copied nor moved.
class VideoMediaType final : public StreamMediaType {
 public:
  explicit VideoMediaType(const DvFrameFormat& format);

  const AM_MEDIA_TYPE* Get() const override { return &type; }
  const VIDEOINFOHEADER& Info() const { return info; }

  // FOURCC 'dvsd', as biCompression and as the AVI stream handler.
  static constexpr DWORD kDvsdFourCc = MAKEFOURCC('d', 'v', 's', 'd');

 private:
  VIDEOINFOHEADER info;
  AM_MEDIA_TYPE type;
};
