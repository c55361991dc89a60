/*
 * Drives CAMThread through a small worker whose ThreadProc answers numbered requests. A test
 * thread sends a request with CallWorker and compares the DWORD that comes back; E_FAIL stands for
 * no worker, or one that ended without replying. The worker's atomics let the test watch its loop
 * without another request. A worker is started by Create, told to end by a request and then
 * closed, after which Create may start a new one.
 */
#include "framework/am_thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace zorvi {
namespace {

enum : DWORD { kEcho = 1, kWork = 2, kExit = 3, kQuitSilently = 4 };

// Echo answers request + 100; Work loops, peeking for requests, until one
// comes; Exit replies and ends; QuitSilently ends without a reply.
class CEchoThread : public CAMThread {
 public:
  // The worker must end here, in the derived destructor: ThreadProc is virtual and uses the
  // members below, which are gone by the time the base destructor runs.
  ~CEchoThread() override {
    if (ThreadExists()) {
      CallWorker(kExit);
      Close();
    }
  }
  std::atomic<int> workSteps{0};
  std::atomic<DWORD> peeked{0};

 protected:
  DWORD ThreadProc() override {
    for (;;) {
      const DWORD request = GetRequest();
      switch (request) {
        case kEcho:
          Reply(request + 100);
          break;
        case kWork: {
          // Replying before the loop frees the caller while the work goes on; a reply after it
          // would never come, as the loop ends only on that caller's next request.
          Reply(S_OK);
          DWORD next = 0;
          while (!CheckRequest(&next)) {
            ++workSteps;
            Sleep(1);
          }
          // Stored before GetRequest takes the request and answers it, so a caller that has its
          // reply can read the value.
          peeked = next;
          break;  // GetRequest takes the pending request
        }
        case kExit:
          Reply(S_OK);
          return 0;
        case kQuitSilently:
          return 0;
        default:
          Reply(static_cast<DWORD>(E_NOTIMPL));
      }
    }
  }
};

TEST(AmThreadTest, CallWorkerGetsTheWorkersReply) {
  CEchoThread thread;
  EXPECT_EQ(thread.CallWorker(kEcho), static_cast<DWORD>(E_FAIL)) << "no thread yet";
  ASSERT_TRUE(thread.Create());
  EXPECT_TRUE(thread.ThreadExists());
  EXPECT_FALSE(thread.Create()) << "one thread at a time";
  EXPECT_EQ(thread.CallWorker(kEcho), kEcho + 100);
  // 99 is no known request and reaches the default branch.
  EXPECT_EQ(thread.CallWorker(99), static_cast<DWORD>(E_NOTIMPL));
  EXPECT_EQ(thread.CallWorker(kExit), static_cast<DWORD>(S_OK));
  thread.Close();
  EXPECT_FALSE(thread.ThreadExists());
  // A closed thread can be created again.
  ASSERT_TRUE(thread.Create());
  // This second worker is left running for the destructor to end.
  EXPECT_EQ(thread.CallWorker(kEcho), kEcho + 100);
}

TEST(AmThreadTest, CheckRequestPeeksWithoutTakingTheRequest) {
  CEchoThread thread;
  ASSERT_TRUE(thread.Create());
  ASSERT_EQ(thread.CallWorker(kWork), static_cast<DWORD>(S_OK));
  while (thread.workSteps < 3) Sleep(1);
  // The working loop sees the request, and the request loop still answers it.
  EXPECT_EQ(thread.CallWorker(kEcho), kEcho + 100);
  // The working loop saw 1 (kEcho), and the same request was then answered with 101.
  EXPECT_EQ(thread.peeked.load(), static_cast<DWORD>(kEcho));
}

TEST(AmThreadTest, CallersAreServedOneAtATime) {
  CEchoThread thread;
  ASSERT_TRUE(thread.Create());
  std::atomic<int> wrong{0};
  std::vector<std::thread> callers;
  for (int i = 0; i < 4; ++i) {
    callers.emplace_back([&] {
      // Four callers with 200 calls each make 800 requests; each must get 101, and any other value
      // is counted.
      for (int n = 0; n < 200; ++n) {
        if (thread.CallWorker(kEcho) != kEcho + 100) ++wrong;
      }
    });
  }
  for (auto& caller : callers) caller.join();
  EXPECT_EQ(wrong.load(), 0);
}

TEST(AmThreadTest, WorkerThatEndsWithoutReplyDoesNotHangTheCaller) {
  CEchoThread thread;
  ASSERT_TRUE(thread.Create());
  // The call returns only because the worker's end is noticed as well as a reply.
  EXPECT_EQ(thread.CallWorker(kQuitSilently), static_cast<DWORD>(E_FAIL));
  thread.Close();
  EXPECT_FALSE(thread.ThreadExists());
}

}  // namespace
}  // namespace zorvi
