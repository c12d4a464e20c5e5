#include "framework/worker_thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>
#include <utility>
#include <vector>

#include "framework/com_object.h"

namespace {

constexpr DWORD kTimeoutMs = 5000;

static_assert(static_cast<LONG>(WorkerCommand::Start) == 0 &&
                  static_cast<LONG>(WorkerCommand::Pause) == 1 &&
                  static_cast<LONG>(WorkerCommand::Run) == 2 &&
                  static_cast<LONG>(WorkerCommand::Stop) == 3 &&
                  static_cast<LONG>(WorkerCommand::Exit) == 4,
              "the command codes are fixed");

// A worker whose thread body is given by the test, with the protected operations opened up.
// Bodies must end by themselves within the test's time-outs; the destructor joins the thread
// before the body's captures go away.
class TestWorker : public WorkerThread {
 public:
  explicit TestWorker(std::function<DWORD(TestWorker&)> body) : body(std::move(body)) {}
  ~TestWorker() override { JoinThread(); }

  using WorkerThread::CompleteCommand;
  using WorkerThread::HasThread;
  using WorkerThread::JoinThread;
  using WorkerThread::PollCommand;
  using WorkerThread::SendCommand;
  using WorkerThread::StartThread;
  using WorkerThread::WaitCommand;

 protected:
  DWORD WorkerMain() override { return body(*this); }

 private:
  const std::function<DWORD(TestWorker&)> body;
};

// Worker side: polls until a command is posted, at most kTimeoutMs.
bool AwaitCommand(TestWorker& worker, WorkerCommand* command) {
  const DWORD start = GetTickCount();
  while (!worker.PollCommand(command)) {
    if (GetTickCount() - start > kTimeoutMs) return false;
    Sleep(1);
  }
  return true;
}

// A distinct answer per command; Stop is answered with a failure code.
HRESULT ReplyFor(WorkerCommand command) {
  const auto code = static_cast<WORD>(0x200 + static_cast<LONG>(command));
  return MAKE_HRESULT(command == WorkerCommand::Stop ? SEVERITY_ERROR : SEVERITY_SUCCESS,
                      FACILITY_ITF, code);
}

// Answers every command with ReplyFor until Exit, recording the codes; gives up (returns 1)
// when no command comes within the time-out.
DWORD EchoUntilExit(TestWorker& worker, std::vector<WorkerCommand>* seen) {
  for (;;) {
    WorkerCommand command;
    if (!AwaitCommand(worker, &command)) return 1;
    seen->push_back(command);
    worker.CompleteCommand(ReplyFor(command));
    if (command == WorkerCommand::Exit) return 0;
  }
}

// SendCommand on a thread of its own, so that the test waits for the answer with a time-out.
// When go is given, the sender waits for it first.
class AsyncSend {
 public:
  AsyncSend(TestWorker& worker, WorkerCommand command, HANDLE go = nullptr)
      : worker(worker),
        done(CreateEventW(nullptr, TRUE, FALSE, nullptr)),
        sender([this, command, go] {
          if (go != nullptr) WaitForSingleObject(go, kTimeoutMs);
          result = this->worker.SendCommand(command);
          SetEvent(done.Get());
        }) {}
  ~AsyncSend() { Result(); }
  AsyncSend(const AsyncSend&) = delete;
  AsyncSend& operator=(const AsyncSend&) = delete;

  // Whether the sender has its answer.
  bool Done() const { return WaitForSingleObject(done.Get(), 0) == WAIT_OBJECT_0; }

  // The answer the sender got. A sender still blocked after the time-out fails the test and
  // is set free with an E_ABORT answer.
  HRESULT Result() {
    if (!sender.joinable()) return result;
    if (WaitForSingleObject(done.Get(), kTimeoutMs) != WAIT_OBJECT_0) {
      ADD_FAILURE() << "SendCommand gave no answer within " << kTimeoutMs << " ms";
      worker.CompleteCommand(E_ABORT);
      if (WaitForSingleObject(done.Get(), kTimeoutMs) != WAIT_OBJECT_0) {
        sender.detach();
        return E_ABORT;
      }
    }
    sender.join();
    return result;
  }

