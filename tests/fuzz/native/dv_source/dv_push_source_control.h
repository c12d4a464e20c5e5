// Native stand-in for dv_source/dv_push_source_control.h: only what tools/dv needs, the video
// standard's values. They must equal the real header's; script/fuzz compares the two enums line
// by line before it builds and stops when they differ.
#pragma once

#include "platform/platform.h"

// Values for IDvPushSourceControl::SetVideoStandard.
enum DvVideoStandard : LONG {
  DvVideoStandardNtsc = 0,  // frame duration 333333 (100-ns units)
  DvVideoStandardPal = 1,   // frame duration 400000
};
