#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "dv_source/dv_push_source_control.h"

// DV frames with the real DIF block structure (every sequence opens with a header block, two
// subcode and three VAUX blocks, then audio and video blocks) and payload bytes that differ from
// frame to frame, so that tests can tell frames apart without a DV encoder.
class SyntheticDvClip {
 public:
  static std::vector<BYTE> Frame(DvVideoStandard standard, int index);
  // Writes `frames` frames and then `tailBytes` bytes of a further frame. False on failure.
  static bool Write(const std::wstring& path, DvVideoStandard standard, int frames,
                    uint32_t tailBytes = 0);
  static bool WriteBytes(const std::wstring& path, const std::vector<BYTE>& bytes);
  static std::vector<BYTE> ReadBytes(const std::wstring& path);
};
