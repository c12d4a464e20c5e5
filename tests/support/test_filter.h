#pragma once

#include "framework/com_ptr.h"
#include "framework/filter_base.h"

// {9C3E2B71-5A04-4D6E-B8F1-2E7A9D40C615}: the class id a test filter reports.
inline constexpr CLSID kTestFilterClassId = {
    0x9C3E2B71, 0x5A04, 0x4D6E, {0xB8, 0xF1, 0x2E, 0x7A, 0x9D, 0x40, 0xC6, 0x15}};

// The least filter a pin under test can live in: FilterBase as it is, plus a look at its own
// reference count. Pins attach themselves to it (TestPin does) and it deletes them when it
// goes. Create hands it out with its first reference.
class TestFilter : public FilterBase {
 public:
  static ComPtr<TestFilter> Create();

  // The filter's own count: every reference on its pins lands here.
  LONG References() const { return ReferenceCount(); }

 private:
  TestFilter() noexcept : FilterBase(nullptr, kTestFilterClassId) {}
};
