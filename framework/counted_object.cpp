/*
 * Gives the module-wide live-object count its single definition.
 */
#include "framework/counted_object.h"

// Constant-initialised, so even global objects' constructors count from zero.
volatile LONG liveObjectCount = 0;
