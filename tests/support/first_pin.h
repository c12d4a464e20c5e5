#pragma once

#include "framework/com_ptr.h"
#include "platform/platform.h"

// The first pin of `filter` in direction `wanted`, or null: how the graph rigs of the tests and
// the benchmark find the pins they connect.
ComPtr<IPin> FirstPin(IBaseFilter* filter, PIN_DIRECTION wanted);
