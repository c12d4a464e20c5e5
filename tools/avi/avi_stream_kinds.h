#pragma once

#include "dv_source/dv_push_source_control.h"
#include "platform/platform.h"
#include "tools/avi/avi_writer.h"

// The stream kinds the capture program writes, as AviWriter stream infos. `stream` is the
// stream's position in the file (the two digits of its chunk id); AviWriter::AddStream refuses a
// info whose digits do not match the position it gets.
class AviStreamKinds {
 public:
  // 'abcd' as the file stores it: the first character in the lowest byte.
  static constexpr FOURCC FourCc(const char (&text)[5]) {
    return FOURCC(BYTE(text[0])) | FOURCC(BYTE(text[1])) << 8 | FOURCC(BYTE(text[2])) << 16 |
           FOURCC(BYTE(text[3])) << 24;
  }
  // The data chunk id of stream `stream` (0-99): its two decimal digits, then `kind` ("dc",
  // "wb", "__").
  static constexpr FOURCC ChunkId(int stream, const char (&kind)[3]) {
    return FOURCC(BYTE('0' + stream / 10 % 10)) | FOURCC(BYTE('0' + stream % 10)) << 8 |
           FOURCC(BYTE(kind[0])) << 16 | FOURCC(BYTE(kind[1])) << 24;
  }

  // DV video of a type-2 file: 'vids' 'dvsd', chunks '##dc', a BITMAPINFOHEADER of compression
  // 'dvsd' at 24 bits per pixel; 30000/1001 frames per second (NTSC, 720x480, 120000-byte
  // frames) or 25/1 (PAL, 720x576, 144000 bytes).
  static AviStreamInfo DvVideo(DvVideoStandard standard, int stream = 0);
  // Linear PCM: 'auds', chunks '##wb', a WAVEFORMATEX of the plain PCM kind. The time base is
  // the sample block (scale = block align, rate = bytes per second, sample size = block align),
  // so a chunk of n blocks lasts n units.
  static AviStreamInfo Pcm(int stream, WORD channels, DWORD samplesPerSecond,
                           WORD bitsPerSample = 16);
  // Interleaved DV of a type-1 file: 'iavs' 'dvsd', the whole frame (video and its audio) in
  // chunks '##__', the 32-byte DVINFO as its format; the frame rate as for DvVideo.
  static AviStreamInfo InterleavedDv(DvVideoStandard standard, const DVINFO& block, int stream = 0);
};
