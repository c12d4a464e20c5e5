// A native (Linux) stand-in for platform/platform.h, for the libFuzzer build of the capture
// program's input readers only. It declares the few Win32 types, constants and calls those
// readers and tools/dv use, and nothing else; memory_files.cpp implements the calls over files
// held in memory. Placed first on the include path, it shadows the real header, which the
// mingw build keeps using. When a reader starts to use a new call, its native build fails here
// first: add the call, do not widen this into a general Win32 layer.
#pragma once

#include <cstddef>
#include <cstdint>

using BYTE = uint8_t;
using WORD = uint16_t;
using DWORD = uint32_t;
using LONG = int32_t;
using LONGLONG = int64_t;
using BOOL = int;
using HRESULT = int32_t;
using LPCWSTR = const wchar_t*;
using LPWSTR = wchar_t*;
using LPSTR = char*;
using LPCSTR = const char*;
using LPVOID = void*;
using LPCVOID = const void*;
using UINT = unsigned int;
using HANDLE = void*;
using HLOCAL = void*;
using HKEY = void*;
using REFERENCE_TIME = int64_t;

#ifndef TRUE
#define TRUE 1
#define FALSE 0
#endif

// Only the 64-bit view: the readers use no other.
struct LARGE_INTEGER {
  LONGLONG QuadPart;
};
using PLARGE_INTEGER = LARGE_INTEGER*;

struct GUID {
  uint32_t Data1;
  uint16_t Data2;
  uint16_t Data3;
  uint8_t Data4[8];
};

struct SECURITY_ATTRIBUTES;
struct OVERLAPPED;

// WAVEFORMATEX is packed to 2 bytes in the platform's headers (18 bytes): the WAV reader copies
// the first 16 bytes of a format chunk over it.
#pragma pack(push, 2)
struct WAVEFORMATEX {
  WORD wFormatTag;
  WORD nChannels;
  DWORD nSamplesPerSec;
  DWORD nAvgBytesPerSec;
  WORD nBlockAlign;
  WORD wBitsPerSample;
  WORD cbSize;
};
#pragma pack(pop)
static_assert(sizeof(WAVEFORMATEX) == 18, "WAVEFORMATEX must match the platform's layout");

struct DVINFO {
  DWORD dwDVAAuxSrc;
  DWORD dwDVAAuxCtl;
  DWORD dwDVAAuxSrc1;
  DWORD dwDVAAuxCtl1;
  DWORD dwDVVAuxSrc;
  DWORD dwDVVAuxCtl;
  DWORD dwDVReserved[2];
};

constexpr WORD WAVE_FORMAT_PCM = 1;
// {00000001-0000-0010-8000-00AA00389B71}
inline constexpr GUID MEDIASUBTYPE_PCM = {
    0x00000001, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};

constexpr HRESULT S_OK = 0;
constexpr HRESULT S_FALSE = 1;
constexpr HRESULT E_FAIL = HRESULT(0x80004005);
#define SUCCEEDED(hr) (HRESULT(hr) >= 0)
#define FAILED(hr) (HRESULT(hr) < 0)
inline HRESULT HRESULT_FROM_WIN32(DWORD error) {
  return HRESULT(error) <= 0 ? HRESULT(error) : HRESULT((error & 0xFFFF) | 0x80070000);
}

constexpr DWORD ERROR_SUCCESS = 0;
constexpr DWORD ERROR_FILE_NOT_FOUND = 2;
constexpr DWORD ERROR_PATH_NOT_FOUND = 3;
constexpr DWORD ERROR_INVALID_HANDLE = 6;
constexpr DWORD ERROR_HANDLE_EOF = 38;
constexpr DWORD ERROR_INVALID_PARAMETER = 87;
constexpr DWORD ERROR_BROKEN_PIPE = 109;
constexpr DWORD ERROR_NEGATIVE_SEEK = 131;

#define INVALID_HANDLE_VALUE (reinterpret_cast<HANDLE>(intptr_t(-1)))
constexpr DWORD GENERIC_READ = 0x80000000;
constexpr DWORD FILE_SHARE_READ = 1;
constexpr DWORD FILE_SHARE_WRITE = 2;
constexpr DWORD FILE_SHARE_DELETE = 4;
constexpr DWORD OPEN_EXISTING = 3;
constexpr DWORD FILE_FLAG_SEQUENTIAL_SCAN = 0x08000000;
constexpr DWORD FILE_TYPE_DISK = 1;
constexpr DWORD FILE_TYPE_PIPE = 3;
constexpr DWORD FILE_BEGIN = 0;
constexpr DWORD FILE_CURRENT = 1;
constexpr DWORD FILE_END = 2;
constexpr DWORD STD_INPUT_HANDLE = DWORD(-10);
constexpr DWORD DUPLICATE_SAME_ACCESS = 2;
constexpr UINT CP_UTF8 = 65001;
constexpr DWORD FORMAT_MESSAGE_ALLOCATE_BUFFER = 0x100;
constexpr DWORD FORMAT_MESSAGE_IGNORE_INSERTS = 0x200;
constexpr DWORD FORMAT_MESSAGE_FROM_SYSTEM = 0x1000;

// Files (memory_files.cpp): over the files of MemoryFiles.
HANDLE CreateFileW(LPCWSTR name, DWORD access, DWORD share, SECURITY_ATTRIBUTES* security,
                   DWORD disposition, DWORD flags, HANDLE templateFile);
BOOL ReadFile(HANDLE file, LPVOID buffer, DWORD bytes, DWORD* done, OVERLAPPED* overlapped);
BOOL SetFilePointerEx(HANDLE file, LARGE_INTEGER distance, PLARGE_INTEGER position, DWORD method);
BOOL GetFileSizeEx(HANDLE file, PLARGE_INTEGER size);
DWORD GetFileType(HANDLE file);
BOOL CloseHandle(HANDLE handle);
HANDLE GetStdHandle(DWORD which);
HANDLE GetCurrentProcess();
BOOL DuplicateHandle(HANDLE sourceProcess, HANDLE source, HANDLE targetProcess, HANDLE* target,
                     DWORD access, BOOL inherit, DWORD options);
DWORD GetLastError();
void SetLastError(DWORD error);

// Text: UTF-8 of the wide path in messages; FormatMessageW knows no descriptions here.
int WideCharToMultiByte(UINT codePage, DWORD flags, const wchar_t* wide, int wideChars, LPSTR text,
                        int bytes, LPCSTR defaultChar, BOOL* usedDefault);
DWORD FormatMessageW(DWORD flags, LPCVOID source, DWORD message, DWORD language, LPWSTR buffer,
                     DWORD size, void* arguments);
HLOCAL LocalFree(HLOCAL memory);

// Named by framework/unique_resource.h and tools/dv/stream_time.h; never called by the readers.
LONG RegCloseKey(HKEY key);
void CoTaskMemFree(LPVOID block);
BOOL QueryPerformanceCounter(LARGE_INTEGER* count);
BOOL QueryPerformanceFrequency(LARGE_INTEGER* frequency);
