#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fcntl.h>
#include <fstream>
#include <future>
#include <mutex>
#include <set>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

#include "platform/dirs.hpp"
#include "platform/linux/unix_single_instance.hpp"
#include "fixture.hpp"

using norvu::platform::launch_startup_id;
using SingleInstance = norvu::platform::linux::UnixSingleInstance;

namespace {

using TempFolder = norvu::test::TempDir;

}  // namespace

TEST(SingleInstance, ASecondLaunchHandsItsArgumentsAndStartupIdToTheFirst) {
    TempFolder folder;
    auto first = SingleInstance::acquire(folder.path, "com.norvu.desktop", {"app"}, "/");
    ASSERT_TRUE(first) << first.error();
    ASSERT_TRUE(first->primary);

    std::mutex mutex;
    std::condition_variable arrived;
    std::vector<std::string> got_args;
    std::string got_cwd;
    std::string got_startup_id;
    ASSERT_TRUE(first->instance->listen([&](std::vector<std::string> args, std::string cwd, std::string startup_id) {
        std::lock_guard<std::mutex> held(mutex);
        got_args = std::move(args);
        got_cwd = std::move(cwd);
        got_startup_id = std::move(startup_id);
        arrived.notify_all();
    }));

    auto second = SingleInstance::acquire(folder.path, "com.norvu.desktop", {"app", "--flag", "文件 名"}, "/home/x",
                                          "launcher-1234-host-app-0_TIME5678");
    ASSERT_TRUE(second) << second.error();
    EXPECT_FALSE(second->primary);
    EXPECT_EQ(second->instance, nullptr);

    std::unique_lock<std::mutex> held(mutex);
    ASSERT_TRUE(arrived.wait_for(held, std::chrono::seconds(5), [&] { return !got_args.empty(); }));
    EXPECT_EQ(got_args, (std::vector<std::string>{"app", "--flag", "文件 名"}));
    EXPECT_EQ(got_cwd, "/home/x");
    EXPECT_EQ(got_startup_id, "launcher-1234-host-app-0_TIME5678");
}

TEST(SingleInstance, LaunchesAreAnsweredFromTheClaimAndDeliveredOnceListening) {
    TempFolder folder;
    auto first = SingleInstance::acquire(folder.path, "com.norvu.desktop", {"app"}, "/");
    ASSERT_TRUE(first && first->primary);

    // More launches at once than a listen backlog holds, all before the first
    // has come far enough in its start-up to take them.
    constexpr int k_launches = 19;
    // Each on a thread of its own, detached, so that a launch that hangs fails
    // the test instead of stopping it.
    struct Outcomes {
        std::mutex mutex;
        std::condition_variable done;
        int ended = 0;
        int handed_over = 0;
    };
    auto outcomes = std::make_shared<Outcomes>();
    for (int i = 0; i < k_launches; ++i) {
        std::thread([outcomes, folder = folder.path, i] {
            auto next = SingleInstance::acquire(folder, "com.norvu.desktop", {"app", std::to_string(i)}, "/");
            std::lock_guard<std::mutex> held(outcomes->mutex);
            ++outcomes->ended;
            if (next && !next->primary) ++outcomes->handed_over;
            outcomes->done.notify_all();
        }).detach();
    }
    {
        std::unique_lock<std::mutex> held(outcomes->mutex);
        ASSERT_TRUE(
            outcomes->done.wait_for(held, std::chrono::seconds(20), [&] { return outcomes->ended == k_launches; }))
            << outcomes->ended << " of the launches ended";
        EXPECT_EQ(outcomes->handed_over, k_launches);
    }

    std::mutex mutex;
    std::condition_variable arrived;
    std::set<std::string> got;
    ASSERT_TRUE(first->instance->listen([&](std::vector<std::string> args, std::string, std::string) {
        std::lock_guard<std::mutex> held(mutex);
        if (args.size() == 2) got.insert(args[1]);
        arrived.notify_all();
    }));
    std::unique_lock<std::mutex> held(mutex);
    EXPECT_TRUE(arrived.wait_for(held, std::chrono::seconds(5), [&] { return got.size() == k_launches; }))
        << got.size();
}

TEST(SingleInstance, LaunchesThatConnectAndStallHoldNoOtherLaunchBack) {
    TempFolder folder;
    auto first = SingleInstance::acquire(folder.path, "com.norvu.desktop", {"app"}, "/");
    ASSERT_TRUE(first && first->primary);
    // Two launches that connect and never send a word: each is given up on
    // only at its own deadline, together longer than any launch waits.
    std::string socket_path = folder.path + "/com.norvu.desktop.sock";
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, socket_path.c_str(), sizeof address.sun_path - 1);
    std::vector<int> silent;
    for (int i = 0; i < 2; ++i) {
        int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        ASSERT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0) << std::strerror(errno);
        silent.push_back(fd);
    }
    auto next = SingleInstance::acquire(folder.path, "com.norvu.desktop", {"app", "next"}, "/");
    for (int fd : silent) close(fd);
    ASSERT_TRUE(next) << next.error();
    EXPECT_FALSE(next->primary);
}

