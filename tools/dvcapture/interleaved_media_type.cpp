/*
 * Fills an AM_MEDIA_TYPE whose format block points into the object's own DVINFO copy, so what Get
 * returns is good only while the object lives.
 */
#include "tools/dvcapture/interleaved_media_type.h"

InterleavedMediaType::InterleavedMediaType(const DvFrameFormat& format, const DVINFO& dvInfo)
    : info(dvInfo), type() {
  type.majortype = MEDIATYPE_Interleaved;
  type.subtype = MEDIASUBTYPE_dvsd;
  type.bFixedSizeSamples = TRUE;
  type.bTemporalCompression = FALSE;
  type.lSampleSize = format.FrameBytes();
  type.formattype = FORMAT_DvInfo;
  type.pUnk = nullptr;
  type.cbFormat = sizeof(DVINFO);
  type.pbFormat = reinterpret_cast<BYTE*>(&info);
}
