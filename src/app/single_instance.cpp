/*
 * Keeps one primary instance per folder and name. acquire tries a non-blocking exclusive flock on
 * <name>.lock. The holder removes any leftover <name>.sock, binds and listens on it, and becomes
 * primary. A launch that finds the lock taken connects to the socket, hands over its arguments and
 * is told to end. A handover is a native-endian 4-byte length, that many bytes of JSON (args, cwd,
 * startupId), then the reply byte 'k'. listen starts a thread running serve, which handles one
 * connection at a time and passes each parsed message to the callback; the destructor stops it
 * through a pipe.
 */
#include "app/single_instance.hpp"

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <nlohmann/json.hpp>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

namespace norvu::app {
namespace {

// Largest handover body accepted, 1 MiB. A longer length prefix ends the connection without
// reading the body.
constexpr uint32_t k_max_message = 1 << 20;
// Bounds one whole exchange. On the sending side the connect retries count against it too, and all
// reads and writes of one connection share the same deadline.
constexpr auto k_handover_timeout = std::chrono::seconds(5);

std::string error_text(const std::string& what) { return what + ": " + std::strerror(errno); }

// Needs room for the terminating NUL, so a path of exactly sizeof sun_path characters is refused.
// The memcpy copies size()+1 bytes to include it.
bool fill_address(const std::string& path, sockaddr_un& address) {
    std::memset(&address, 0, sizeof address);
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof address.sun_path) return false;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    return true;
}

// Recomputes the time left on every pass, so a poll cut short by a signal resumes with what
// remains. Less than 1 ms left counts as expired. Error or hangup states also make poll return
// ready, leaving send or recv to report them.
bool wait_for(int fd, short events, std::chrono::steady_clock::time_point deadline) {
    for (;;) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return false;
        pollfd entry{fd, events, 0};
        int ready = poll(&entry, 1, static_cast<int>(left.count()));
        if (ready > 0) return true;
        if (ready < 0 && errno != EINTR) return false;
    }
}