TEST(SingleInstance, AnInstanceThatHoldsTheClaimButNeverAnswersFailsTheLaunch) {
    TempFolder folder;
    // A stuck instance: the lock held and a socket whose backlog is full and
    // that is never accepted from.
    std::string lock_path = folder.path + "/com.norvu.desktop.lock";
    int lock_fd = open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(lock_fd, 0);
    ASSERT_EQ(flock(lock_fd, LOCK_EX | LOCK_NB), 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::string socket_path = folder.path + "/com.norvu.desktop.sock";
    std::strcpy(address.sun_path, socket_path.c_str());
    int listen_fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_EQ(bind(listen_fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(listen_fd, 0), 0);
    std::vector<int> waiting;
    for (int i = 0; i < 4; ++i) {
        int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
        waiting.push_back(fd);
    }

    // The launch runs on a thread of its own so that a hang fails the test
    // instead of stopping it.
    auto outcome = std::make_shared<std::promise<std::string>>();
    auto result = outcome->get_future();
    std::thread([outcome, folder = folder.path] {
        auto next = SingleInstance::acquire(folder, "com.norvu.desktop", {"app"}, "/");
        outcome->set_value(next ? "handed over" : next.error());
    }).detach();
    ASSERT_EQ(result.wait_for(std::chrono::seconds(20)), std::future_status::ready) << "the launch hangs";
    EXPECT_NE(result.get(), "handed over");
    for (int fd : waiting) close(fd);
    close(listen_fd);
    close(lock_fd);
}

TEST(SingleInstance, TheLaunchsStartupIdComesFromItsEnvironment) {
    struct Case {
        const char* desktop_startup_id;
        const char* activation_token;
        std::string expected;
    };
    for (const Case& c :
         {Case{"x11-id_TIME42", "wayland-token", "x11-id_TIME42"}, Case{nullptr, "wayland-token", "wayland-token"},
          Case{"", "wayland-token", "wayland-token"}, Case{nullptr, nullptr, ""}}) {
        norvu::test::ScopedEnv x11("DESKTOP_STARTUP_ID", c.desktop_startup_id);
        norvu::test::ScopedEnv wayland("XDG_ACTIVATION_TOKEN", c.activation_token);
        EXPECT_EQ(launch_startup_id(), c.expected) << c.expected;
    }
}

TEST(SingleInstance, LeftoversOfACrashedRunDoNotStopTheNextStart) {
    TempFolder folder;
    std::ofstream(folder.path + "/com.norvu.desktop.lock") << "stale";
    std::ofstream(folder.path + "/com.norvu.desktop.sock") << "not a socket";
    auto first = SingleInstance::acquire(folder.path, "com.norvu.desktop", {"app"}, "/");
    ASSERT_TRUE(first) << first.error();
    EXPECT_TRUE(first->primary);
}

TEST(SingleInstance, TheLockIsFreeAgainOnceTheFirstHasEnded) {
    TempFolder folder;
    {
        auto first = SingleInstance::acquire(folder.path, "com.norvu.desktop", {"app"}, "/");
        ASSERT_TRUE(first && first->primary);
        ASSERT_TRUE(first->instance->listen([](auto, auto, auto) {}));
    }
    auto next = SingleInstance::acquire(folder.path, "com.norvu.desktop", {"app"}, "/");
    ASSERT_TRUE(next) << next.error();
    EXPECT_TRUE(next->primary);
}

TEST(RuntimeDir, WithoutTheVariableAPrivateFolderOfOurOwnIsMade) {
    TempFolder temp;
    norvu::test::ScopedEnv no_runtime("XDG_RUNTIME_DIR", nullptr);
    norvu::test::ScopedEnv tmpdir("TMPDIR", temp.path.c_str());
    auto folder = norvu::platform::runtime_dir();
    ASSERT_TRUE(folder) << folder.error();
    struct stat info {};
    ASSERT_EQ(stat(folder->c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    EXPECT_EQ(folder->rfind(temp.path, 0), 0u);
}

TEST(RuntimeDir, AFolderOpenToOthersIsRefused) {
    TempFolder temp;
    std::string own = temp.path + "/norvu-runtime-" + std::to_string(getuid());
    ASSERT_EQ(mkdir(own.c_str(), 0777), 0);
    chmod(own.c_str(), 0777);
    norvu::test::ScopedEnv no_runtime("XDG_RUNTIME_DIR", nullptr);
    norvu::test::ScopedEnv tmpdir("TMPDIR", temp.path.c_str());
    auto folder = norvu::platform::runtime_dir();
    EXPECT_FALSE(folder.has_value());
}
