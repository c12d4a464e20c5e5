/*
 * Describes DV video of one standard as a DirectShow media type, filling the format block first
 * and then the type that points to it. Both are members, so the pointer holds only while the
 * object lives.
 */
#include "tools/dvcapture/video_media_type.h"

VideoMediaType::VideoMediaType(const DvFrameFormat& format) : info(), type() {
  const RECT picture = {0, 0, format.Width(), format.Height()};
  info.rcSource = picture;
  info.rcTarget = picture;
  info.dwBitRate = format.BitRate();
  info.dwBitErrorRate = 0;
  info.AvgTimePerFrame = format.AverageFrameTime();
  BITMAPINFOHEADER& bitmap = info.bmiHeader;
  bitmap.biSize = sizeof(BITMAPINFOHEADER);
  bitmap.biWidth = format.Width();
  bitmap.biHeight = format.Height();
  bitmap.biPlanes = 1;
  bitmap.biBitCount = 24;  // what DV decoders report for the decoded picture
  bitmap.biCompression = kDvsdFourCc;
  // The size of the compressed DV frame, not of the 24-bit picture it decodes to.
  bitmap.biSizeImage = format.FrameBytes();

  type.majortype = MEDIATYPE_Video;
  type.subtype = MEDIASUBTYPE_dvsd;
  type.bFixedSizeSamples = TRUE;
  type.bTemporalCompression = FALSE;  // every DV frame stands alone
  type.lSampleSize = format.FrameBytes();
  type.formattype = FORMAT_VideoInfo;
  type.pUnk = nullptr;
  type.cbFormat = sizeof(VIDEOINFOHEADER);
  type.pbFormat = reinterpret_cast<BYTE*>(&info);
}
