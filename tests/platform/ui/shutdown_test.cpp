// Leaving the application while workers still wait on the GUI thread: they are released, not hung.
#include "platform/ui/application.h"
#include "platform/ui/message_box.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

using namespace velmora::ui;

TEST(Shutdown, WorkersWaitingOnTheGuiThreadAreReleasedWhenTheApplicationGoes) {
    auto application = std::make_unique<Application>();
    std::atomic<bool> posted{false};
    std::atomic<int> ran{0};
    bool invoked = true;
    int answer = -1;
    std::thread worker([&] {
        posted = Post([&] { ++ran; });
        invoked = Invoke([&] { ++ran; });           // never served: the GUI thread does not pump
        answer = MessageBox(0, u"still there?", u"", MB_YESNO);
    });
    while (!posted) std::this_thread::yield();
    application.reset();  // drops what is queued and releases the waiter
    worker.join();
    EXPECT_EQ(ran, 0);
    EXPECT_FALSE(invoked);
    EXPECT_EQ(answer, 0);  // no box could be shown
    EXPECT_FALSE(Post([] {}));
    EXPECT_FALSE(IsGuiThread());
}