 private:
  TestWorker& worker;
  UniqueHandle done;
  std::atomic<HRESULT> result{E_ABORT};
  std::thread sender;  // last: starts once the fields above exist
};

HRESULT SendWithin(TestWorker& worker, WorkerCommand command) {
  return AsyncSend(worker, command).Result();
}

// Counts the COM uninitialisations of the thread it is registered on.
class UninitializeCounter : public OwnedComObject<UninitializeCounter, IInitializeSpy> {
 public:
  LONG Uninitializations() const { return postUninitialize; }
  // Apartment references before the first and after the last uninitialisation.
  DWORD RefsBeforeFirst() const { return refsBeforeFirst; }
  DWORD RefsAfterLast() const { return refsAfterLast; }

  HRESULT STDMETHODCALLTYPE PreInitialize(DWORD, DWORD) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE PostInitialize(HRESULT result, DWORD, DWORD) override { return result; }
  HRESULT STDMETHODCALLTYPE PreUninitialize(DWORD refs) override {
    if (preUninitialize++ == 0) refsBeforeFirst = refs;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE PostUninitialize(DWORD refs) override {
    ++postUninitialize;
    refsAfterLast = refs;
    return S_OK;
  }

 private:
  std::atomic<LONG> preUninitialize{0};
  std::atomic<LONG> postUninitialize{0};
  std::atomic<DWORD> refsBeforeFirst{0};
  std::atomic<DWORD> refsAfterLast{0};
};

}  // namespace

// --- The command channel

TEST(WorkerThread, SendCommandWithoutThreadFailsAtOnce) {
  std::atomic<int> bodyRuns{0};
  TestWorker worker([&](TestWorker&) -> DWORD {
    ++bodyRuns;
    return 0;
  });
  EXPECT_FALSE(worker.HasThread());
  EXPECT_EQ(SendWithin(worker, WorkerCommand::Start), E_FAIL);
  EXPECT_EQ(bodyRuns, 0);
}

TEST(WorkerThread, PostedCommandIsSeenByEveryPollAndWaitUntilAnswered) {
  struct {
    bool posted = false;
    WorkerCommand polled[2] = {};
    WorkerCommand waited[2] = {};
    bool polledWithoutOut = false;
    bool polledAfterAnswer = true;
    WorkerCommand untouched = WorkerCommand::Exit;
  } seen;
  constexpr HRESULT kReply = MAKE_HRESULT(SEVERITY_SUCCESS, FACILITY_ITF, 0x42);
  TestWorker worker([&](TestWorker& self) -> DWORD {
    seen.posted = AwaitCommand(self, &seen.polled[0]);
    if (!seen.posted) return 1;
    seen.waited[0] = self.WaitCommand();
    seen.polledWithoutOut = self.PollCommand(nullptr);
    self.PollCommand(&seen.polled[1]);
    seen.waited[1] = self.WaitCommand();
    self.CompleteCommand(kReply);
    seen.polledAfterAnswer = self.PollCommand(&seen.untouched);
    return 0;
  });
  ASSERT_TRUE(worker.StartThread());
  EXPECT_EQ(SendWithin(worker, WorkerCommand::Pause), kReply);
  worker.JoinThread();

  ASSERT_TRUE(seen.posted);
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(seen.polled[i], WorkerCommand::Pause);
    EXPECT_EQ(seen.waited[i], WorkerCommand::Pause);
  }
  EXPECT_TRUE(seen.polledWithoutOut);
  EXPECT_FALSE(seen.polledAfterAnswer);
  EXPECT_EQ(seen.untouched, WorkerCommand::Exit);
}

TEST(WorkerThread, WaitCommandBlocksUntilACommandIsPosted) {
  std::atomic<bool> returned{false};
  WorkerCommand received = WorkerCommand::Exit;
  TestWorker worker([&](TestWorker& self) -> DWORD {
    received = self.WaitCommand();
    returned = true;
    self.CompleteCommand(S_OK);
    return 0;
  });
  ASSERT_TRUE(worker.StartThread());
  Sleep(30);
  EXPECT_FALSE(returned);
  EXPECT_EQ(SendWithin(worker, WorkerCommand::Start), S_OK);
  worker.JoinThread();
  EXPECT_TRUE(returned);
  EXPECT_EQ(received, WorkerCommand::Start);
}

