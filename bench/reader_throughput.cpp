// How fast the capture program's DV reader gets through a file: reads each FILE to its end with
// DvFileReader, as the push thread does (one reused frame buffer), and prints the frames, the
// bytes stepped over and the throughput. Not run by ctest; read a file twice for a warm page
// cache, so that the figure is the reader's cost rather than the disk's.
//   reader_throughput.exe FILE...
#include <cstdio>
#include <string>
#include <vector>

#include "tools/dvcapture/dv_file_reader.h"

int wmain(int argc, wchar_t** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: reader_throughput FILE...\n");
    return 1;
  }
  LARGE_INTEGER frequency;
  QueryPerformanceFrequency(&frequency);
  std::printf("%-40s %10s %14s %10s %10s\n", "file", "frames", "skipped bytes", "seconds", "MB/s");
  for (int i = 1; i < argc; ++i) {
    DvFileReader reader;
    LARGE_INTEGER begin, end;
    QueryPerformanceCounter(&begin);
    const CaptureStatus opened = reader.Open(argv[i]);
    if (!opened.IsOk()) {
      std::fprintf(stderr, "%s\n", opened.Message().c_str());
      return 2;
    }
    std::vector<BYTE> frame(reader.Format().FrameBytes());
    CaptureStatus status = CaptureStatus::Ok();
    HRESULT result = S_OK;
    while ((result = reader.ReadFrame(frame.data(), &status)) == S_OK) {
    }
    QueryPerformanceCounter(&end);
    if (FAILED(result)) std::fprintf(stderr, "%s\n", status.Message().c_str());
    uint64_t skipped = 0;
    for (const SkippedBytes& skip : reader.Skips()) skipped += skip.bytes;
    const double seconds = double(end.QuadPart - begin.QuadPart) / double(frequency.QuadPart);
    const double bytes = double(reader.FramesRead()) * reader.Format().FrameBytes() +
                         double(skipped) + reader.TailBytes();
    std::printf("%-40s %10lld %14llu %10.3f %10.0f\n", Utf8(argv[i]).c_str(),
                static_cast<long long>(reader.FramesRead()),
                static_cast<unsigned long long>(skipped), seconds, bytes / seconds / 1e6);
  }
  return 0;
}
