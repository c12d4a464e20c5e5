#pragma once

#include "tools/dv/dv_frame_format.h"
#include "tools/dvcapture/stream_media_type.h"

// Interleaved DV, for a type-1 AVI: MEDIATYPE_Interleaved, MEDIASUBTYPE_dvsd, FORMAT_DvInfo
// with the stream's DVINFO. Each sample is a whole frame, its audio inside.
class InterleavedMediaType final : public StreamMediaType {
 public:
  InterleavedMediaType(const DvFrameFormat& format, const DVINFO& info);
  const AM_MEDIA_TYPE* Get() const override { return &type; }

 private:
  DVINFO info;
  AM_MEDIA_TYPE type;
};