TEST(WorkerThread, EachSendGetsTheWorkersAnswerUnchanged) {
  std::vector<WorkerCommand> seen;
  TestWorker worker([&](TestWorker& self) { return EchoUntilExit(self, &seen); });
  ASSERT_TRUE(worker.StartThread());
  const WorkerCommand commands[] = {WorkerCommand::Start, WorkerCommand::Pause, WorkerCommand::Run,
                                    WorkerCommand::Stop, WorkerCommand::Exit};
  for (WorkerCommand command : commands) {
    EXPECT_EQ(SendWithin(worker, command), ReplyFor(command));
  }
  worker.JoinThread();
  EXPECT_EQ(seen, std::vector<WorkerCommand>(std::begin(commands), std::end(commands)));
}

TEST(WorkerThread, ConcurrentSendersAreServedOneAfterAnother) {
  // The worker holds each command for a while; a second sender that posted over it would
  // change the code the worker sees, or take the other's answer.
  std::vector<WorkerCommand> seen;
  bool changedWhileHeld = false;
  TestWorker worker([&](TestWorker& self) -> DWORD {
    for (int i = 0; i < 2; ++i) {
      WorkerCommand command;
      if (!AwaitCommand(self, &command)) return 1;
      seen.push_back(command);
      for (int check = 0; check < 30; ++check) {
        Sleep(1);
        WorkerCommand again = WorkerCommand::Exit;
        if (!self.PollCommand(&again) || again != command) changedWhileHeld = true;
      }
      self.CompleteCommand(ReplyFor(command));
    }
    return 0;
  });
  ASSERT_TRUE(worker.StartThread());
  UniqueHandle go(CreateEventW(nullptr, TRUE, FALSE, nullptr));
  AsyncSend first(worker, WorkerCommand::Pause, go.Get());
  AsyncSend second(worker, WorkerCommand::Stop, go.Get());
  SetEvent(go.Get());
  EXPECT_EQ(first.Result(), ReplyFor(WorkerCommand::Pause));
  EXPECT_EQ(second.Result(), ReplyFor(WorkerCommand::Stop));
  worker.JoinThread();

  ASSERT_EQ(seen.size(), 2u);
  EXPECT_NE(seen[0], seen[1]);
  EXPECT_FALSE(changedWhileHeld);
}

TEST(WorkerThread, SenderWaitsForALateAnswer) {
  // An answer may come long after the command was seen; the sender stays blocked till then.
  UniqueHandle answerNow(CreateEventW(nullptr, TRUE, FALSE, nullptr));
  TestWorker worker([&](TestWorker& self) -> DWORD {
    WorkerCommand command;
    if (!AwaitCommand(self, &command)) return 1;
    WaitForSingleObject(answerNow.Get(), kTimeoutMs);
    self.CompleteCommand(ReplyFor(command));
    return 0;
  });
  ASSERT_TRUE(worker.StartThread());
  AsyncSend send(worker, WorkerCommand::Start);
  Sleep(30);
  EXPECT_FALSE(send.Done());
  SetEvent(answerNow.Get());
  EXPECT_EQ(send.Result(), ReplyFor(WorkerCommand::Start));
  worker.JoinThread();
}

// --- Starting and joining the thread

TEST(WorkerThread, SecondStartThreadWhileRunningStartsNothing) {
  std::atomic<int> bodyRuns{0};
  UniqueHandle release(CreateEventW(nullptr, TRUE, FALSE, nullptr));
  TestWorker worker([&](TestWorker&) -> DWORD {
    ++bodyRuns;
    WaitForSingleObject(release.Get(), kTimeoutMs);
    return 0;
  });
  ASSERT_TRUE(worker.StartThread());
  EXPECT_FALSE(worker.StartThread());
  const DWORD start = GetTickCount();
  while (bodyRuns == 0 && GetTickCount() - start < kTimeoutMs) Sleep(1);
  Sleep(20);  // time for a wrongly started second thread to show itself
  EXPECT_EQ(bodyRuns, 1);
  SetEvent(release.Get());
  worker.JoinThread();
  EXPECT_EQ(bodyRuns, 1);
}

