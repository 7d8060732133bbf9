/*
 * Exercises the queue from both ends: two tests append to it and drain it on one thread, and two
 * post from a worker through PostToMainThread to a QObject that drains on kWpdReplyMessage. Queue
 * and window handle are held by shared_ptr, so a worker can keep both after the window is gone.
 * The handle is closed before its window is destroyed.
 */
#include "host/bridge/reply_queue.h"
#include "support/async_test.h"

#include <QCoreApplication>
#include <QObject>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

using namespace tarvane::host;
using tarvane::test::waitUntil;

namespace {

// Counts the wake-ups it receives and drains the queue on each, like the host window.
class DrainingWindow : public QObject
{
public:
    explicit DrainingWindow(std::shared_ptr<ReplyQueue> queue) : m_queue(std::move(queue)) {}
    int wakeUps = 0;

    bool event(QEvent *event) override
    {
        if (event->type() != kWpdReplyMessage)
            return QObject::event(event);
        ++wakeUps;
        m_queue->drain();
        return true;
    }

private:
    std::shared_ptr<ReplyQueue> m_queue;
};

} // namespace

TEST(ReplyQueueTest, drainOfAnEmptyQueueDoesNothing)
{
    ReplyQueue queue;
    queue.drain();
    int runs = 0;
    queue.append([&] { ++runs; });
    queue.drain();
    // The first drain ran and removed the continuation, so this one finds nothing and runs stays
    // at 1.
    queue.drain();
    EXPECT_EQ(runs, 1) << "each continuation runs exactly once";
}

TEST(ReplyQueueTest, continuationAddedDuringADrainRunsInTheNextDrain)
{
    ReplyQueue queue;
    std::vector<std::string> ran;
    queue.append([&] {
        ran.push_back("first");
        // Appending from inside a running continuation must neither deadlock nor lengthen the
        // drain in progress.
        queue.append([&] { ran.push_back("added while draining"); });
    });
    queue.append([&] { ran.push_back("second"); });

    queue.drain();
    EXPECT_EQ(ran, (std::vector<std::string>{"first", "second"}));
    queue.drain();
    EXPECT_EQ(ran, (std::vector<std::string>{"first", "second", "added while draining"}));
}

TEST(ReplyQueueTest, workersWakeTheWindowAndContinuationsRunOnTheMainThreadInPostingOrder)
{
    auto queue = std::make_shared<ReplyQueue>();
    DrainingWindow window(queue);
    auto handle = std::make_shared<WindowHandle>(&window);
    const auto mainThread = std::this_thread::get_id();
    std::vector<int> ran;
    bool allOnMainThread = true;

    std::thread worker([&, queue, handle] {
        for (int i = 0; i < 50; ++i)
            PostToMainThread(queue, handle, [&, i] {
                allOnMainThread = allOnMainThread && std::this_thread::get_id() == mainThread;
                ran.push_back(i);
            });
    });
    // Joining ends the posting, not the delivery: the continuations still need the main thread to
    // handle events. As they run there, ran needs no lock.
    worker.join();
    ASSERT_TRUE(waitUntil([&] { return ran.size() == 50; }));
    EXPECT_TRUE(allOnMainThread);
    for (int i = 0; i < 50; ++i)
        EXPECT_EQ(ran[i], i);
    // Fifty posts, fifty wake-ups: most of them found the queue already empty and did nothing.
    ASSERT_TRUE(waitUntil([&] { return window.wakeUps == 50; }));
    EXPECT_EQ(ran.size(), 50u);
}

TEST(ReplyQueueTest, postsAfterTheWindowClosedAreDroppedWithoutTouchingIt)
{
    auto queue = std::make_shared<ReplyQueue>();
    auto window = std::make_unique<DrainingWindow>(queue);
    auto handle = std::make_shared<WindowHandle>(window.get());
    // Closing comes first because the handle was built from a raw pointer, which dangles after the
    // reset.
    handle->close();
    window.reset();

    bool ran = false;
    std::thread([queue, handle, &ran] { PostToMainThread(queue, handle, [&ran] { ran = true; }); }).join();
    // Delivers anything posted despite the close, so a continuation that slipped through would set
    // ran before the check.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    EXPECT_FALSE(ran);
}
