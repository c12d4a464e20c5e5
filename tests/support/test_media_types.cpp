/*
 * Fills media types field by field and gives them a zeroed task-memory format block. Each Fill
 * function resets the type first, sets the GUIDs next and asks GiveFormatBlock for the block last.
 * When that allocation fails the function still returns normally, leaving a type with its GUIDs
 * but no format bytes.
 */
#include "tests/support/test_media_types.h"

#include <cstring>

namespace {

// Size and pointer change together: a failed allocation puts cbFormat back to 0, so it never
// claims bytes behind a null pointer. The old pbFormat is overwritten, so the type must not own a
// block on entry.
BYTE* GiveFormatBlock(AM_MEDIA_TYPE* type, ULONG size) {
  type->cbFormat = size;
  type->pbFormat = static_cast<BYTE*>(CoTaskMemAlloc(size));
  if (type->pbFormat == nullptr) {
    type->cbFormat = 0;
    return nullptr;
  }
  std::memset(type->pbFormat, 0, size);
  return type->pbFormat;
}

}  // namespace

void FillType(AM_MEDIA_TYPE* type, const GUID& major, const GUID& sub, const GUID& format,
              ULONG formatSize, BYTE formatFill) {
  ResetType(type);
  type->majortype = major;
  type->subtype = sub;
  type->formattype = format;
  if (formatSize == 0) return;
  if (BYTE* bytes = GiveFormatBlock(type, formatSize)) std::memset(bytes, formatFill, formatSize);
}

void FillDvVideoType(AM_MEDIA_TYPE* type) {
  constexpr LONG kNtscFrameBytes = 120000;
  ResetType(type);
  type->majortype = MEDIATYPE_Video;
  type->subtype = MEDIASUBTYPE_dvsd;
  type->formattype = FORMAT_VideoInfo;
  type->bFixedSizeSamples = TRUE;
  type->bTemporalCompression = FALSE;
  type->lSampleSize = kNtscFrameBytes;
  auto* video = reinterpret_cast<VIDEOINFOHEADER*>(GiveFormatBlock(type, sizeof(VIDEOINFOHEADER)));
  if (video == nullptr) return;
  // Counted in 100 ns units: 10000000 * 1001 / 30000 = 333666.67, rounded up.
  video->AvgTimePerFrame = 333667;
  video->dwBitRate = 28771229;  // 120000 bytes at 30000/1001 frames per second
  video->bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  video->bmiHeader.biWidth = 720;
  video->bmiHeader.biHeight = 480;
  video->bmiHeader.biPlanes = 1;
  video->bmiHeader.biBitCount = 24;
  video->bmiHeader.biCompression = MAKEFOURCC('d', 'v', 's', 'd');
  video->bmiHeader.biSizeImage = kNtscFrameBytes;
}

void FillInterleavedDvType(AM_MEDIA_TYPE* type) {
  ResetType(type);
  type->majortype = MEDIATYPE_Interleaved;
  type->subtype = MEDIASUBTYPE_dvsd;
  type->formattype = FORMAT_DvInfo;
  type->lSampleSize = 120000;
  auto* info = reinterpret_cast<DVINFO*>(GiveFormatBlock(type, sizeof(DVINFO)));
  if (info == nullptr) return;
  info->dwDVAAuxSrc = 0xD1C030CF;
  info->dwDVVAuxSrc = 0xFF80FFFF;
}

void FillPcmAudioType(AM_MEDIA_TYPE* type) {
  ResetType(type);
  type->majortype = MEDIATYPE_Audio;
  type->subtype = MEDIASUBTYPE_PCM;
  type->formattype = FORMAT_WaveFormatEx;
  type->lSampleSize = 4;
  auto* wave = reinterpret_cast<WAVEFORMATEX*>(GiveFormatBlock(type, sizeof(WAVEFORMATEX)));
  if (wave == nullptr) return;
  wave->wFormatTag = WAVE_FORMAT_PCM;
  wave->nChannels = 2;
  wave->nSamplesPerSec = 48000;
  wave->wBitsPerSample = 16;
  // 2 channels * 16 bits / 8 = 4 bytes a block, the same figure as lSampleSize; 48000 blocks a
  // second make 192000 bytes.
  wave->nBlockAlign = 4;
  wave->nAvgBytesPerSec = 48000 * 4;
}
