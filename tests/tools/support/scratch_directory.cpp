/*
 * Claims a directory by creating it outright, and walks its entries with the FindFirstFileW family
 * both to count them and to clear them at the end.
 */
#include "tests/tools/support/scratch_directory.h"

#include "platform/platform.h"

ScratchDirectory::ScratchDirectory() {
  wchar_t base[MAX_PATH];
  GetTempPathW(MAX_PATH, base);
  static LONG serial = 0;
  for (;;) {
    wchar_t name[64];
    wsprintfW(name, L"dvcapture-test-%lu-%ld", GetCurrentProcessId(),
              InterlockedIncrement(&serial));
    path = std::wstring(base) + name;
    if (CreateDirectoryW(path.c_str(), nullptr)) return;
    // A name already taken, say by a leftover of an earlier process with the same id, moves on to
    // the next serial. Another error ends the attempt.
    if (GetLastError() != ERROR_ALREADY_EXISTS) return;
  }
}

ScratchDirectory::~ScratchDirectory() {
  WIN32_FIND_DATAW entry;
  HANDLE search = FindFirstFileW((path + L"\\*").c_str(), &entry);
  if (search != INVALID_HANDLE_VALUE) {
    do {
      const std::wstring name = entry.cFileName;
      if (name == L"." || name == L"..") continue;
      const std::wstring full = path + L"\\" + name;
      if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
        // RemoveDirectoryW takes only an empty directory; the loop does not descend into
        // subdirectories.
        RemoveDirectoryW(full.c_str());
      } else {
        // DeleteFileW refuses a read-only file, so the attributes are reset first.
        SetFileAttributesW(full.c_str(), FILE_ATTRIBUTE_NORMAL);
        DeleteFileW(full.c_str());
      }
    } while (FindNextFileW(search, &entry));
    // An open search keeps the directory in use, so it ends before the directory is removed.
    FindClose(search);
  }
  RemoveDirectoryW(path.c_str());
}

bool ScratchDirectory::Exists(const std::wstring& name) const {
  return GetFileAttributesW(File(name).c_str()) != INVALID_FILE_ATTRIBUTES;
}

int ScratchDirectory::EntryCount() const {
  int count = 0;
  WIN32_FIND_DATAW entry;
  HANDLE search = FindFirstFileW((path + L"\\*").c_str(), &entry);
  if (search == INVALID_HANDLE_VALUE) return 0;
  do {
    const std::wstring name = entry.cFileName;
    if (name != L"." && name != L"..") ++count;
  } while (FindNextFileW(search, &entry));
  FindClose(search);
  return count;
}
