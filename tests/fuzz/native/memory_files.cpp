/*
 * Implements the Win32 file calls over byte ranges in memory. Set and SetStandardInput register
 * the bytes, and CreateFileW or DuplicateHandle turns a registered File into a heap OpenFile whose
 * address serves as the HANDLE. Every call on a handle first goes through Lookup, which aborts
 * unless the handle is in the set of open ones. CloseHandle takes it out of that set and frees it,
 * so the size of the set is the count of leaked handles.
 */
#include "tests/fuzz/native/memory_files.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <string>

#include "platform/platform.h"

namespace {

struct File {
  const uint8_t* data = nullptr;
  size_t size = 0;
  MemoryFiles::Kind kind = MemoryFiles::Kind::kDisk;
  size_t pipeChunk = 0;
};

struct OpenFile {
  File file;  // a copy: Set after the open leaves an open handle as it was
  int64_t position = 0;
};

// Everything below is used by the fuzzing thread alone.
std::map<std::wstring, File>& Files() {
  static std::map<std::wstring, File> files;
  return files;
}
std::set<OpenFile*>& Handles() {
  static std::set<OpenFile*> handles;
  return handles;
}
File& StandardInput() {
  static File input;
  return input;
}
// Written by failing calls and SetLastError; a call that succeeds leaves the old value, so it
// means something only right after a failure.
DWORD lastError = ERROR_SUCCESS;

// Distinct from every real handle, null and INVALID_HANDLE_VALUE.
int processTag, standardInputTag;
HANDLE ProcessPseudoHandle() { return &processTag; }
HANDLE StandardInputPseudoHandle() { return &standardInputTag; }

[[noreturn]] void Misuse(const char* call) {
  std::fprintf(stderr, "memory files: %s on a handle that is not open\n", call);
  std::abort();
}

OpenFile* Lookup(HANDLE handle, const char* call) {
  OpenFile* open = static_cast<OpenFile*>(handle);
  // The address is looked up before it is dereferenced, so null, INVALID_HANDLE_VALUE and the
  // pseudo handles end in Misuse too.
  if (Handles().count(open) == 0) Misuse(call);
  return open;
}

HANDLE Open(const File& file) {
  OpenFile* open = new OpenFile{file, 0};
  Handles().insert(open);
  return open;
}

}  // namespace

void MemoryFiles::Set(const std::wstring& path, const uint8_t* data, size_t size, Kind kind,
                      size_t pipeChunk) {
  // A chunk of 0 becomes 1: otherwise a pipe with bytes left would succeed with 0 bytes and never
  // advance.
  Files()[path] = File{data, size, kind, pipeChunk == 0 ? 1 : pipeChunk};
}

void MemoryFiles::SetStandardInput(const uint8_t* data, size_t size, size_t pipeChunk) {
  StandardInput() = File{data, size, Kind::kPipe, pipeChunk == 0 ? 1 : pipeChunk};
}

void MemoryFiles::Clear() {
  Files().clear();
  // The null data of a default File is what DuplicateHandle takes as no standard input.
  StandardInput() = File{};
}

size_t MemoryFiles::OpenHandles() { return Handles().size(); }

HANDLE CreateFileW(LPCWSTR name, DWORD, DWORD, SECURITY_ATTRIBUTES*, DWORD disposition, DWORD,
                   HANDLE) {
  const auto found = Files().find(name);
  if (disposition != OPEN_EXISTING || found == Files().end()) {
    lastError = ERROR_FILE_NOT_FOUND;
    return INVALID_HANDLE_VALUE;
  }
  return Open(found->second);
}

BOOL ReadFile(HANDLE handle, LPVOID buffer, DWORD bytes, DWORD* done, OVERLAPPED*) {
  OpenFile* open = Lookup(handle, "ReadFile");
  *done = 0;
  // A seek may have gone past the end. With size 100 and position 150, left is 0; a negative value
  // would become a huge memcpy length below.
  const int64_t left =
      open->position < int64_t(open->file.size) ? int64_t(open->file.size) - open->position : 0;
  int64_t count = bytes < left ? int64_t(bytes) : left;
  if (open->file.kind == MemoryFiles::Kind::kPipe) {
    // Only a pipe fails at its end; a disk file succeeds with 0 bytes. A request for 0 bytes
    // succeeds on both.
    if (left == 0 && bytes != 0) {
      lastError = ERROR_BROKEN_PIPE;
      return FALSE;
    }
    // With 10000 bytes and a chunk of 4096, large reads give 4096, 4096 and 1808 bytes, then the
    // broken pipe.
    if (count > int64_t(open->file.pipeChunk)) count = int64_t(open->file.pipeChunk);
  }
  // Empty input may come with a null data pointer, which memcpy must not get even for 0 bytes.
  if (count != 0) std::memcpy(buffer, open->file.data + open->position, size_t(count));
  open->position += count;
  *done = DWORD(count);
  return TRUE;
}

