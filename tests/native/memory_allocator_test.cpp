#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "platform/process.hpp"

namespace {

constexpr const char* k_loader = "/lib64/ld-linux-x86-64.so.2";

// The allocator settings a program started now would run with, as the
// dynamic loader reads them from the environment.
std::string tunables_of_a_new_process() {
    std::string out;
    FILE* pipe = popen((std::string(k_loader) + " --list-tunables").c_str(), "r");
    if (!pipe) return out;
    char buffer[4096];
    while (size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) out.append(buffer, n);
    pclose(pipe);
    return out;
}

// Restores the test process's environment afterwards.
class EnvironmentKept {
public:
    EnvironmentKept() {
        if (const char* had = std::getenv("GLIBC_TUNABLES")) had_ = had;
    }
    ~EnvironmentKept() {
        if (had_)
            setenv("GLIBC_TUNABLES", had_->c_str(), 1);
        else
            unsetenv("GLIBC_TUNABLES");
    }

private:
    std::optional<std::string> had_;
};

TEST(MemoryAllocator, ProcessesStartedAfterwardsTakeTheSettingsAndOnesAlreadyGivenStay) {
    if (!std::filesystem::exists(k_loader)) GTEST_SKIP() << "no x86-64 dynamic loader to ask";
    struct Case {
        const char* already;  // GLIBC_TUNABLES before, or null
        const char* mmap_threshold;
        const char* trim_threshold;
    };
    for (const Case& c : {Case{nullptr, "0x20000", "0x20000"}, Case{"", "0x20000", "0x20000"},
                          Case{"glibc.malloc.mmap_threshold=4096", "0x1000", "0x20000"}}) {
        SCOPED_TRACE(c.already ? c.already : "(unset)");
        EnvironmentKept kept;
        if (c.already)
            setenv("GLIBC_TUNABLES", c.already, 1);
        else
            unsetenv("GLIBC_TUNABLES");
        norvu::platform::tune_memory_allocator();
        std::string tunables = tunables_of_a_new_process();
        EXPECT_NE(tunables.find(std::string("glibc.malloc.mmap_threshold: ") + c.mmap_threshold + " "),
                  std::string::npos)
            << tunables;
        EXPECT_NE(tunables.find(std::string("glibc.malloc.trim_threshold: ") + c.trim_threshold + " "),
                  std::string::npos)
            << tunables;
    }
}

}  // namespace
