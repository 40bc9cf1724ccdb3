#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sys/stat.h>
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
