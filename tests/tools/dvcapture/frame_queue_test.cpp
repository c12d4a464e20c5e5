/*
 * Frames pushed as raw bytes must come out of Pop in push order, as vectors of their exact length.
 * The tests also cover the timeout, the wake-up by another thread and the recycling of buffers.
 */
#include "tools/dvcapture/frame_queue.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

TEST(FrameQueue, HandsFramesOverInOrder) {
  FrameQueue queue;
  const BYTE first[] = {1, 2, 3};
  const BYTE second[] = {4, 5};
  queue.Push(first, 3);
  queue.Push(second, 2);
  EXPECT_EQ(queue.Size(), 2u);
  std::vector<BYTE> frame;
  ASSERT_TRUE(queue.Pop(&frame, 0));
  EXPECT_EQ(frame, std::vector<BYTE>({1, 2, 3}));
  ASSERT_TRUE(queue.Pop(&frame, 0));
  EXPECT_EQ(frame, std::vector<BYTE>({4, 5}));
  EXPECT_EQ(queue.Size(), 0u);
}

TEST(FrameQueue, PopTimesOutWhenEmpty) {
  FrameQueue queue;
  std::vector<BYTE> frame = {9};
  const ULONGLONG before = GetTickCount64();
  EXPECT_FALSE(queue.Pop(&frame, 40));
  // Five milliseconds less than the timeout, since the tick count advances in coarse steps.
  EXPECT_GE(GetTickCount64() - before, 35u);
  EXPECT_EQ(frame, std::vector<BYTE>({9}));
}

TEST(FrameQueue, ReusesTheBuffersItHandedOut) {
  FrameQueue queue;
  std::vector<BYTE> bytes(144000, 7);
  std::vector<BYTE> frame;
  queue.Push(bytes.data(), 144000);
  ASSERT_TRUE(queue.Pop(&frame, 0));
  const BYTE* firstBuffer = frame.data();
  // The caller's vector still owns the first buffer, so this push needs another; only the third
  // push can use the first again.
  queue.Push(bytes.data(), 144000);
  ASSERT_TRUE(queue.Pop(&frame, 0));  // hands back the first buffer for the next push
  queue.Push(bytes.data(), 144000);
  ASSERT_TRUE(queue.Pop(&frame, 0));
  EXPECT_EQ(frame.data(), firstBuffer);
}

TEST(FrameQueue, PopWaitsForAPushFromAnotherThread) {
  FrameQueue queue;
  std::thread worker([&] {
    Sleep(20);
    const BYTE data[] = {42};
    queue.Push(data, 1);
  });
  std::vector<BYTE> frame;
  // EXPECT and not ASSERT: returning before the join would destroy a joinable thread and terminate
  // the process.
  EXPECT_TRUE(queue.Pop(&frame, 5000));
  EXPECT_EQ(frame, std::vector<BYTE>({42}));
  worker.join();
}

}  // namespace
