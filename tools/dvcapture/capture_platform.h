// The platform headers the capture program needs beyond the shared ones: the Sample Grabber
// (qedit.h) and the AVIFile API (vfw.h), plus the filter's partner header. They stay out of
// platform/platform.h so that the module's own code never sees them.
#pragma once

// clang-format off
#include "platform/platform.h"  // first: it settles the macros the other headers depend on

#include <qedit.h>
#include <vfw.h>

#include "dv_source/dv_push_source_control.h"
// clang-format on

// The platform's AVI file handler {00020000-0000-0000-C000-000000000046}. The import libraries
// do not carry it; naming it lets AVIFileOpen write a file whose name does not end in .avi.
inline constexpr CLSID kClsidAviFileHandler = {
    0x00020000, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
