#include "tools/avi/avi_stream_kinds.h"

#include <new>

#include "tools/avi/avi_byte_buffer.h"

namespace {

constexpr uint32_t kNtscFrameBytes = 120000;  // 10 DIF sequences of 150 blocks of 80 bytes
constexpr uint32_t kPalFrameBytes = 144000;   // 12 sequences

// The time base and picture of a DV stream, common to both kinds of DV file.
AviStreamInfo DvBase(DvVideoStandard standard) {
  const bool pal = standard == DvVideoStandardPal;
  AviStreamInfo info;
  info.handler = AviStreamKinds::FourCc("dvsd");
  info.scale = pal ? 1 : 1001;
  info.rate = pal ? 25 : 30000;
  info.sampleSize = 0;
  info.suggestedBufferSize = pal ? kPalFrameBytes : kNtscFrameBytes;
  info.width = 720;
  info.height = pal ? 576 : 480;
  return info;
}

}  // namespace

AviStreamInfo AviStreamKinds::DvVideo(DvVideoStandard standard, int stream) try {
  AviStreamInfo info = DvBase(standard);
  info.type = FourCc("vids");
  info.chunkId = ChunkId(stream, "dc");
  AviByteBuffer bitmap;
  bitmap.Put32(40);  // biSize
  bitmap.Put32(uint32_t(info.width));
  bitmap.Put32(uint32_t(info.height));
  bitmap.Put16(1);   // planes
  bitmap.Put16(24);  // bits per pixel
  bitmap.Put32(FourCc("dvsd"));
  bitmap.Put32(info.suggestedBufferSize);  // image size: one frame
  bitmap.PutZeros(16);  // pixels per metre (x, y), colours used, colours important
  info.format = bitmap.Bytes();
  return info;
} catch (const std::bad_alloc&) {
  return AviStreamInfo();  // without a format: AddStream refuses it
}

AviStreamInfo AviStreamKinds::Pcm(int stream, WORD channels, DWORD samplesPerSecond,
                                  WORD bitsPerSample) try {
  const WORD blockAlign = WORD(channels * ((bitsPerSample + 7) / 8));
  AviStreamInfo info;
  info.type = FourCc("auds");
  info.chunkId = ChunkId(stream, "wb");
  info.scale = blockAlign;
  info.rate = samplesPerSecond * blockAlign;
  info.sampleSize = blockAlign;
  AviByteBuffer wave;
  wave.Put16(WAVE_FORMAT_PCM);
  wave.Put16(channels);
  wave.Put32(samplesPerSecond);
  wave.Put32(samplesPerSecond * blockAlign);
  wave.Put16(blockAlign);
  wave.Put16(bitsPerSample);
  wave.Put16(0);  // no extra format bytes
  info.format = wave.Bytes();
  return info;
} catch (const std::bad_alloc&) {
  return AviStreamInfo();
}

AviStreamInfo AviStreamKinds::InterleavedDv(DvVideoStandard standard, const DVINFO& block,
                                            int stream) try {
  AviStreamInfo info = DvBase(standard);
  info.type = FourCc("iavs");
  info.chunkId = ChunkId(stream, "__");
  AviByteBuffer dvInfo;
  for (DWORD value :
       {block.dwDVAAuxSrc, block.dwDVAAuxCtl, block.dwDVAAuxSrc1, block.dwDVAAuxCtl1,
        block.dwDVVAuxSrc, block.dwDVVAuxCtl, block.dwDVReserved[0], block.dwDVReserved[1]}) {
    dvInfo.Put32(value);
  }
  info.format = dvInfo.Bytes();
  return info;
} catch (const std::bad_alloc&) {
  return AviStreamInfo();
}