bool write_all(int fd, const char* data, size_t size, std::chrono::steady_clock::time_point deadline) {
    while (size > 0) {
        if (!wait_for(fd, POLLOUT, deadline)) return false;
        // MSG_NOSIGNAL turns a peer that has closed into an error return instead of SIGPIPE.
        ssize_t n = send(fd, data, size, MSG_NOSIGNAL);
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (n <= 0) return false;
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

bool read_all(int fd, char* data, size_t size, std::chrono::steady_clock::time_point deadline) {
    while (size > 0) {
        if (!wait_for(fd, POLLIN, deadline)) return false;
        ssize_t n = recv(fd, data, size, 0);
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        // recv returning 0 means the peer closed before all bytes arrived, which counts as
        // failure.
        if (n <= 0) return false;
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

Result<void> hand_over(const std::string& socket_path, const std::vector<std::string>& args, const std::string& cwd,
                       const std::string& startup_id) {
    sockaddr_un address{};
    if (!fill_address(socket_path, address)) return fail("socket path too long: " + socket_path);
    // Invalid UTF-8 in the values is replaced instead of making dump throw.
    std::string message = nlohmann::json{{"args", args}, {"cwd", cwd}, {"startupId", startup_id}}.dump(
        -1, ' ', false, nlohmann::json::error_handler_t::replace);
    auto deadline = std::chrono::steady_clock::now() + k_handover_timeout;
    // The running instance may still be starting: it holds the lock a moment
    // before its socket listens.
    for (;;) {
        int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0) return fail(error_text("socket"));
        // A failed connect usually means the lock holder is not listening yet, so it retries every
        // 50 ms with a new socket until the deadline. Once connected there is no retry: any
        // failure of the exchange is final.
        if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
            uint32_t size = static_cast<uint32_t>(message.size());
            char ack = 0;
            bool done = write_all(fd, reinterpret_cast<const char*>(&size), sizeof size, deadline) &&
                        write_all(fd, message.data(), message.size(), deadline) && read_all(fd, &ack, 1, deadline);
            close(fd);
            if (done && ack == 'k') return {};
            return fail("the running instance did not answer");
        }
        close(fd);
        if (std::chrono::steady_clock::now() >= deadline) return fail(error_text("connect " + socket_path));
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

}  // namespace

std::string SingleInstance::launch_startup_id() {
    for (const char* name : {"DESKTOP_STARTUP_ID", "XDG_ACTIVATION_TOKEN"}) {
        const char* value = std::getenv(name);
        // An empty variable is skipped like an absent one.
        if (value && *value) return value;
    }
    return {};
}

SingleInstance::SingleInstance(int lock_fd, int listen_fd, std::string socket_path)
    : lock_fd_(lock_fd), listen_fd_(listen_fd), socket_path_(std::move(socket_path)) {}

Result<SingleInstance::Acquired> SingleInstance::acquire(const std::string& folder, const std::string& name,
                                                         const std::vector<std::string>& args, const std::string& cwd,
                                                         const std::string& startup_id) {
    std::string lock_path = folder + "/" + name + ".lock";
    std::string socket_path = folder + "/" + name + ".sock";

    int lock_fd = open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (lock_fd < 0) return fail(error_text(lock_path));
    // EWOULDBLOCK means another process holds the lock. For any other error, errno is restored
    // after close so that error_text reports the flock failure.
    if (flock(lock_fd, LOCK_EX | LOCK_NB) != 0) {
        int error = errno;
        close(lock_fd);
        if (error != EWOULDBLOCK) {
            errno = error;
            return fail(error_text(lock_path));
        }
        // A failed handover is returned as an error; this launch does not go on as a second
        // primary.
        NORVU_TRY(hand_over(socket_path, args, cwd, startup_id));
        return Acquired{false, nullptr};
    }

    // We hold the lock, so any socket file left here is from a run that died.
    unlink(socket_path.c_str());
    sockaddr_un address{};
    if (!fill_address(socket_path, address)) {
        close(lock_fd);
        return fail("socket path too long: " + socket_path);
    }
    int listen_fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    // chmod 0600 limits the socket to its owner. The backlog of 8 lets launches queue while one is
    // served.
    if (listen_fd < 0 || bind(listen_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        chmod(socket_path.c_str(), 0600) != 0 || ::listen(listen_fd, 8) != 0) {
        std::string error = error_text(socket_path);
        if (listen_fd >= 0) close(listen_fd);
        close(lock_fd);
        return fail(error);
    }
    return Acquired{true, std::shared_ptr<SingleInstance>(new SingleInstance(lock_fd, listen_fd, socket_path))};
}

Result<void> SingleInstance::listen(Callback callback) {
    // The pipe is made before the thread because serve polls its read end from the start.
    if (listener_.joinable()) return fail("already listening");
    if (pipe2(wake_fds_, O_CLOEXEC) != 0) return fail(error_text("pipe"));
    callback_ = std::move(callback);
    listener_ = std::thread([this] { serve(); });
    return {};
}

void SingleInstance::serve() {
    for (;;) {
        pollfd entries[2] = {{listen_fd_, POLLIN, 0}, {wake_fds_[0], POLLIN, 0}};
        if (poll(entries, 2, -1) < 0) {
            if (errno == EINTR) continue;
            return;
        }
        // The wake pipe is checked before accept, so a stop request wins even when a connection is
        // also waiting.
        if (entries[1].revents) return;
        int fd = accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
        // The listening socket is non-blocking, so a connection that vanished after poll only
        // gives an error and the loop polls again.
        if (fd < 0) continue;

        ucred peer{};
        socklen_t length = sizeof peer;
        // A connection from another user id is closed without reading from it or answering.
        bool same_user = getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &length) == 0 && peer.uid == getuid();
        auto deadline = std::chrono::steady_clock::now() + k_handover_timeout;
        uint32_t size = 0;
        std::string message;
        bool read = same_user && read_all(fd, reinterpret_cast<char*>(&size), sizeof size, deadline) &&
                    size <= k_max_message;
        if (read) {
            message.resize(size);
            read = read_all(fd, message.data(), size, deadline);
        }
        std::vector<std::string> args;
        std::string cwd;
        std::string startup_id;
        if (read) {
            auto parsed = nlohmann::json::parse(message, nullptr, false);
            // args must be an array and cwd a string. Non-string entries in args are dropped, and
            // a missing or non-string startupId leaves the id empty.
            read = parsed.is_object() && parsed["args"].is_array() && parsed["cwd"].is_string();
            if (read) {
                for (const auto& arg : parsed["args"]) {
                    if (arg.is_string()) args.push_back(arg.get<std::string>());
                }
                cwd = parsed["cwd"].get<std::string>();
                if (auto id = parsed.find("startupId"); id != parsed.end() && id->is_string()) {
                    startup_id = id->get<std::string>();
                }
            }
        }
        // The ack goes out only after a successful parse, so the sender learns its message was
        // accepted.
        if (read) {
            char ack = 'k';
            write_all(fd, &ack, 1, deadline);
        }
        close(fd);
        // The new thread gets copies of the callback and the parsed values, so it touches no
        // member of this object while serve goes on.
        if (read && callback_) {
            // Window work waits for the main thread; the listener must not.
            std::thread([callback = callback_, args = std::move(args), cwd = std::move(cwd),
                         startup_id = std::move(startup_id)] {
                callback(args, cwd, startup_id);
            }).detach();
        }
    }
}

SingleInstance::~SingleInstance() {
    // The thread is joinable only after a successful listen, which also created the pipe. One byte
    // on the pipe ends serve's poll.
    if (listener_.joinable()) {
        char wake = 'q';
        (void)!write(wake_fds_[1], &wake, 1);
        listener_.join();
    }
    for (int fd : wake_fds_) {
        if (fd >= 0) close(fd);
    }
    close(listen_fd_);
    // The socket file is removed while the lock is still held, so it is gone before another
    // process can take the lock.
    unlink(socket_path_.c_str());
    close(lock_fd_);
}

}  // namespace norvu::app
