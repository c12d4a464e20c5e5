#pragma once

#include "platform/platform.h"

// Returns the HRESULT of an expression from the enclosing function when it is a failure.
#define RETURN_IF_FAILED(expression)                               \
  do {                                                             \
    const HRESULT returnIfFailedResult = (expression);             \
    if (FAILED(returnIfFailedResult)) return returnIfFailedResult; \
  } while (false)