BOOL SetFilePointerEx(HANDLE handle, LARGE_INTEGER distance, PLARGE_INTEGER position,
                      DWORD method) {
  OpenFile* open = Lookup(handle, "SetFilePointerEx");
  if (open->file.kind == MemoryFiles::Kind::kPipe) {
    lastError = ERROR_INVALID_PARAMETER;
    return FALSE;
  }
  int64_t base = 0;
  if (method == FILE_CURRENT) base = open->position;
  if (method == FILE_END) base = int64_t(open->file.size);
  if (method > FILE_END) {
    lastError = ERROR_INVALID_PARAMETER;
    return FALSE;
  }
  // Past the end is allowed, as on the platform: reads there find nothing.
  if (distance.QuadPart < 0 && base < -distance.QuadPart) {
    // From base 100, a distance of -150 is refused and the position stays; -100 lands on 0.
    lastError = ERROR_NEGATIVE_SEEK;
    return FALSE;
  }
  open->position = base + distance.QuadPart;
  if (position != nullptr) position->QuadPart = open->position;
  return TRUE;
}

BOOL GetFileSizeEx(HANDLE handle, PLARGE_INTEGER size) {
  OpenFile* open = Lookup(handle, "GetFileSizeEx");
  if (open->file.kind == MemoryFiles::Kind::kPipe) {
    lastError = ERROR_INVALID_PARAMETER;
    return FALSE;
  }
  size->QuadPart = int64_t(open->file.size);
  return TRUE;
}

DWORD GetFileType(HANDLE handle) {
  return Lookup(handle, "GetFileType")->file.kind == MemoryFiles::Kind::kPipe ? FILE_TYPE_PIPE
                                                                              : FILE_TYPE_DISK;
}

BOOL CloseHandle(HANDLE handle) {
  // A second close aborts here, before anything is deleted twice.
  OpenFile* open = Lookup(handle, "CloseHandle");
  Handles().erase(open);
  delete open;
  return TRUE;
}

HANDLE GetStdHandle(DWORD which) {
  // This handle is not in Handles, so it cannot be read itself: it must go through DuplicateHandle
  // first.
  return which == STD_INPUT_HANDLE ? StandardInputPseudoHandle() : INVALID_HANDLE_VALUE;
}

HANDLE GetCurrentProcess() { return ProcessPseudoHandle(); }

BOOL DuplicateHandle(HANDLE sourceProcess, HANDLE source, HANDLE targetProcess, HANDLE* target,
                     DWORD, BOOL, DWORD) {
  // Standard input is the one source that can be duplicated, and each duplicate starts at its
  // first byte.
  if (sourceProcess != ProcessPseudoHandle() || targetProcess != ProcessPseudoHandle() ||
      source != StandardInputPseudoHandle() || StandardInput().data == nullptr) {
    lastError = ERROR_INVALID_HANDLE;
    return FALSE;
  }
  *target = Open(StandardInput());
  return TRUE;
}

DWORD GetLastError() { return lastError; }
void SetLastError(DWORD error) { lastError = error; }

int WideCharToMultiByte(UINT, DWORD, const wchar_t* wide, int wideChars, LPSTR text, int bytes,
                        LPCSTR, BOOL*) {
  // The fuzzers' paths are ASCII: one byte a character is their UTF-8.
  if (text == nullptr || bytes == 0) return wideChars;
  // wideChars is taken as a plain count, and no terminating null is added.
  const int count = wideChars < bytes ? wideChars : bytes;
  for (int i = 0; i < count; ++i) text[i] = wide[i] < 0x80 ? char(wide[i]) : '?';
  return count;
}

DWORD FormatMessageW(DWORD, LPCVOID, DWORD, DWORD, LPWSTR, DWORD, void*) { return 0; }
HLOCAL LocalFree(HLOCAL) { return nullptr; }

LONG RegCloseKey(HKEY) { return 0; }
void CoTaskMemFree(LPVOID) {}
// The clock stands still, so any measured interval is 0 and runs repeat exactly.
BOOL QueryPerformanceCounter(LARGE_INTEGER* count) {
  count->QuadPart = 0;
  return TRUE;
}
BOOL QueryPerformanceFrequency(LARGE_INTEGER* frequency) {
  frequency->QuadPart = 10000000;
  return TRUE;
}
