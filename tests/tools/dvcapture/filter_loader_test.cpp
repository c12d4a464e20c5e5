/*
 * These tests ask the loader for the filter from a missing file, from system modules that cannot
 * supply it, from the COM registration and from the built module. Each failure must come back as a
 * capture-failed status whose message tells the cause.
 */
#include "tools/dvcapture/filter_loader.h"

#include <gtest/gtest.h>

#include "tools/dvcapture/capture_platform.h"

#ifndef MARROWTINE_MODULE_PATH
#error the test build must define MARROWTINE_MODULE_PATH, the path of the built module
#endif

namespace {

TEST(FilterLoader, MissingModuleFileCannotBeLoaded) {
  FilterLoader loader;
  ComPtr<IBaseFilter> filter;
  const CaptureStatus status = loader.CreateFilter(L"C:\\no\\such\\Marrowtine.ax", &filter);
  EXPECT_EQ(status.Code(), ExitCode::kCaptureFailed);
  EXPECT_NE(status.Message().find("cannot be loaded"), std::string::npos) << status.Message();
  EXPECT_FALSE(filter);
}

TEST(FilterLoader, ModuleWithoutClassObjectEntryIsRefused) {
  FilterLoader loader;
  ComPtr<IBaseFilter> filter;
  // version.dll can be loaded but exports no class object entry, so the refusal comes from the
  // lookup of that entry.
  const CaptureStatus status = loader.CreateFilter(L"version.dll", &filter);
  EXPECT_EQ(status.Code(), ExitCode::kCaptureFailed);
  EXPECT_NE(status.Message().find("no DllGetClassObject"), std::string::npos) << status.Message();
}

TEST(FilterLoader, ModuleThatServesOtherClassesIsRefused) {
  FilterLoader loader;
  ComPtr<IBaseFilter> filter;
  // quartz.dll has the entry, so the loader gets as far as asking for the class, which this module
  // does not have.
  const CaptureStatus status = loader.CreateFilter(L"quartz.dll", &filter);
  EXPECT_EQ(status.Code(), ExitCode::kCaptureFailed);
  EXPECT_NE(status.Message().find("does not serve"), std::string::npos) << status.Message();
}

TEST(FilterLoader, UnregisteredFilterSaysHowToRegisterIt) {
  ComPtr<IBaseFilter> probe;
  // If COM can already create the filter, the failure expected below cannot occur, so the test
  // skips.
  if (SUCCEEDED(CoCreateInstance(CLSID_DvPushSourceFilter, nullptr, CLSCTX_INPROC_SERVER,
                                 IID_IBaseFilter, probe.PutVoid()))) {
    GTEST_SKIP() << "the filter is registered in this prefix";
  }
  FilterLoader loader;
  ComPtr<IBaseFilter> filter;
  const CaptureStatus status = loader.CreateFilter(L"", &filter);
  EXPECT_EQ(status.Code(), ExitCode::kCaptureFailed);
  EXPECT_NE(status.Message().find("regsvr32 Marrowtine.ax"), std::string::npos) << status.Message();
}

TEST(FilterLoader, CreatesTheFilterFromTheModuleFile) {
  // Declared before the pointers, so both filters are released before the loader is destroyed.
  FilterLoader loader;
  ComPtr<IBaseFilter> filter;
  ASSERT_TRUE(loader.CreateFilter(MARROWTINE_MODULE_PATH, &filter).IsOk());
  ASSERT_TRUE(filter);
  CLSID clsid = {};
  EXPECT_EQ(filter->GetClassID(&clsid), S_OK);
  EXPECT_TRUE(IsEqualGUID(clsid, CLSID_DvPushSourceFilter));
  ComPtr<IDvPushSourceControl> control;
  EXPECT_EQ(filter->QueryInterface(IID_IDvPushSourceControl, control.PutVoid()), S_OK);
  // A second filter comes from the module already loaded.
  ComPtr<IBaseFilter> second;
  ASSERT_TRUE(loader.CreateFilter(MARROWTINE_MODULE_PATH, &second).IsOk());
  // Distinct pointers show that the second call made a new filter and did not hand out the first
  // again.
  EXPECT_NE(second.Get(), filter.Get());
}

}  // namespace
