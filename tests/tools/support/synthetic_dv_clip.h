#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "dv_source/dv_push_source_control.h"
#include "platform/platform.h"

// DV frames with the real DIF block structure (every sequence opens with a header block, two
// subcode and three VAUX blocks, then audio and video blocks) and payload bytes that differ from
// frame to frame, so that tests can tell frames apart without a DV encoder.
class SyntheticDvClip {
 public:
  static std::vector<BYTE> Frame(DvVideoStandard standard, int index);
  // Frames 0 .. count-1 back to back, as Write puts them in a file.
  static std::vector<BYTE> Frames(DvVideoStandard standard, int count);
  // Writes `frames` frames and then `tailBytes` bytes of a further frame. False on failure.
  static bool Write(const std::wstring& path, DvVideoStandard standard, int frames,
                    uint32_t tailBytes = 0);
  static bool WriteBytes(const std::wstring& path, const std::vector<BYTE>& bytes);
  static std::vector<BYTE> ReadBytes(const std::wstring& path);
};
