/*
 * Feeds the bytes from a second thread through a small pipe buffer, so the feeder waits whenever
 * the reader falls behind.
 */
#include "tests/tools/support/fed_pipe.h"

#include <algorithm>
#include <utility>

FedPipe::FedPipe(std::vector<BYTE> fed) : bytes(std::move(fed)) {
  HANDLE readEnd = nullptr;
  HANDLE writeEnd = nullptr;
  // On failure both handles stay null and no thread starts, hence the joinable check in the
  // destructor.
  if (!CreatePipe(&readEnd, &writeEnd, nullptr, 4096)) return;
  reading.Reset(readEnd);
  writing.Reset(writeEnd);
  feeder = std::thread([this] {
    for (size_t at = 0; at < bytes.size();) {
      const DWORD piece = DWORD(std::min<size_t>(7919, bytes.size() - at));
      DWORD done = 0;
      if (!WriteFile(writing.Get(), bytes.data() + at, piece, &done, nullptr)) break;
      at += done;
    }
    writing.Reset();  // the end of the stream
  });
}

FedPipe::~FedPipe() {
  reading.Reset();
  if (feeder.joinable()) feeder.join();
}
