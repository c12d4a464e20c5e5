#include "tools/dvcapture/host_path.h"

#include <gtest/gtest.h>

#include "tests/tools/support/scratch_directory.h"
#include "tools/dvcapture/capture_status.h"

namespace {

// The tests run under Wine, where every path in an existing folder has a Unix name (the file
// itself need not exist yet: the report names files as they are being written).
TEST(HostPath, UnderWineIsTheUnixPath) {
  ASSERT_TRUE(HostPath::Differs()) << "the tests run under Wine";
  ScratchDirectory scratch;
  ASSERT_TRUE(CreateDirectoryW(scratch.File(L"a folder").c_str(), nullptr));
  const std::string folder = HostPath::Of(scratch.Path());
  ASSERT_EQ(folder.substr(0, 1), "/") << folder;
  struct Case {
    std::wstring path;
    std::string expected;
  };
  const Case cases[] = {
      {scratch.File(L"holiday.avi"), folder + "/holiday.avi"},
      {scratch.Path() + L"/holiday.avi", folder + "/holiday.avi"},
      {scratch.File(L"a folder\\holiday.avi"), folder + "/a folder/holiday.avi"},
      {scratch.File(L"a folder\\..\\clip.dv"), folder + "/clip.dv"},
      {scratch.File(L"\u00e9t\u00e9 \u65e5\u672c.avi"),
       folder + "/\xc3\xa9t\xc3\xa9 \xe6\x97\xa5\xe6\x9c\xac.avi"},
      // No Unix name for a file in a folder that does not exist, nor for nothing.
      {scratch.File(L"missing\\holiday.avi"), ""},
      {L"", ""},
  };
  for (const Case& test : cases) {
    EXPECT_EQ(HostPath::Of(test.path), test.expected) << Utf8(test.path);
  }
}

TEST(HostPath, RelativePathsAreTakenFromTheCurrentDirectory) {
  ScratchDirectory scratch;
  const std::wstring folder = scratch.Path();
  const std::string hostFolder = HostPath::Of(folder);
  ASSERT_FALSE(hostFolder.empty());
  wchar_t previous[MAX_PATH];
  ASSERT_NE(GetCurrentDirectoryW(MAX_PATH, previous), 0u);
  ASSERT_TRUE(SetCurrentDirectoryW(folder.c_str()));
  const std::string relative = HostPath::Of(L"out.avi");
  SetCurrentDirectoryW(previous);
  std::string expected = hostFolder;
  if (expected.back() != '/') expected += '/';
  EXPECT_EQ(relative, expected + "out.avi");
}

}  // namespace
