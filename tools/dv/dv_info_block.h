#pragma once

#include "platform/platform.h"
#include "tools/dv/dv_frame_format.h"

// The DVINFO block of a type-1 DV stream's format (32 bytes): the data bytes of the audio source
// and control packs (AAUX 0x50, 0x51) of the first and of the second half of the DIF
// sequences, and of the video source and control packs (VAUX 0x60, 0x61). Each DWORD is the 4
// data bytes as they lie in the pack, read as a little-endian DWORD: data byte 1 is the lowest
// byte (ffmpeg-made NTSC 48 kHz audio: dwDVAAuxSrc 0x80C000D4). A pack the frame lacks gives
// 0xFFFFFFFF, what an empty pack holds; the reserved DWORDs are 0. ffprobe reads type-1 AVI
// without looking at these values (measured), so they serve other readers.
class DvInfoBlock {
 public:
  static constexpr DWORD kAbsentPack = 0xFFFFFFFF;

  static DVINFO FromFrame(const BYTE* frame, const DvFrameFormat& video);
};
