#include "framework/unique_resource.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace {

// Records every close, and sets a last error of its own as a real close may.
std::vector<int> closed;
struct CountingTraits {
  using Value = int;
  static int Invalid() noexcept { return -1; }
  static void Close(int value) noexcept {
    closed.push_back(value);
    SetLastError(ERROR_INVALID_HANDLE);
  }
};
using Owned = UniqueResource<CountingTraits>;

TEST(UniqueResource, ClosesOnceOnEveryPathAndNotAfterDetach) {
  closed.clear();
  {
    Owned first(1);
    Owned second(std::move(first));  // moved: only the new owner closes
    EXPECT_FALSE(first);
    Owned third(3);
    third = std::move(second);  // the old 3 is closed, 1 moves on
    EXPECT_EQ(std::vector<int>({3}), closed);
    third.Reset(4);
    EXPECT_EQ(std::vector<int>({3, 1}), closed);
    Owned kept(5);
    EXPECT_EQ(5, kept.Detach());
    EXPECT_FALSE(kept);
    Owned filled;
    *filled.Put() = 6;  // an out-parameter
    *filled.Put() = 7;  // Put gives back what was there first
    EXPECT_EQ(std::vector<int>({3, 1, 6}), closed);
  }
  EXPECT_EQ(std::vector<int>({3, 1, 6, 7, 4}), closed);  // 5 was detached
}

TEST(UniqueResource, ReplacingKeepsTheLastErrorOfTheCallThatMadeTheReplacement) {
  Owned held(1);
  SetLastError(ERROR_FILE_NOT_FOUND);  // as a failed CreateFileW leaves it
  held.Reset(CountingTraits::Invalid());
  EXPECT_EQ(static_cast<DWORD>(ERROR_FILE_NOT_FOUND), GetLastError());

  // The same with a real file handle: a failed open into an owner that held a file.
  UniqueFileHandle file(CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                    nullptr, OPEN_EXISTING, 0, nullptr));
  ASSERT_TRUE(file);
  file.Reset(CreateFileW(L"Z:\\no such folder\\no such file", GENERIC_READ, 0, nullptr,
                         OPEN_EXISTING, 0, nullptr));
  const DWORD error = GetLastError();
  EXPECT_FALSE(file);
  EXPECT_TRUE(error == ERROR_PATH_NOT_FOUND || error == ERROR_FILE_NOT_FOUND) << error;
}

TEST(UniqueResource, EachKindHasItsOwnInvalidValue) {
  EXPECT_FALSE(UniqueFileHandle(INVALID_HANDLE_VALUE));  // what CreateFileW fails with
  UniqueHandle process(INVALID_HANDLE_VALUE);  // for kernel handles, the process's own handle
  EXPECT_TRUE(process);
  static_cast<void>(process.Detach());  // not ours to close
  EXPECT_FALSE(UniqueHandle(nullptr));
  RegistryKey key;
  EXPECT_EQ(ERROR_SUCCESS, RegOpenKeyExW(HKEY_CURRENT_USER, L"Software", 0, KEY_READ, key.Put()));
  EXPECT_TRUE(key);
  TaskMemory<WCHAR> block(static_cast<WCHAR*>(CoTaskMemAlloc(16)));
  EXPECT_TRUE(block);
}

}  // namespace
