#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// The files that the native build's Win32 file calls (CreateFileW, ReadFile, SetFilePointerEx,
// GetFileSizeEx, GetFileType, CloseHandle, and standard input through GetStdHandle and
// DuplicateHandle) see: byte ranges held in memory, so that a fuzz case costs no disk I/O. A
// disk file reads like one (short only at its end, seekable, of a known size). A pipe hands over
// at most `pipeChunk` bytes a read, cannot seek or tell its size, and reads as a broken pipe at
// its end, as the platform's pipes do.
//
// The bytes are not copied: they must outlive the reads. Single-threaded, as a libFuzzer run is.
// A handle that is read or closed after it was closed, or was never opened, aborts the process:
// the fuzzer reports that as a finding.
class MemoryFiles {
 public:
  enum class Kind { kDisk, kPipe };

  // Makes `path` (compared exactly) open onto the bytes; replaces what it named before.
  static void Set(const std::wstring& path, const uint8_t* data, size_t size, Kind kind,
                  size_t pipeChunk = 65536);
  // Standard input, a pipe of the bytes.
  static void SetStandardInput(const uint8_t* data, size_t size, size_t pipeChunk = 65536);
  // Forgets every file; handles still open stay countable through OpenHandles.
  static void Clear();
  // Handles opened and not yet closed.
  static size_t OpenHandles();
};
