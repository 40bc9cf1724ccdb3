#include <new>
#include <stdexcept>
#include <chrono>
#include <future>
#include <memory>

#include <gtest/gtest.h>

#include "app/services/task_queue.hpp"

using norvu::app::services::TaskQueue;

// A service's last owner can be a task of the service's own queue (a reply
// still running while the windows close): the queue ends without joining
// its own thread and still runs what was queued behind.
TEST(TaskQueue, ATaskDroppingTheLastOwnerOfItsQueueEndsCleanly) {
    std::promise<void> go;
    std::shared_future<void> released = go.get_future().share();
    std::promise<void> behind;
    auto ran_behind = behind.get_future();
    auto queue = std::make_shared<TaskQueue>(1);
    queue->post([owner = queue, released]() mutable {
        released.wait();
        owner.reset();
    });
    queue->post([&behind] { behind.set_value(); });
    queue.reset();
    go.set_value();
    EXPECT_EQ(ran_behind.wait_for(std::chrono::seconds(10)), std::future_status::ready);
}

TEST(TaskQueue, TheDestructorRunsWhatIsQueued) {
    int ran = 0;
    {
        TaskQueue queue(1);
        for (int i = 0; i < 100; ++i) queue.post([&ran] { ++ran; });
    }
    EXPECT_EQ(ran, 100);
}

// A task that throws (a body too large for memory, a library's error) ends
// there: the program goes on, and so does the queue with the next task.
TEST(TaskQueue, ATaskThatThrowsEndsAloneAndTheQueueGoesOn) {
    std::promise<void> behind;
    auto ran_behind = behind.get_future();
    TaskQueue queue(1);
    queue.post([] { throw std::bad_alloc(); });
    queue.post([] { throw std::runtime_error("a library's error"); });
    queue.post([] { throw 42; });
    queue.post([&behind] { behind.set_value(); });
    EXPECT_EQ(ran_behind.wait_for(std::chrono::seconds(10)), std::future_status::ready);
}
