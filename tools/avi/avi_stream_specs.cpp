#include "tools/avi/avi_stream_specs.h"

#include <new>

#include "tools/avi/avi_byte_buffer.h"

namespace {

constexpr uint32_t kNtscFrameBytes = 120000;  // 10 DIF sequences of 150 blocks of 80 bytes
constexpr uint32_t kPalFrameBytes = 144000;   // 12 sequences

// The time base and picture of a DV stream, common to both kinds of DV file.
AviStreamSpec DvBase(DvVideoStandard standard) {
  const bool pal = standard == DvVideoStandardPal;
  AviStreamSpec spec;
  spec.handler = AviStreamSpecs::FourCc("dvsd");
  spec.scale = pal ? 1 : 1001;
  spec.rate = pal ? 25 : 30000;
  spec.sampleSize = 0;
  spec.suggestedBufferSize = pal ? kPalFrameBytes : kNtscFrameBytes;
  spec.width = 720;
  spec.height = pal ? 576 : 480;
  return spec;
}

}  // namespace

AviStreamSpec AviStreamSpecs::DvVideo(DvVideoStandard standard, int stream) try {
  AviStreamSpec spec = DvBase(standard);
  spec.type = FourCc("vids");
  spec.chunkId = ChunkId(stream, "dc");
  AviByteBuffer bitmap;
  bitmap.Put32(40);  // biSize
  bitmap.Put32(uint32_t(spec.width));
  bitmap.Put32(uint32_t(spec.height));
  bitmap.Put16(1);   // planes
  bitmap.Put16(24);  // bits per pixel
  bitmap.Put32(FourCc("dvsd"));
  bitmap.Put32(spec.suggestedBufferSize);  // image size: one frame
  bitmap.PutZeros(16);  // pixels per metre (x, y), colours used, colours important
  spec.format = bitmap.Bytes();
  return spec;
} catch (const std::bad_alloc&) {
  return AviStreamSpec();  // without a format: AddStream refuses it
}

AviStreamSpec AviStreamSpecs::Pcm(int stream, WORD channels, DWORD samplesPerSecond,
                                  WORD bitsPerSample) try {
  const WORD blockAlign = WORD(channels * ((bitsPerSample + 7) / 8));
  AviStreamSpec spec;
  spec.type = FourCc("auds");
  spec.chunkId = ChunkId(stream, "wb");
  spec.scale = blockAlign;
  spec.rate = samplesPerSecond * blockAlign;
  spec.sampleSize = blockAlign;
  AviByteBuffer wave;
  wave.Put16(WAVE_FORMAT_PCM);
  wave.Put16(channels);
  wave.Put32(samplesPerSecond);
  wave.Put32(samplesPerSecond * blockAlign);
  wave.Put16(blockAlign);
  wave.Put16(bitsPerSample);
  wave.Put16(0);  // no extra format bytes
  spec.format = wave.Bytes();
  return spec;
} catch (const std::bad_alloc&) {
  return AviStreamSpec();
}

AviStreamSpec AviStreamSpecs::InterleavedDv(DvVideoStandard standard, const DVINFO& info,
                                            int stream) try {
  AviStreamSpec spec = DvBase(standard);
  spec.type = FourCc("iavs");
  spec.chunkId = ChunkId(stream, "__");
  AviByteBuffer dvInfo;
  for (DWORD value :
       {info.dwDVAAuxSrc, info.dwDVAAuxCtl, info.dwDVAAuxSrc1, info.dwDVAAuxCtl1, info.dwDVVAuxSrc,
        info.dwDVVAuxCtl, info.dwDVReserved[0], info.dwDVReserved[1]}) {
    dvInfo.Put32(value);
  }
  spec.format = dvInfo.Bytes();
  return spec;
} catch (const std::bad_alloc&) {
  return AviStreamSpec();
}