TEST(WorkerThread, SecondStartThreadAfterAnUnjoinedEndStartsNothingUntilJoined) {
  std::atomic<int> bodyRuns{0};
  std::atomic<HANDLE> bodyThread{nullptr};  // a handle of the body's own thread, to see it end
  TestWorker worker([&](TestWorker&) -> DWORD {
    ++bodyRuns;
    HANDLE self = nullptr;
    DuplicateHandle(GetCurrentProcess(), GetCurrentThread(), GetCurrentProcess(), &self,
                    SYNCHRONIZE, FALSE, 0);
    bodyThread = self;
    return 0;
  });
  auto waitForTheThreadToEnd = [&] {
    const DWORD start = GetTickCount();
    while (bodyThread == nullptr && GetTickCount() - start < kTimeoutMs) Sleep(1);
    UniqueHandle thread(bodyThread.exchange(nullptr));
    ASSERT_TRUE(thread);
    ASSERT_EQ(WaitForSingleObject(thread.Get(), kTimeoutMs), WAIT_OBJECT_0);
  };

  ASSERT_TRUE(worker.StartThread());
  waitForTheThreadToEnd();
  EXPECT_TRUE(worker.HasThread());
  EXPECT_FALSE(worker.StartThread());
  Sleep(20);  // time for a wrongly started second thread to show itself
  EXPECT_EQ(bodyRuns, 1);

  // Once joined, the same object starts a new thread.
  worker.JoinThread();
  EXPECT_FALSE(worker.HasThread());
  ASSERT_TRUE(worker.StartThread());
  waitForTheThreadToEnd();
  worker.JoinThread();
  EXPECT_EQ(bodyRuns, 2);
}

TEST(WorkerThread, JoinThreadWithoutThreadIsHarmless) {
  TestWorker worker([](TestWorker&) -> DWORD { return 0; });
  worker.JoinThread();
  worker.JoinThread();
  EXPECT_FALSE(worker.HasThread());
  EXPECT_EQ(SendWithin(worker, WorkerCommand::Stop), E_FAIL);
}

TEST(WorkerThread, SendCommandAfterJoinThreadFails) {
  std::vector<WorkerCommand> seen;
  TestWorker worker([&](TestWorker& self) { return EchoUntilExit(self, &seen); });
  ASSERT_TRUE(worker.StartThread());
  EXPECT_EQ(SendWithin(worker, WorkerCommand::Exit), ReplyFor(WorkerCommand::Exit));
  worker.JoinThread();
  EXPECT_FALSE(worker.HasThread());
  EXPECT_EQ(SendWithin(worker, WorkerCommand::Start), E_FAIL);
  EXPECT_EQ(seen, std::vector<WorkerCommand>{WorkerCommand::Exit});
}

// --- COM on the worker thread

TEST(WorkerThread, BodyRunsInTheMultithreadedApartmentAndComIsUninitialisedOnceAfterIt) {
  struct {
    HRESULT apartmentResult = E_FAIL;
    APTTYPE type = APTTYPE_STA;
    APTTYPEQUALIFIER qualifier = APTTYPEQUALIFIER_IMPLICIT_MTA;
    HRESULT spyRegistered = E_FAIL;
    LONG uninitializationsInBody = -1;
  } seen;
  // Registered on the worker thread by the body, so it sees the uninitialisation that follows.
  UninitializeCounter counter;
  TestWorker worker([&](TestWorker&) -> DWORD {
    seen.apartmentResult = CoGetApartmentType(&seen.type, &seen.qualifier);
    ULARGE_INTEGER cookie;
    seen.spyRegistered = CoRegisterInitializeSpy(&counter, &cookie);
    seen.uninitializationsInBody = counter.Uninitializations();
    return 0;
  });
  ASSERT_TRUE(worker.StartThread());
  worker.JoinThread();

  ASSERT_EQ(seen.apartmentResult, S_OK);
  EXPECT_EQ(seen.type, APTTYPE_MTA);
  // Initialised by the thread itself, not merely taken into the process's MTA.
  EXPECT_EQ(seen.qualifier, APTTYPEQUALIFIER_NONE);
  ASSERT_EQ(seen.spyRegistered, S_OK);
  EXPECT_EQ(seen.uninitializationsInBody, 0);
  EXPECT_EQ(counter.Uninitializations(), 1);
  EXPECT_EQ(counter.RefsBeforeFirst(), 1u);
  EXPECT_EQ(counter.RefsAfterLast(), 0u);
}
