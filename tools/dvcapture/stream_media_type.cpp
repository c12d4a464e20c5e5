/*
 * Fills in DirectShow media types for DV video, interleaved DV and PCM audio. Each constructor
 * writes its own member of the format block union, then calls Describe, which fills the
 * AM_MEDIA_TYPE and points it at that block. The block lives inside the object, so the type from
 * Get() is valid only as long as the object is.
 */
#include "tools/dvcapture/stream_media_type.h"

StreamMediaType::StreamMediaType(const DvFrameFormat& video) : block(), type() {
  VIDEOINFOHEADER& info = block.video;
  const RECT picture = {0, 0, video.Width(), video.Height()};
  info.rcSource = picture;
  info.rcTarget = picture;
  info.dwBitRate = video.BitRate();
  info.dwBitErrorRate = 0;
  info.AvgTimePerFrame = video.AverageFrameTime();
  BITMAPINFOHEADER& bitmap = info.bmiHeader;
  bitmap.biSize = sizeof(BITMAPINFOHEADER);
  bitmap.biWidth = video.Width();
  bitmap.biHeight = video.Height();
  bitmap.biPlanes = 1;
  bitmap.biBitCount = 24;  // what DV decoders report for the decoded picture
  bitmap.biCompression = kDvsdFourCc;
  bitmap.biSizeImage = video.FrameBytes();
  Describe(MEDIATYPE_Video, MEDIASUBTYPE_dvsd, FORMAT_VideoInfo, video.FrameBytes(),
           sizeof(VIDEOINFOHEADER));
}

StreamMediaType::StreamMediaType(const DvFrameFormat& video, const DVINFO& dvInfo)
    : block(), type() {
  block.dvInfo = dvInfo;
  Describe(MEDIATYPE_Interleaved, MEDIASUBTYPE_dvsd, FORMAT_DvInfo, video.FrameBytes(),
           sizeof(DVINFO));
}

StreamMediaType::StreamMediaType(const WAVEFORMATEX& wave) : block(), type() {
  block.wave = wave;
  // cbFormat covers a bare WAVEFORMATEX, so a cbSize left nonzero would announce bytes beyond the
  // block.
  block.wave.cbSize = 0;
  Describe(MEDIATYPE_Audio, MEDIASUBTYPE_PCM, FORMAT_WaveFormatEx, wave.nBlockAlign,
           sizeof(WAVEFORMATEX));
}

void StreamMediaType::Describe(const GUID& major, const GUID& sub, const GUID& format,
                               ULONG sampleSize, ULONG blockBytes) {
  type.majortype = major;
  type.subtype = sub;
  type.bFixedSizeSamples = TRUE;
  type.bTemporalCompression = FALSE;  // every DV frame and PCM block stands alone
  type.lSampleSize = sampleSize;
  type.formattype = format;
  type.pUnk = nullptr;
  type.cbFormat = blockBytes;
  // Union members share one address, so this serves whichever was filled. It is not CoTaskMem
  // memory and must not be freed through the type.
  type.pbFormat = reinterpret_cast<BYTE*>(&block);
}

WAVEFORMATEX StreamMediaType::PcmFormat(uint32_t samplesPerSecond, uint32_t channels) {
  WAVEFORMATEX wave = {};
  wave.wFormatTag = WAVE_FORMAT_PCM;
  wave.nChannels = static_cast<WORD>(channels);
  wave.nSamplesPerSec = samplesPerSecond;
  wave.wBitsPerSample = 16;
  // Two bytes per 16-bit sample: stereo gives 4, which at 48000 Hz makes 192000 bytes a second.
  wave.nBlockAlign = static_cast<WORD>(channels * 2);
  wave.nAvgBytesPerSec = samplesPerSecond * wave.nBlockAlign;
  return wave;
}
