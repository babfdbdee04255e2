// The stamped queue between two threads: what a newer generation does to items and to a
// filler waiting for room, its bound under a filler and a taker running freely, the end that
// goes in past the bound, and the waits that quitting and Wake let go.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include "engine/stamped_queue.h"

namespace platform::media {
namespace {

typedef StampedQueue<int>::Lock Lock;

class StampedQueueTest : public ::testing::Test {
protected:
    std::mutex mutex_;
    std::atomic<Generation> newest_{1};
    std::atomic<bool> quit_{false};
    StampedQueue<int> queue_{&newest_, &quit_};

    bool Push(Generation generation, int item) {
        Lock lock(mutex_);
        return queue_.Push(lock, generation, item);
    }
    // The front item of the newest generation, taken; -1 once the queue quits.
    int Take() {
        Lock lock(mutex_);
        if (!queue_.WaitFront(lock)) return -1;
        return queue_.Take();
    }
    void MoveOn() {
        {
            Lock lock(mutex_);
            ++newest_;
        }
        queue_.Wake();
    }
};

TEST_F(StampedQueueTest, ATakerSeesOnlyTheNewestGenerationInOrder) {
    {
        Lock lock(mutex_);
        queue_.Flush(8);
    }
    ASSERT_TRUE(Push(1, 10));
    ASSERT_TRUE(Push(1, 11));
    MoveOn();
    // A filler still on the old segment gives up at once; the new one's items come through.
    EXPECT_FALSE(Push(1, 12));
    ASSERT_TRUE(Push(2, 20));
    ASSERT_TRUE(Push(2, 21));
    EXPECT_EQ(20, Take());
    EXPECT_EQ(21, Take());
}

TEST_F(StampedQueueTest, AFillerWaitingForRoomGivesUpWhenItsGenerationIsSuperseded) {
    ASSERT_TRUE(Push(1, 10));  // capacity 1: full
    std::atomic<int> result{-1};
    std::thread filler([&] { result = Push(1, 11) ? 1 : 0; });
    MoveOn();
    filler.join();
    EXPECT_EQ(0, result);
    // The old item still takes the room until the taker comes to it and drops it; the new
    // segment's filler waits for that, and the taker never sees the old one.
    std::atomic<int> taken{0};
    std::thread taker([&] { taken = Take(); });
    ASSERT_TRUE(Push(2, 20));
    taker.join();
    EXPECT_EQ(20, taken);
}

TEST_F(StampedQueueTest, TheBoundHoldsAndNothingIsLostBetweenAFillerAndATaker) {
    constexpr size_t kCapacity = 3;
    constexpr int kItems = 2000;
    {
        Lock lock(mutex_);
        queue_.Flush(kCapacity);
    }
    int pushed = 0, taken = 0;  // with the lock
    bool over_bound = false;
    std::thread filler([&] {
        for (int i = 0; i < kItems; ++i) {
            Lock lock(mutex_);
            ASSERT_TRUE(queue_.Push(lock, 1, i));
            ++pushed;
            if (pushed - taken > static_cast<int>(kCapacity)) over_bound = true;
        }
    });
    std::vector<int> seen;
    for (int i = 0; i < kItems; ++i) {
        Lock lock(mutex_);
        ASSERT_NE(nullptr, queue_.WaitFront(lock));
        seen.push_back(queue_.Take());
        ++taken;
    }
    filler.join();
    EXPECT_FALSE(over_bound);
    ASSERT_EQ(static_cast<size_t>(kItems), seen.size());
    for (int i = 0; i < kItems; ++i) ASSERT_EQ(i, seen[static_cast<size_t>(i)]);
}

TEST_F(StampedQueueTest, TheEndGoesInPastTheBoundAndIsNoSecondOfAnotherGeneration) {
    ASSERT_TRUE(Push(1, 10));
    {
        Lock lock(mutex_);
        ASSERT_TRUE(queue_.Full());
        queue_.PushLast(1, 99);
        ASSERT_NE(nullptr, queue_.WaitFront(lock));
        ASSERT_NE(nullptr, queue_.Second());
        EXPECT_EQ(99, *queue_.Second());
    }
    EXPECT_EQ(10, Take());
    EXPECT_EQ(99, Take());
    {
        Lock lock(mutex_);
        queue_.Flush(4);
    }
    ASSERT_TRUE(Push(1, 30));
    {
        Lock lock(mutex_);
        // An end under the next generation, behind the last picture of this one.
        queue_.PushLast(2, 40);
        ASSERT_NE(nullptr, queue_.WaitFront(lock));
        EXPECT_EQ(30, *queue_.WaitFront(lock));
        EXPECT_EQ(nullptr, queue_.Second());
    }
}

TEST_F(StampedQueueTest, FlushEmptiesResizeKeeps) {
    {
        Lock lock(mutex_);
        queue_.Flush(4);
    }
    ASSERT_TRUE(Push(1, 1));
    ASSERT_TRUE(Push(1, 2));
    {
        Lock lock(mutex_);
        queue_.Resize(2);
        EXPECT_TRUE(queue_.Full());
    }
    EXPECT_EQ(1, Take());
    {
        Lock lock(mutex_);
        queue_.Flush(2);
        EXPECT_FALSE(queue_.Full());
    }
    ASSERT_TRUE(Push(1, 3));
    EXPECT_EQ(3, Take());
}

TEST_F(StampedQueueTest, QuittingLetsGoOfATakerAndAFiller) {
    std::atomic<int> taken{0};
    std::thread taker([&] { taken = Take(); });
    {
        std::unique_lock<std::mutex> lock(mutex_);
        quit_ = true;
    }
    queue_.Wake();
    taker.join();
    EXPECT_EQ(-1, taken);
    EXPECT_FALSE(Push(1, 5));
}

TEST_F(StampedQueueTest, ATimedWaitEndsEarlyWhenAnItemComes) {
    const auto start = std::chrono::steady_clock::now();
    std::thread filler;
    {
        Lock lock(mutex_);
        filler = std::thread([&] { Push(1, 7); });
        // However long the item's time is off, its coming ends the wait (the filler needs the
        // lock, which the wait gives up).
        while (!queue_.Full()) queue_.WaitFor(lock, std::chrono::seconds(120));
    }
    filler.join();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(60));
    EXPECT_EQ(7, Take());
}

}  // namespace
}  // namespace platform::media
