#pragma once

#include "tools/dvcapture/capture_platform.h"

// A media type the capture offers through a filter's pin and asks of its Sample Grabber. Each
// kind owns its format block, so none is copied or moved.
class StreamMediaType {
 public:
  virtual ~StreamMediaType() = default;
  virtual const AM_MEDIA_TYPE* Get() const = 0;

 protected:
  StreamMediaType() = default;
  StreamMediaType(const StreamMediaType&) = delete;
  StreamMediaType& operator=(const StreamMediaType&) = delete;
};
