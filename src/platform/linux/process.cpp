#include "platform/process.hpp"

#include "platform/linux/fd.hpp"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace norvu::platform {

std::expected<int, int> run_and_wait(const std::vector<std::string>& argv) {
    if (argv.empty()) return std::unexpected(EINVAL);
    std::vector<char*> args;
    for (const auto& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    pid_t child = 0;
    if (int error = posix_spawnp(&child, args[0], nullptr, nullptr, args.data(), environ); error != 0)
        return std::unexpected(error);
    int status = 0;
    while (waitpid(child, &status, 0) < 0) {
        if (errno != EINTR) return std::unexpected(errno);
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::vector<std::string> desktop_opener(const std::string& target) { return {"xdg-open", target}; }

Result<void> spawn_detached(const std::vector<std::string>& argv) {
    if (argv.empty()) return fail("empty command");
    std::vector<char*> args;
    for (const auto& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);

    // The grandchild reports an exec failure through a close-on-exec pipe.
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0) return fail(std::strerror(errno));
    linux::UniqueFd report_read(ends[0]);
    linux::UniqueFd report_write(ends[1]);
    pid_t child = fork();
    if (child < 0) return fail(std::strerror(errno));
    if (child == 0) {
        report_read.reset();
        setsid();
        pid_t grandchild = fork();
        if (grandchild != 0) _exit(grandchild < 0 ? 1 : 0);
        execvp(args[0], args.data());
        int error = errno;
        (void)!write(report_write.get(), &error, sizeof error);
        _exit(127);
    }
    report_write.reset();
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    int error = 0;
    ssize_t got;
    do {
        got = read(report_read.get(), &error, sizeof error);
    } while (got < 0 && errno == EINTR);
    if (got == static_cast<ssize_t>(sizeof error)) return fail(std::strerror(error));
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return fail("could not start " + argv[0]);
    return {};
}

}  // namespace norvu::platform
