// The platform headers the capture program needs beyond the shared ones: the Sample Grabber
// (qedit.h), plus the filter's partner header. They stay out of
// platform/platform.h so that the module's own code never sees them.
#pragma once

// clang-format off
#include "platform/platform.h"  // first: it settles the macros the other headers depend on

#include <qedit.h>

#include "dv_source/dv_push_source_control.h"
// clang-format on
