#pragma once

#include "framework/media_type_record.h"

// Ready-made media types for tests. Each fills a type that owns nothing yet (a fresh record)
// with its own task-memory format block.

// DV video as the DV pin offers it: MEDIATYPE_Video / dvsd / FORMAT_VideoInfo, NTSC 720x480.
void FillDvVideoType(AM_MEDIA_TYPE* type);
// Interleaved DV: MEDIATYPE_Interleaved / dvsd / FORMAT_DvInfo.
void FillInterleavedDvType(AM_MEDIA_TYPE* type);
// PCM audio: MEDIATYPE_Audio / PCM / FORMAT_WaveFormatEx, 48 kHz, 16 bit, stereo.
void FillPcmAudioType(AM_MEDIA_TYPE* type);
// Any GUIDs, with a format block of formatSize bytes, each byte formatFill (none for size 0).
void FillType(AM_MEDIA_TYPE* type, const GUID& major, const GUID& sub, const GUID& format,
              ULONG formatSize = 0, BYTE formatFill = 0);
