/*
 * Runs WorkerMain on a thread of its own and passes it one command at a time. SendCommand holds
 * accessLock from posting the code until the reply arrives, so senders queue up. The worker sees
 * the command through WaitCommand or PollCommand and must answer it with CompleteCommand, or the
 * sender waits forever. JoinThread only waits, so the worker must already be on its way out.
 */
#include "framework/worker_thread.h"

// The command event is manual-reset: a polled command stays posted until CompleteCommand, so a
// later WaitCommand can receive it again. The reply event resets itself as it releases the sender.
WorkerThread::WorkerThread() noexcept
    : commandEvent(CreateEventW(nullptr, TRUE, FALSE, nullptr)),
      replyEvent(CreateEventW(nullptr, FALSE, FALSE, nullptr)) {}

WorkerThread::~WorkerThread() { JoinThread(); }

bool WorkerThread::StartThread() noexcept {
  auto guard = accessLock.Lock();
  // A thread that has ended but was not joined still counts here; JoinThread must clear the handle
  // before a new start.
  if (threadHandle != nullptr) return false;
  threadHandle = CreateThread(nullptr, 0, &WorkerThread::ThreadEntry, this, 0, nullptr);
  return threadHandle != nullptr;
}

DWORD WINAPI WorkerThread::ThreadEntry(void* self) noexcept {
  // Looked up rather than imported; ole32 is already in the process when a filter exists.
  using CoInitializeExFunction = HRESULT(WINAPI*)(void*, DWORD);
  HRESULT comResult = E_FAIL;
  if (HMODULE ole32 = GetModuleHandleA("ole32.dll")) {
    if (auto coInitializeEx = reinterpret_cast<CoInitializeExFunction>(
            reinterpret_cast<void*>(GetProcAddress(ole32, "CoInitializeEx")))) {
      comResult = coInitializeEx(nullptr, COINIT_MULTITHREADED | COINIT_DISABLE_OLE1DDE);
    }
  }
  const DWORD exitCode = static_cast<WorkerThread*>(self)->WorkerMain();
  if (SUCCEEDED(comResult)) CoUninitialize();
  return exitCode;
}

HRESULT WorkerThread::SendCommand(WorkerCommand command) noexcept {
  auto guard = accessLock.Lock();
  if (threadHandle == nullptr) return E_FAIL;
  commandCode = static_cast<LONG>(command);
  commandPosted.store(1, std::memory_order_release);
  SetEvent(commandEvent.Get());
  WaitForSingleObject(replyEvent.Get(), INFINITE);
  return replyCode;
}

WorkerCommand WorkerThread::WaitCommand() noexcept {
  WaitForSingleObject(commandEvent.Get(), INFINITE);
  return static_cast<WorkerCommand>(commandCode);
}

bool WorkerThread::PollCommand(WorkerCommand* command) noexcept {
  // Nothing posted means the event is not set: no need to ask. Once posted, the event decides,
  // so a command becomes visible exactly when the event is set, as before.
  if (commandPosted.load(std::memory_order_acquire) == 0) return false;
  if (WaitForSingleObject(commandEvent.Get(), 0) != WAIT_OBJECT_0) return false;
  if (command != nullptr) *command = static_cast<WorkerCommand>(commandCode);
  return true;
}

void WorkerThread::CompleteCommand(HRESULT reply) noexcept {
  replyCode = reply;
  // Both are cleared before the reply is signalled. The released sender may post its next command
  // at once, and a later reset would erase it.
  commandPosted.store(0, std::memory_order_release);
  ResetEvent(commandEvent.Get());
  SetEvent(replyEvent.Get());
}

void WorkerThread::JoinThread() noexcept {
  UniqueHandle thread(InterlockedExchangePointer(const_cast<HANDLE*>(&threadHandle), nullptr));
  if (thread) WaitForSingleObject(thread.Get(), INFINITE);
}
