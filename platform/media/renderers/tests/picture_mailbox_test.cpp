// PictureMailbox: which puts tell the window thread, what is dropped and kept, and a wait
// that ends early when the picture is taken back or the presenter goes.
#include "renderers/window/picture_mailbox.h"

#include <gtest/gtest.h>

#include <memory>
#include <thread>

namespace platform::media {
namespace {

using namespace std::chrono_literals;

Picture Small(int shade, bool watch_only = false) {
    auto bytes = std::make_shared<PixelBuffer>(16);
    bytes->Data()[0] = static_cast<BYTE>(shade);
    Picture picture{bytes, 1, 1, 4};
    picture.watch_only = watch_only;
    return picture;
}

TEST(PictureMailboxTest, OneWordUntilTakenAndTheNewestWins) {
    PictureMailbox mailbox;
    EXPECT_TRUE(mailbox.Put(Small(1)));
    EXPECT_FALSE(mailbox.Put(Small(2, true)));  // the window thread has been told already
    EXPECT_EQ(mailbox.Dropped(), 1);
    PictureMailbox::Waiting waiting = mailbox.Peek();
    EXPECT_TRUE(waiting.replaced);
    EXPECT_TRUE(waiting.watch_only);
    std::optional<Picture> taken = mailbox.Take();
    ASSERT_TRUE(taken.has_value());
    EXPECT_EQ(taken->pixels->Data()[0], 2);
    EXPECT_FALSE(mailbox.Peek().replaced);
    EXPECT_FALSE(mailbox.Take().has_value());
    EXPECT_TRUE(mailbox.Put(Small(3)));  // taken: the next put tells it again
    mailbox.Discard();
    EXPECT_FALSE(mailbox.Take().has_value());
    EXPECT_EQ(mailbox.Dropped(), 1);  // a seek's discard is no drop
}

TEST(PictureMailboxTest, KeepsTheShownPictureOnlyUntilANewerComes) {
    struct Case {
        bool needed, newer_waits, kept;
    } cases[] = {{true, false, true}, {false, false, false}, {true, true, false}};
    for (const Case& c : cases) {
        PictureMailbox mailbox;
        if (c.newer_waits) mailbox.Put(Small(9));
        mailbox.Keep(Small(5), c.needed);
        EXPECT_EQ(mailbox.TakeKept().pixels != nullptr, c.kept) << c.needed << c.newer_waits;
        EXPECT_EQ(mailbox.TakeKept().pixels, nullptr);  // taken once
    }
    PictureMailbox mailbox;
    mailbox.Keep(Small(5), true);
    mailbox.Put(Small(6));  // a newer picture: the kept one is let go of
    EXPECT_EQ(mailbox.TakeKept().pixels, nullptr);
}

TEST(PictureMailboxTest, AWordForANewWindowOnlyWhenSomethingWaits) {
    PictureMailbox mailbox;
    EXPECT_FALSE(mailbox.ClaimWordForWaiting());
    mailbox.AddTask([] {});
    EXPECT_TRUE(mailbox.ClaimWordForWaiting());
    EXPECT_FALSE(mailbox.Put(Small(1)));  // claimed: the new window has been told
    mailbox.ForgetWord();
    EXPECT_TRUE(mailbox.Put(Small(2)));
    EXPECT_EQ(mailbox.TakeTasks().size(), 1u);
}

// A wait of a minute ends as soon as the presenter closes or the picture is discarded.
TEST(PictureMailboxTest, TheWaitEndsEarly) {
    for (bool close : {true, false}) {
        PictureMailbox mailbox;
        mailbox.Put(Small(1));
        const auto start = std::chrono::steady_clock::now();
        std::thread other([&] {
            std::this_thread::sleep_for(50ms);
            close ? mailbox.Close() : mailbox.Discard();
        });
        mailbox.WaitUntil(start + 60s);
        other.join();
        EXPECT_LT(std::chrono::steady_clock::now() - start, 30s) << (close ? "close" : "discard");
    }
}

}  // namespace
}  // namespace platform::media
