#include <gtest/gtest.h>

#include "platform/platform.h"

// Every test process runs its main thread in the multithreaded apartment, as a graph-hosting
// application's control thread would.
int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  const int result = RUN_ALL_TESTS();
  CoUninitialize();
  return result;
}
