#pragma once

#include "platform/platform.h"

// Number of module objects between construction and destruction; DllCanUnloadNow reads it.
// Changed only by interlocked increment and decrement.
extern volatile LONG liveObjectCount;

// Base of every object that keeps the module loaded: counts itself in liveObjectCount from the
// start of its construction to the end of its destruction.
class CountedObject {
 public:
  CountedObject() noexcept { InterlockedIncrement(&liveObjectCount); }
  ~CountedObject() { InterlockedDecrement(&liveObjectCount); }
  CountedObject(const CountedObject&) = delete;
  CountedObject& operator=(const CountedObject&) = delete;
};
