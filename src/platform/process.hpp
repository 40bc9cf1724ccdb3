#pragma once

// Other programs: started and waited for, started and let go, and the
// desktop's opener for files, folders and addresses.

#include <cstddef>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/result.hpp"

namespace norvu::platform {

// Runs a program found on PATH, arguments passed directly, and waits for it.
// The exit status, -1 when it ended by a signal; the errno when it could not
// be started.
std::expected<int, int> run_and_wait(const std::vector<std::string>& argv);

// Starts a program (looked up on PATH) without waiting for it; the child is
// reparented so no zombie is left behind. Fails when it cannot be started.
Result<void> spawn_detached(const std::vector<std::string>& argv);

// The desktop's opener for a file, folder or address: its command line.
std::vector<std::string> desktop_opener(const std::string& target);

// The path of the running program; empty when the system cannot say.
std::string running_executable();
// The process's working folder; empty when it cannot be read.
std::string working_folder();

// Replaces this process with `program` and `args` (program name first);
// answers only when that failed, with the reason.
std::string replace_process(const std::string& program, std::vector<std::string> args);

// Names `thread` for the system's tools (at most 15 bytes are kept).
void name_thread(std::thread& thread, const char* name);
// Runs `task` on a thread of its own named `name` with a stack of
// `stack_size` bytes and waits for it; fails when no such thread can start.
Result<void> run_on_large_stack(std::size_t stack_size, const char* name, const std::function<void()>& task);

// Hands the memory allocator's free pages (of every thread's heap) back to
// the system.
void release_free_heap();

// Keeps the memory allocator of this process, and of the processes started
// after it (the web engine's), closer to what is in use: fewer per-thread
// heaps here, and large blocks of the others handed back when freed instead
// of held in their heaps. Call it first, before other threads run; an
// allocator setting already in the environment keeps its value.
void tune_memory_allocator();

}  // namespace norvu::platform
