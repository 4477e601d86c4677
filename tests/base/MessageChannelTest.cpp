/*
 * Tests a channel that carries numbered messages, each with a 64-bit wParam, and progress values
 * from any thread to handlers on the UI thread. postMessage queues and returns at once,
 * sendMessage has its handler run before it returns, and postProgress keeps only one update
 * pending, with the latest value. close drops what is queued and anything sent or posted later.
 * The channel is held through a shared pointer, so a worker thread may release it last. Each test
 * waits with WaitUntil for the queued handlers to run.
 */
#include "base/MessageChannel.h"

#include "support/EventLoopWait.h"

#include <QCoreApplication>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

namespace vantrel {
namespace {

using test::WaitUntil;

TEST(MessageChannel, PostedMessagesArriveInOrderOnTheUiThread) {
    std::vector<unsigned> got;
    std::vector<std::uint64_t> params;
    bool onUiThread = true;
    const auto uiThread = std::this_thread::get_id();
    // No progress handler is given; only messages are checked here.
    auto channel = MessageChannel::create(
        [&](unsigned m, std::uint64_t wParam) {
            // Stays true only if every call ran on the thread that created the channel.
            onUiThread = onUiThread && std::this_thread::get_id() == uiThread;
            got.push_back(m);
            params.push_back(wParam);
        },
        nullptr);
    // The worker is joined, so all 100 posts are queued before the UI thread looks at got.
    std::thread([&] {
        for (unsigned m = 1; m <= 100; ++m)
            channel->postMessage(m, m % 2 == 0 ? 0 : (std::uint64_t{1} << 40) + m);
    }).join();
    // Nothing has run yet because the UI thread has not processed events since the posts.
    EXPECT_TRUE(got.empty()) << "posting must not wait for the window";
    ASSERT_TRUE(WaitUntil([&] { return got.size() == 100; }));
    EXPECT_TRUE(onUiThread);
    for (unsigned i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i], i + 1);
        EXPECT_EQ(params[i], got[i] % 2 == 0 ? 0 : (std::uint64_t{1} << 40) + got[i])
            << "each with its wParam";
    }
    channel->close();
}

TEST(MessageChannel, SentMessageIsHandledBeforeReturning) {
    unsigned got = 0;
    auto channel = MessageChannel::create([&](unsigned m, std::uint64_t) { got = m; }, nullptr);
    // got is read right after, with no event processing in between.
    channel->sendMessage(1027);
    EXPECT_EQ(got, 1027u);
    channel->close();
    // After close a sent message is dropped too, so got keeps 1027.
    channel->sendMessage(1);
    EXPECT_EQ(got, 1027u);
}

TEST(MessageChannel, AMessageCarriesItsWParamAndZeroUnlessGiven) {
    std::vector<std::uint64_t> params;
    auto channel =
        MessageChannel::create([&](unsigned, std::uint64_t wParam) { params.push_back(wParam); }, nullptr);
    // Without a wParam both sendMessage and postMessage deliver 0. The two sends run before the
    // queued post, which gives the order 0, 9, 0.
    channel->sendMessage(1027);
    channel->sendMessage(1025, 9);
    channel->postMessage(1026);
    ASSERT_TRUE(WaitUntil([&] { return params.size() == 3; }));
    EXPECT_EQ(params, (std::vector<std::uint64_t>{0, 9, 0}));
    channel->close();
}

TEST(MessageChannel, ProgressIsCoalescedToTheLatestValue) {
    std::vector<int> got;
    auto channel = MessageChannel::create(nullptr, [&](int p) { got.push_back(p); });
    std::thread([&] {
        // 100001 posts of p % 101; the last one is 100000 % 101 = 10.
        for (int p = 0; p <= 100000; ++p)
            channel->postProgress(p % 101);
    }).join();
    ASSERT_TRUE(WaitUntil([&] { return !got.empty(); }));
    // One more pass of the event loop shows that no second update was left queued behind the
    // first.
    QCoreApplication::processEvents();
    EXPECT_EQ(got.size(), 1u) << "one update waits at most";
    EXPECT_EQ(got.back(), 100000 % 101);

    channel->postProgress(7); // a value after the update was taken queues a new one
    ASSERT_TRUE(WaitUntil([&] { return got.size() == 2; }));
    EXPECT_EQ(got.back(), 7);
    channel->close();
}

TEST(MessageChannel, ClosingDropsQueuedAndLaterPosts) {
    int messages = 0, progress = 0;
    auto channel =
        MessageChannel::create([&](unsigned, std::uint64_t) { ++messages; }, [&](int) { ++progress; });
    channel->postMessage(1025);
    channel->postProgress(50);
    // close comes before the event loop runs, so the message and progress posted above are dropped
    // along with the later posts.
    channel->close();
    std::thread([&] {
        channel->postMessage(1026);
        channel->postProgress(60);
    }).join();
    // Both calls deliver anything still queued, so counts of zero show that the posts were
    // dropped.
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(messages, 0);
    EXPECT_EQ(progress, 0);
}

TEST(MessageChannel, OutlivesTheWindowOnAnotherThread) {
    int messages = 0;
    auto channel = MessageChannel::create([&](unsigned, std::uint64_t) { ++messages; }, nullptr);
    // The worker holds its own copy of the shared pointer, so the channel stays alive after the
    // test resets its copy.
    std::thread worker([held = channel]() mutable {
        held->postMessage(1025);
        held.reset(); // may be the last owner
    });
    // The test lets go while the worker may still be posting; whichever reset comes last destroys
    // the channel.
    channel.reset();
    worker.join();
    // The worker's message is delivered even though the test gave up its copy first.
    ASSERT_TRUE(WaitUntil([&] { return messages == 1; }));
}

} // namespace
} // namespace vantrel
