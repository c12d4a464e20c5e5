// Native stand-in for the platform's qedit.h, which tools/dvcapture/capture_platform.h includes
// for the Sample Grabber. The readers under fuzzing use nothing from it.
#pragma once
