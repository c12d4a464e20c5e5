// A COM host frees an idle module (CoFreeUnusedLibraries) and loads it again when it needs it;
// one that runs for days does so thousands of times. Each cycle must give back everything the
// load took: a lost TLS index per cycle ends the host after about a thousand cycles (the
// process has 1088), and lost memory grows without end.
#include <gtest/gtest.h>

#include <string>

#include "dv_source/dv_push_source_control.h"
#include "framework/com_ptr.h"
#include "framework/media_type_record.h"
#include "tests/module/built_module.h"
#include "tests/support/test_media_types.h"

namespace {

using GetClassObjectFunction = HRESULT(STDAPICALLTYPE*)(REFCLSID, REFIID, void**);
using CanUnloadNowFunction = HRESULT(STDAPICALLTYPE*)();

constexpr int kWarmUpCycles = 20;  // the loader and COM keep a few caches after the first loads
constexpr int kCycles = 2000;
// A leak check, not a measurement: the builds that leaked grew by 19 MiB (32-bit) and 146 MiB
// (64-bit) over 2000 cycles.
constexpr size_t kAllowedGrowth = 4u << 20;

// Committed private memory of the process, walked with VirtualQuery: under Wine neither
// GetProcessMemoryInfo nor the VmRSS of /proc sees the heap grow.
size_t CommittedPrivateBytes() {
  size_t total = 0;
  MEMORY_BASIC_INFORMATION region;
  const BYTE* address = nullptr;
  while (VirtualQuery(address, &region, sizeof region) == sizeof region) {
    if (region.State == MEM_COMMIT && region.Type == MEM_PRIVATE) total += region.RegionSize;
    const BYTE* next = static_cast<const BYTE*>(region.BaseAddress) + region.RegionSize;
    if (next <= address) break;
    address = next;
  }
  return total;
}

// The index the next TlsAlloc gives, handed back at once: it rises when indices are lost.
DWORD NextFreeTlsIndex() {
  const DWORD index = TlsAlloc();
  if (index != TLS_OUT_OF_INDEXES) TlsFree(index);
  return index;
}

// One host cycle: load, create one filter through the class object and use it a little, let
// everything go, ask whether the module may go, free it. Empty on success, else what failed.
std::string LoadUseAndFree(const std::wstring& path) {
  HMODULE module = LoadLibraryW(path.c_str());
  if (module == nullptr) return "LoadLibrary failed with " + std::to_string(GetLastError());
  auto getClassObject = reinterpret_cast<GetClassObjectFunction>(
      reinterpret_cast<void*>(GetProcAddress(module, "DllGetClassObject")));
  auto canUnloadNow = reinterpret_cast<CanUnloadNowFunction>(
      reinterpret_cast<void*>(GetProcAddress(module, "DllCanUnloadNow")));
  std::string problem;
  if (getClassObject == nullptr || canUnloadNow == nullptr) {
    problem = "entry points missing";
  } else {
    ComPtr<IClassFactory> factory;
    ComPtr<IBaseFilter> filter;
    ComPtr<IDvPushSourceControl> control;
    ComPtr<IEnumPins> pins;
    MediaTypeRecord type;
    FillDvVideoType(&type);
    if (getClassObject(CLSID_DvPushSourceFilter, IID_IClassFactory, factory.PutVoid()) != S_OK) {
      problem = "DllGetClassObject failed";
    } else if (factory->CreateInstance(nullptr, IID_IBaseFilter, filter.PutVoid()) != S_OK) {
      problem = "CreateInstance failed";
    } else if (filter->QueryInterface(IID_IDvPushSourceControl, control.PutVoid()) != S_OK ||
               control->SetOutputMediaType(&type) != S_OK || filter->EnumPins(pins.Put()) != S_OK ||
               filter->Pause() != S_OK || filter->Stop() != S_OK) {
      problem = "using the filter failed";
    }
    pins.Reset();
    control.Reset();
    filter.Reset();
    factory.Reset();
    const HRESULT canUnload = canUnloadNow();
    if (problem.empty() && canUnload != S_OK) {
      problem = "DllCanUnloadNow answered " + std::to_string(canUnload);
    }
  }
  if (!FreeLibrary(module)) return "FreeLibrary failed";
  // Only a module that really went away tests the unload.
  if (problem.empty() && GetModuleHandleW(path.c_str()) != nullptr) problem = "still loaded";
  return problem;
}

TEST(MarrowtineModule, LoadCreateReleaseFreeCyclesLeaveNoTlsIndexAndNoMemoryBehind) {
  const std::wstring path = BuiltModulePath();
  for (int cycle = 0; cycle < kWarmUpCycles; ++cycle) {
    const std::string problem = LoadUseAndFree(path);
    ASSERT_TRUE(problem.empty()) << "warm-up cycle " << cycle << ": " << problem;
  }
  const DWORD tlsBefore = NextFreeTlsIndex();
  ASSERT_NE(TLS_OUT_OF_INDEXES, tlsBefore);
  const size_t memoryBefore = CommittedPrivateBytes();

  for (int cycle = 0; cycle < kCycles; ++cycle) {
    const std::string problem = LoadUseAndFree(path);
    ASSERT_TRUE(problem.empty()) << "cycle " << cycle << ": " << problem;
    // Stop at the first lost index, long before the host runs out of them and dies.
    ASSERT_EQ(tlsBefore, NextFreeTlsIndex()) << "a TLS index lost in cycle " << cycle;
  }

  const size_t memoryAfter = CommittedPrivateBytes();
  const size_t growth = memoryAfter > memoryBefore ? memoryAfter - memoryBefore : 0;
  EXPECT_LE(growth, kAllowedGrowth) << "committed private memory grew by " << growth / 1024
                                    << " KiB over " << kCycles << " cycles";
  RecordProperty("memory_growth_kib", static_cast<int>(growth / 1024));
}

}  // namespace
