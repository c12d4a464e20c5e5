#pragma once

#include <atomic>

#include "framework/critical_section.h"
#include "framework/unique_resource.h"

// Commands a controlling thread posts to a streaming pin's worker thread.
enum class WorkerCommand : LONG {
  Start = 0,  // run the start hook; the first command the worker accepts
  Pause = 1,  // enter the streaming loop
  Run = 2,    // treated exactly like Pause
  Stop = 3,   // leave the streaming loop
  Exit = 4,   // end the worker thread
};

// A thread with a one-command channel: a sender posts a command and blocks until the worker
// answers it with an HRESULT. A posted command stays visible to the worker (WaitCommand,
// PollCommand) until CompleteCommand answers it. Used only as a base.
class WorkerThread {
 protected:
  // Worker thread: the thread body. It must answer every command it receives and must not
  // enter a lock that a controlling thread holds while it waits for an answer.
  virtual DWORD WorkerMain() = 0;

 public:
  WorkerThread() noexcept;
  virtual ~WorkerThread();
  WorkerThread(const WorkerThread&) = delete;
  WorkerThread& operator=(const WorkerThread&) = delete;

 protected:
  // Controlling threads. FALSE when a thread is still recorded or cannot be created.
  bool StartThread() noexcept;
  // Controlling threads: posts the command and waits for its answer; E_FAIL without a thread.
  HRESULT SendCommand(WorkerCommand command) noexcept;
  // Controlling threads: waits for the recorded thread to end and forgets it. No lock.
  void JoinThread() noexcept;
  // Whether a thread is recorded (started and not yet joined).
  bool HasThread() const noexcept { return threadHandle != nullptr; }

  // Worker thread only.
  WorkerCommand WaitCommand() noexcept;
  bool PollCommand(WorkerCommand* command) noexcept;
  void CompleteCommand(HRESULT reply) noexcept;

 private:
  static DWORD WINAPI ThreadEntry(void* self) noexcept;

  UniqueHandle commandEvent;      // manual reset: set from posting until answered
  UniqueHandle replyEvent;        // auto reset: set by an answer, consumed by the sender
  volatile LONG commandCode = 0;  // written before commandEvent is set, read after it is seen
  volatile LONG replyCode = 0;    // written before replyEvent is set, read after the wait
  HANDLE volatile threadHandle = nullptr;  // set under accessLock, taken by interlocked exchange
  CriticalSection accessLock;              // one sender at a time, held until its answer arrives
  // 1 from just before commandEvent is set until just before it is reset, so a poll that finds
  // no command answers without looking at the event: under Wine every look at an event is a
  // round trip to the server, and the streaming loop polls every 10 ms. Written by the sender
  // (to 1) and by the worker in CompleteCommand (to 0); never both at once, as the sender
  // posts only after the previous answer.
  std::atomic<LONG> commandPosted{0};
};
