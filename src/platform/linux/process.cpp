#include "platform/process.hpp"

#include "platform/linux/fd.hpp"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <malloc.h>
#include <pthread.h>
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

std::string running_executable() {
    char path[PATH_MAX];
    ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    return length > 0 ? std::string(path, static_cast<size_t>(length)) : std::string();
}

std::string working_folder() {
    char here[PATH_MAX];
    return getcwd(here, sizeof here) ? std::string(here) : std::string();
}

std::string replace_process(const std::string& program, std::vector<std::string> args) {
    std::vector<char*> argv;
    for (auto& arg : args) argv.push_back(arg.data());
    if (argv.empty()) argv.push_back(const_cast<char*>(program.c_str()));
    argv.push_back(nullptr);
    execv(program.c_str(), argv.data());
    return std::strerror(errno);
}

void release_free_heap() { malloc_trim(0); }

void tune_memory_allocator() {
    // A heap per thread holds free pages of its own; two are enough for the
    // few threads that do real work here.
    mallopt(M_ARENA_MAX, 2);
    // The web engine's heaps (fonts, graphics, its libraries) otherwise raise
    // the size above which a block gets pages of its own each time a large
    // one is freed, and keep the large blocks that follow, freed or not.
    // The child reads these when it starts; a later entry wins, so one the
    // environment already has stays in force.
    constexpr const char* k_tunables = "glibc.malloc.mmap_threshold=131072:glibc.malloc.trim_threshold=131072";
    std::string value = k_tunables;
    if (const char* had = getenv("GLIBC_TUNABLES"); had && *had) value += std::string(":") + had;
    setenv("GLIBC_TUNABLES", value.c_str(), 1);
}

void name_thread(std::thread& thread, const char* name) {
    char cut[16] = {};
    std::strncpy(cut, name, sizeof cut - 1);
    pthread_setname_np(thread.native_handle(), cut);
}

Result<void> run_on_large_stack(std::size_t stack_size, const char* name, const std::function<void()>& task) {
    struct Job {
        const std::function<void()>* task;
    } job{&task};
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setstacksize(&attributes, stack_size);
    pthread_t thread;
    int error = pthread_create(
        &thread, &attributes,
        [](void* raw) -> void* {
            (*static_cast<Job*>(raw)->task)();
            return nullptr;
        },
        &job);
    pthread_attr_destroy(&attributes);
    if (error != 0) return fail(std::strerror(error));
    char cut[16] = {};
    std::strncpy(cut, name, sizeof cut - 1);
    pthread_setname_np(thread, cut);
    pthread_join(thread, nullptr);
    return {};
}

}  // namespace norvu::platform
