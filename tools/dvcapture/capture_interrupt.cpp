#include "tools/dvcapture/capture_interrupt.h"

namespace {
// The console handler is a plain function: it finds the object through this.
std::atomic<CaptureInterrupt*> current{nullptr};
// How long a closing console waits for the output to be finished; the platform ends the
// process after about five seconds in any case.
constexpr DWORD kCloseWaitMs = 4500;
}  // namespace

CaptureInterrupt::CaptureInterrupt() : finished(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {
  current = this;
  SetConsoleCtrlHandler(&CaptureInterrupt::OnConsoleEvent, TRUE);
}

CaptureInterrupt::~CaptureInterrupt() {
  SetConsoleCtrlHandler(&CaptureInterrupt::OnConsoleEvent, FALSE);
  current = nullptr;
}

bool CaptureInterrupt::Requested() const { return requested.load(std::memory_order_acquire); }

void CaptureInterrupt::Request() { requested.store(true, std::memory_order_release); }

void CaptureInterrupt::Finished() { SetEvent(finished.Get()); }

BOOL WINAPI CaptureInterrupt::OnConsoleEvent(DWORD event) {
  CaptureInterrupt* self = current.load();
  if (self == nullptr) return FALSE;
  self->Request();
  // After a close, logoff or shutdown event the process ends when the handler returns: hold it
  // until the file is finished.
  if (event == CTRL_CLOSE_EVENT || event == CTRL_LOGOFF_EVENT || event == CTRL_SHUTDOWN_EVENT) {
    WaitForSingleObject(self->finished.Get(), kCloseWaitMs);
  }
  return TRUE;
}
