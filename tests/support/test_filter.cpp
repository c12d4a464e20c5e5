/*
 * Hands out a heap-made filter whose one reference the returned pointer takes over.
 */
#include "tests/support/test_filter.h"

ComPtr<TestFilter> TestFilter::Create() {
  auto* filter = new TestFilter();
  filter->InnerAddRef();
  return ComPtr<TestFilter>::Attach(filter);
}
