/*
 * Runs AviOutputFile against real files in a scratch directory: appending, patching, cutting,
 * offsets above 4 GiB and a failed create. The two writing tests go through Create, the writes and
 * Close, and then look at the result with ReadAt and SizeOf, so they do not depend on the size the
 * object reports about itself.
 */
#include "tools/avi/avi_output_file.h"

#include <gtest/gtest.h>

#include "framework/unique_resource.h"
#include "tests/tools/support/scratch_directory.h"

namespace {

// `count` bytes of the file at `offset`, read with a handle of its own.
std::string ReadAt(const std::wstring& path, uint64_t offset, DWORD count) {
  UniqueFileHandle file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                    nullptr, OPEN_EXISTING, 0, nullptr));
  if (!file) return "(cannot open)";
  std::string bytes(count, '\0');
  // The handle is synchronous, so the OVERLAPPED only carries the start position, split into two
  // 32-bit halves.
  OVERLAPPED at = {};
  at.Offset = DWORD(offset);
  at.OffsetHigh = DWORD(offset >> 32);
  DWORD done = 0;
  if (!ReadFile(file.Get(), &bytes[0], count, &done, &at)) return "(cannot read)";
  // A read that meets the end of the file is shorter than asked: 100 bytes wanted from a 6-byte
  // file leave 6.
  bytes.resize(done);
  return bytes;
}

uint64_t SizeOf(const std::wstring& path) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  // A file that cannot be queried gives 0, the same as an empty one.
  if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) return 0;
  return uint64_t(data.nFileSizeHigh) << 32 | data.nFileSizeLow;
}

TEST(AviOutputFile, AppendsPatchesAndCutsAFileOfAnyName) {
  ScratchDirectory scratch;
  const std::wstring path = scratch.File(L"\u0417\u0430\u043f\u0438\u0441\u044c \u96ea \u2713.avi");
  std::unique_ptr<AviOutputFile> file = AviOutputFile::ForPlatform();
  ASSERT_EQ(file->Create(path), S_OK);
  uint32_t written = 0;
  ASSERT_EQ(file->Append("0123456789", 10, &written), S_OK);
  EXPECT_EQ(written, 10u);
  ASSERT_EQ(file->WriteAt(2, "ab", 2), S_OK);
  ASSERT_EQ(file->Append("XY", 2, &written), S_OK);  // still at the end after the patch
  EXPECT_EQ(file->Size(), 12u);
  ASSERT_EQ(file->Truncate(5), S_OK);
  EXPECT_EQ(file->Size(), 5u);
  ASSERT_EQ(file->Append("!", 1, &written), S_OK);  // where the cut left the end
  ASSERT_EQ(file->Close(), S_OK);
  // 0123456789 is patched to 01ab456789 and grows to 01ab456789XY; the cut leaves 01ab4, and the
  // last append adds the mark.
  EXPECT_EQ(ReadAt(path, 0, 100), "01ab4!");
  EXPECT_EQ(SizeOf(path), 6u);
}

TEST(AviOutputFile, WritesPastFourGibibytes) {
  ScratchDirectory scratch;
  const std::wstring path = scratch.File(L"big.avi");
  std::unique_ptr<AviOutputFile> file = AviOutputFile::ForPlatform();
  ASSERT_EQ(file->Create(path), S_OK);
  // Set the end beyond out (a sparse file: nothing is written in between), then patch and append
  // there with 64-bit offsets.
  const uint64_t beyond = (5ull << 30) + 7;
  ASSERT_EQ(file->Truncate(beyond), S_OK);
  ASSERT_EQ(file->WriteAt(beyond - 3, "abc", 3), S_OK);
  uint32_t written = 0;
  ASSERT_EQ(file->Append("xyz", 3, &written), S_OK);
  EXPECT_EQ(file->Size(), beyond + 3);
  ASSERT_EQ(file->Close(), S_OK);
  // Ten bytes are asked for, but the file ends six bytes on: three patched, then three appended.
  EXPECT_EQ(ReadAt(path, beyond - 3, 10), "abcxyz");
  EXPECT_EQ(ReadAt(path, (1ull << 32) + 5, 1), std::string(1, '\0'));  // nothing wrapped around
  EXPECT_EQ(SizeOf(path), beyond + 3);
}

TEST(AviOutputFile, ReportsAFileThatCannotBeCreated) {
  ScratchDirectory scratch;
  std::unique_ptr<AviOutputFile> file = AviOutputFile::ForPlatform();
  // The directory in the path does not exist, hence path-not-found and not file-not-found.
  EXPECT_EQ(file->Create(scratch.File(L"missing\\out.avi")),
            HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND));
  // Close must succeed even though no file was opened.
  EXPECT_EQ(file->Close(), S_OK);
}

}  // namespace
